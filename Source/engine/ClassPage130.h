#pragma once

#include "BaseLib.h"

#include <QString>

#include <memory>

class TStructRecord;

// The content rules 1301 to 1311 of K01 cards 01 to 03. Each rule adds at most one entry
// to the object's error list; the entry's detail lists every offending record.
class TZEL_Page130 final
{
public:
    TZEL_Page130();
    ~TZEL_Page130();
    TZEL_Page130(const TZEL_Page130 &) = delete;
    TZEL_Page130 &operator=(const TZEL_Page130 &) = delete;

    void Clear();
    void SetData(TStructRecord *Page130C1, TStructRecord *Page130C2, TStructRecord *Page130C3);
    // Runs every rule; does not empty the list first.
    void Verify();
    // The older rule set; no road uses it and the argument is not read.
    void Verify(const QString &Declaration);
    // The error list itself; the caller does not free it.
    TError *ClassError() { return FError->ExportError(); }

    int C1Find(const QString &aName);
    int C3Find(const QString &aName);
    bool C1AccSubExist(const QString &aName) { return C1Find(aName) != -1; }
    bool C3AccSubExist(const QString &aName) { return C3Find(aName) != -1; }
    QString FieldByName(const QString &aName) const;
    static QString AllTrim(const QString &aString);

    int DetailCount() const { return FDetailCount; }
    QString BAN() const { return FBAN; }
    void setBAN(const QString &value) { FBAN = value; }
    QString PAGE() const { return FPAGE; }
    void setPAGE(const QString &value) { FPAGE = value; }

    QString NoFindString;

private:
    struct RuleTexts;
    void VerifyCard01(RuleTexts &r, bool older);
    void VerifyCard02(RuleTexts &r);
    void VerifyCard03(RuleTexts &r, bool older);
    void AddEntries(RuleTexts &r, bool older);
    void AddEntry(const QString &code, PErrDetail detail);

    int FDetailCount = 0;
    TStructRecord *FPage130C1 = nullptr;
    TStructRecord *FPage130C2 = nullptr;
    TStructRecord *FPage130C3 = nullptr;
    QString FBAN;
    QString FPAGE;
    std::unique_ptr<TError> FError;
};
