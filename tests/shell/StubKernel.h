/*
 * Lets a test drive data-aware controls without a database. The test sets the public members, the
 * controls read them through the kernel overrides, and what the controls send lands in members the
 * test can inspect. The parts are not linked: DBNext, DBAppend and the like are logged by name but
 * move no flag and change no field, so a test that needs a new state sets it itself.
 */
#pragma once

#include "JRBKernelIntf.h"

#include <QFrame>
#include <QHash>
#include <QStringList>

// An in-memory kernel for the controls' tests: fields by name, state flags, and a record of
// what the controls asked of it.
class TStubKernel final : public QFrame, public IJRBKernel
{
public:
    // The defaults double as the answer for an undeclared field: empty text, ftString, length 0,
    // left aligned.
    struct Field
    {
        QString text;
        int type = ftString;
        int maxLength = 0;
        int percision = 0;
        QString label;
        TAlignment alignment = taLeftJustify;
    };

    explicit TStubKernel(QWidget *parent = nullptr) : QFrame(parent) {}

    QHash<QString, Field> fields;
    // The starting state is an active, editable, non-empty set that is at neither end.
    bool loading = false, active = true, canModify = true, empty = false, bof = false, eof = false;
    bool inClear = false, inQuery = false, hasValidator = false, validatorAccepts = true, regExMatches = true;
    QHash<int, QKeySequence> shortcuts;
    QString lastError;
    QStringList queryFilter;
    QStringList warnings;
    QStringList actions;

    QWidget *KernelWidget() override { return this; }
    bool IsKernelLoading() const override { return loading; }
    // value() returns a default Field for an unknown name and does not insert it, so reading
    // leaves the hash unchanged.
    QString GetFieldText(const QString &f) override { return fields.value(f).text; }
    // Unlike the getters, operator[] creates the entry when the name is new, so a write from a
    // control can add a field.
    void SetFieldText(const QString &f, const QString &v) override { fields[f].text = v; }
    int GetFieldType(const QString &f) override { return fields.value(f).type; }
    int GetFieldMaxLength(const QString &f) override { return fields.value(f).maxLength; }
    int GetFieldPercision(const QString &f) override { return fields.value(f).percision; }
    QString GetFieldLabel(const QString &f) override { return fields.value(f).label; }
    TAlignment GetFieldAlignment(const QString &f) override { return fields.value(f).alignment; }
    bool IsRegExMatch(const QString &, const QString &) override { return regExMatches; }
    bool HasValidator() const override { return hasValidator; }
    bool ValidateField(const QString &, const QString &, QString &errorMsg) override
    {
        // errorMsg is written on refusal and left untouched on acceptance. hasValidator plays no
        // part here.
        if (!validatorAccepts)
            errorMsg = QStringLiteral("validator");
        return validatorAccepts;
    }
    void AddQueryFilter(const QString &f, const QString &q) override
    {
        // The joined text is one entry: field A with query >5 is stored as "A=>5".
        queryFilter << f + QLatin1Char('=') + q;
    }
    void Warning(QWidget *, const QString &msg) override { warnings << msg; }
    QString LastErrorMessage() const override { return lastError; }
    void SetLastErrorMessage(const QString &m) override { lastError = m; }
    bool Active() override { return active; }
    bool CanModify() override { return canModify; }
    bool IsEmpty() override { return empty; }
    bool Bof() override { return bof; }
    bool Eof() override { return eof; }
    bool InClear() const override { return inClear; }
    bool InQuery() const override { return inQuery; }
    void SetInQuery(bool q) override
    {
        inQuery = q;
        // Logged for true and false alike, so inQuery has to be read to tell entering query mode
        // from leaving it.
        actions << QStringLiteral("query");
    }
    QKeySequence ActionShortCut(TJRBActionType type) const override { return shortcuts.value(type); }
    bool DBAppend() override { return act(QStringLiteral("append")); }
    bool DBUpdate() override { return act(QStringLiteral("update")); }
    bool DBDelete() override { return act(QStringLiteral("delete")); }
    bool DBClearShow() override { return act(QStringLiteral("clearshow")); }
    bool DBFirst() override { return act(QStringLiteral("first")); }
    bool DBPrior() override { return act(QStringLiteral("prior")); }
    bool DBNext() override { return act(QStringLiteral("next")); }
    bool DBLast() override { return act(QStringLiteral("last")); }

private:
    // Reports success each time, so a control never sees a refused database action through this
    // stub.
    bool act(const QString &name)
    {
        actions << name;
        return true;
    }
};
