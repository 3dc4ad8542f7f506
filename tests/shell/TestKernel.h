#pragma once

#include "JRBKernel.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class TRecordSet;

// A concrete kernel for the tests: records of texts under named fields, kept in memory, with
// a cursor that moves as the data-access layer's does (First sets Bof, Last sets Eof, a move
// past either end sets that flag and stays), and a log of the data steps and kernel events
// in the order they ran. Validation goes to the kernel's validator over the records.
class TTestKernel final : public TJRBKernel
{
public:
    struct Field
    {
        QString name;
        QString label;
        int type = ftString;
    };

    TTestKernel(QWidget *parent, std::vector<Field> fields, std::vector<QStringList> rows);
    ~TTestKernel() override;

    QStringList Log;
    bool PostAccepts = true;
    bool OpenFails = false;

    // Every event of the kernel (before, after, success) writes its name into Log.
    void LogEvents();
    int Row() const { return FRow; }
    int Count() const { return int(FRows.size()); }
    QString Value(int row, const QString &fieldName) const;
    TRecordSet *Records() const;

    using TJRBKernel::GatherRecordValues;
    using TJRBKernel::NotifyControls;

    QVariant GetFieldValue(const QString &fieldName) override;
    void SetFieldValue(const QString &fieldName, const QVariant &value) override;
    QString GetFieldText(const QString &fieldName) override;
    void SetFieldText(const QString &fieldName, const QString &value) override;
    int GetFieldType(const QString &fieldName) override;
    int GetFieldMaxLength(const QString &fieldName) override;
    int GetFieldPercision(const QString &fieldName) override;
    QString GetFieldLabel(const QString &fieldName) override;
    void SetFieldLabel(const QString &fieldName, const QString &value) override;
    TAlignment GetFieldAlignment(const QString &fieldName) override;
    bool Active() override { return FActive; }
    void SetActive(bool active) override;
    bool CanModify() override { return FActive && !ReadOnly(); }
    bool AtBof() override { return FBof; }
    bool AtEof() override { return FEof; }
    bool IsEmpty() override { return FRows.empty(); }
    int RecordCount() override { return Count(); }
    int RecNo() override { return FRow + 1; }
    void SetRecNo(int recNo) override;
    bool AppendBegin() override;
    bool AppendPost() override;
    bool UpdateBegin() override;
    bool UpdatePost() override;
    bool DeleteRecord() override;
    bool MoveFirst() override;
    bool MovePrior() override;
    bool MoveNext() override;
    bool MoveLast() override;
    void SaveBookmark() override;
    void GotoBookmark() override;
    void FreeBookmark() override;
    bool ValidateField(const QString &fieldName, const QString &value, QString &errorMsg) override;
    bool ValidateRecord(const QStringList &values, int highIndex, QString &errorMsg) override;
    void GetFieldNames(QStringList &fieldNames) override;
    bool DisableControls() override;
    bool EnableControls() override;
    bool IsRegExMatch(const QString &fieldName, const QString &value) override;

private:
    class TRows;
    int FieldIndex(const QString &fieldName) const;
    QString Current(int field) const;

    std::vector<Field> FFields;
    std::vector<QStringList> FRows;
    std::unique_ptr<TRows> FRecords;
    int FRow = 0;
    bool FBof = true;
    bool FEof = true;
    bool FActive = false;
    bool FEditing = false;
    QStringList FBuffer;
    std::vector<int> FBookmarks;
};

// A data control that only records the kit messages it gets ("name:code") and answers the
// error question (code 6) with HasErrorAnswer.
class TRecorderControl final : public QWidget, public IJRBDataControl
{
public:
    TRecorderControl(QWidget *parent, QString name, QStringList &log);

    int HasErrorAnswer = 0;

    int KernelNotify(int code) override;
    void AttachKernel(IJRBKernel *kernel) override { FKernel = kernel; }
    IJRBKernel *JRBKernel() const override { return FKernel; }

private:
    QString FName;
    QStringList &FLog;
    IJRBKernel *FKernel = nullptr;
};
