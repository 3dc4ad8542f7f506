/*
 * Runs a K01 work copy through format check, preparation, loading and content rules, and gathers
 * the outcome in one result. VerifyK01WorkCopy drives the stages in order, and a stage that stops
 * sets the outcome and returns early. The stages share the records data module: ResetK01Load sets
 * its business number and clears its fatal state, loading fills its records, and the rules then
 * read the cards bound to them. The rules collect errors in a list of their own, which is imported
 * into the caller's list, whose count decides between Clean and ContentErrors.
 */
#include "K01Verification.h"

#include "BaseLib.h"
#include "ClassPage130.h"
#include "DmPage.h"
#include "Exceptions.h"
#include "IdCheck.h"
#include "StructFile.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "WaitIndicator.h"
#include "WorkCopy.h"

#include <nlohmann/json.hpp>

namespace {

// Closes the wait indicator however the loading ends.
struct WaitScope
{
    explicit WaitScope(const QString &text) { ShowWait(text); }
    ~WaitScope() { CloseWait(); }
    // A copy would close the indicator a second time, while the original still counts on it being
    // shown.
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;
};

void Begin(const TK01VerifyInput &input, TK01VerifyStage stage)
{
    // The callback is optional, and calling an empty std::function would throw.
    if (input.StageBegins)
        input.StageBegins(stage);
}

// Message, count and flag must change together: loading tests the count for the empty file and the
// flag for the fatal stop. The line brings its own CR LF.
void AddFatalLine(TdmAllPages &dm, const QString &line)
{
    dm.FatalErrorMessage += line;
    ++dm.FatalErrorCount;
    dm.FatalError = true;
}

// Empties the record types and detaches the record file: a stopped verification leaves
// nothing loaded.
void DropRecords(TdmAllPages &dm)
{
    dm.Clear();
    dm.sfK01->SetDataFileName(QString());
}

// The message must be complete before the call, because the records it was built from are emptied
// here.
void StopWith(TK01VerifyResult &result, TdmAllPages &dm, TK01VerifyOutcome outcome, const QString &message)
{
    result.Outcome = outcome;
    result.StopMessage = message;
    DropRecords(dm);
}

// Loads the attached work copy under the wait indicator; false when the verification stops.
bool LoadRecords(const TK01VerifyInput &input, TdmAllPages &dm, TK01VerifyResult &result)
{
    // Needs a name: an unnamed object would be destroyed at the end of this statement and close
    // the indicator before loading starts.
    const WaitScope wait(LoadingWaitText);
    const QString file = dm.FMainBAN + dm.TxtExt;
    // A bad business number in the file name does not stop here; it is recorded so that it is
    // listed together with the findings of loading.
    if (!IsBusinessNoValid(dm.FMainBAN))
        AddFatalLine(dm, QStringLiteral("　媒體申報檔案【") + file +
                             QStringLiteral("】檔名之統一編號邏輯檢查有誤，無法審核！\r\n"));
    dm.sfK01->Execute();
    // An empty file counts as NoData only while nothing fatal has been recorded; otherwise control
    // goes on to the year test.
    if (input.StopAtFindings && dm.sfK01->Count() == 0 && dm.FatalErrorCount == 0) {
        StopWith(result, dm, TK01VerifyOutcome::NoData,
                 QStringLiteral("媒申檔案：") + file + QStringLiteral("  無任何資料，無法審核！"));
        return false;
    }
    const QString year = dm.srPage13C1->FieldByName(QStringLiteral("A_18"))->Text();
    // This test comes before the fatal findings are looked at, so a file of another year gets the
    // year message alone and result.Fatal stays empty.
    if (input.StopAtFindings && year != QLatin1String("114")) {
        StopWith(result, dm, TK01VerifyOutcome::WrongYear,
                 QStringLiteral("媒申檔案：") + file + QStringLiteral("  資料年度為(") + year +
                     QStringLiteral(")，非本年度資料，無法審核！"));
        return false;
    }
    TStructRecord *garbage = dm.srGarbage;
    for (garbage->First(); !garbage->Eof(); garbage->Next()) {
        // Trailing blanks are cut first, as they would count towards the width of four: "12"
        // becomes "  12" and the numbers line up.
        const QString line = plat::trimRight(garbage->FieldByName(QStringLiteral("FromLineNo"))->AsString());
        AddFatalLine(dm, QStringLiteral("　第　") + line.rightJustified(4, QLatin1Char(' ')) +
                             QStringLiteral("　行") + QStringLiteral("【") + dm.FMainBAN +
                             QStringLiteral(".K01】檔案：") +
                             QStringLiteral(" 資料內容無法對應到正確媒申格式\r\n"));
    }
    // Copied whether or not findings stop the run, so a run with StopAtFindings off still reports
    // them while it goes on to the content rules.
    result.Fatal = {dm.FatalErrorMessage, dm.FatalErrorCount};
    if (input.StopAtFindings && dm.FatalError) {
        // StopWith is not used here because this outcome has no StopMessage; its text is in
        // result.Fatal.
        result.Outcome = TK01VerifyOutcome::FatalFindings;
        DropRecords(dm);
        return false;
    }
    result.InvestorCount = QString::number(dm.srPage13C3->Count());
    return true;
}

// The loading stage; a failure is raised again naming the chosen file.
bool LoadStage(const TK01VerifyInput &input, TdmAllPages &dm, TK01VerifyResult &result)
{
    // By the time the handler runs, unwinding has left LoadRecords and its WaitScope has closed
    // the indicator. The program's own Exception gives its text directly; for other standard
    // exceptions what() is read as local 8-bit text.
    try {
        return LoadRecords(input, dm, result);
    } catch (const std::exception &e) {
        const auto *ours = dynamic_cast<const Exception *>(&e);
        const QString message = ours ? ours->message() : QString::fromLocal8Bit(e.what());
        throw Exception(message + QLatin1Char('\r') + QStringLiteral("批次載入資料檔:") + input.ChosenFile +
                        QStringLiteral("有誤"));
    }
}

} // namespace

TK01VerifyResult VerifyK01WorkCopy(const TK01VerifyInput &input, TdmAllPages &dm, TZEL_Page130 &rules,
                                   TError &errors)
{
    TK01VerifyResult result;
    ResetK01Load(dm, input.MainBAN);
    dm.TxtExt = K01TxtExt;

    if (input.StopAtFindings) {
        // Tested before the first stage is announced, so StageBegins is not called at all on this
        // way out. With StopAtFindings off the definitions are not needed and may be null.
        if (!input.Definitions)
            return result; // NoDefinitions
        Begin(input, TK01VerifyStage::FormatCheck);
        // Must run before AttachK01WorkCopy, which writes the key separator into the same file:
        // the check sees the lines as they were filed.
        result.FormatResult = CheckMediaFileFormat(input.WorkCopy, *input.Definitions, true,
                                                   QStringLiteral("K01"), input.FormatReport);
        if (result.FormatResult != 0) {
            result.Outcome = TK01VerifyOutcome::FormatFindings;
            return result;
        }
    }

    Begin(input, TK01VerifyStage::KeySeparator);
    // The format check has validated the text as UTF-8: the later steps are told so.
    AttachK01WorkCopy(dm, input.WorkCopy,
                      input.StopAtFindings ? TWorkCopyText::KnownUtf8 : TWorkCopyText::Unchecked);
    Begin(input, TK01VerifyStage::Loading);
    // The outcome and its texts were already set in LoadRecords, so the result is returned as it
    // is.
    if (!LoadStage(input, dm, result))
        return result;

    Begin(input, TK01VerifyStage::ContentRules);
    VerifyK01Content(rules, dm);
    Begin(input, TK01VerifyStage::ErrorList);
    ImportK01Errors(errors, rules);

    // Read where the upload has always read it: after the rules' walks.
    result.DataYear = dm.srPage13C1->FieldByName(QStringLiteral("A_18"))->Text();
    // The count covers this run alone because ImportK01Errors empties the list before filling it.
    if (errors.Count() == 0) {
        result.Outcome = TK01VerifyOutcome::Clean;
        result.CleanMessage = CleanVerifyMessage(dm.FMainBAN, dm.TxtExt, input.VerifyType);
        result.ExitCode = 1;
    } else {
        result.Outcome = TK01VerifyOutcome::ContentErrors;
        result.ExitCode = 0;
    }
    return result;
}

// Must come before loading: findings are added to the fatal fields, so those of an earlier file
// would otherwise stop this one.
void ResetK01Load(TdmAllPages &dm, const QString &mainBan)
{
    dm.FatalErrorMessage.clear();
    dm.FatalErrorCount = 0;
    dm.FMainBAN = mainBan;
    dm.FatalError = false;
}

// The order matters: the read-only attribute goes first because the separator is written into the
// file itself, and the file is attached only after that, so the record file reads the finished
// lines. KnownUtf8 may be passed only when the text has already been validated.
void AttachK01WorkCopy(TdmAllPages &dm, const QString &workCopy, TWorkCopyText text)
{
    ClearReadOnlyAttr(workCopy);
    InsertKeySeparator(workCopy, text);
    AttachK01RecordFile(dm, workCopy);
    dm.sfK01->SetDataIsUtf8(text == TWorkCopyText::KnownUtf8);
}

// Only points at the file; the records are read later by sfK01->Execute(). Emptying the record
// types keeps records of the previous file from mixing with the new ones.
void AttachK01RecordFile(TdmAllPages &dm, const QString &fileName)
{
    dm.sfK01->SetDataFileName(fileName);
    dm.Clear();
}

void CloseK01RecordFile(TdmAllPages &dm)
{
    if (dm.sfK01->Active())
        dm.sfK01->Close();
}

// With StopAtFindings on, unmatched lines have already ended the verification in LoadRecords, so
// the raising part is reached when findings do not stop the run or when a caller binds the cards
// directly. The cards are already bound when it raises.
void BindK01Cards(TZEL_Page130 &rules, TdmAllPages &dm)
{
    rules.SetData(dm.srPage13C1, dm.srPage13C2, dm.srPage13C3);
    TStructRecord *garbage = dm.srGarbage;
    if (garbage->Count() == 0)
        return;
    // Starts a new row under the first one: six full-width blanks and a space indent the numbers
    // below the label.
    const QString rowEnd = QStringLiteral("\r\n") + QString(6, QChar(0x3000)) + QLatin1Char(' ');
    QString text = QStringLiteral("【檔　　案：   ") + dm.FMainBAN + dm.TxtExt + QStringLiteral("】") +
                   QStringLiteral("\r\n") + QStringLiteral("　行　　數： ");
    int listed = 0;
    garbage->First();
    while (!garbage->Eof()) {
        // Tested before a number is added, so the note appears only when a 71st line exists;
        // exactly 70 lines end the loop without it.
        if (listed == 70) {
            text += QStringLiteral("\r\n　　錯誤資料超過７０筆，以下資料行數不詳列！\r\n");
            break;
        }
        text += QStringLiteral("  ") + garbage->FieldByName(QStringLiteral("FromLineNo"))->Text();
        // Seven numbers to a row, so the full list of 70 takes ten rows.
        if (++listed % 7 == 0)
            text += rowEnd;
        garbage->Next();
    }
    text += QStringLiteral("\r\n　　　　　　資料格式有誤，無法審核！　　　　　　　　　");
    RaiseError(text);
}

// The rules' list is emptied before binding, so it holds no entries of an earlier run even when
// BindK01Cards raises and Verify is not reached.
void VerifyK01Content(TZEL_Page130 &rules, TdmAllPages &dm)
{
    rules.Clear();
    BindK01Cards(rules, dm);
    rules.Verify();
}

// Without the clearing, entries left from an earlier file would make a clean one end as
// ContentErrors.
void ImportK01Errors(TError &errors, TZEL_Page130 &rules)
{
    errors.Clear();
    errors.InportError(rules.ClassError());
}

QString CleanVerifyText(const QString &MainBAN, const QString &TxtExt)
{
    return QStringLiteral("【 媒申檔案：") + MainBAN + TxtExt + QStringLiteral("　審  核  資  料  無  誤 】");
}

// Verify types other than "1" and "2" get the clean text and its line end with no advice after it.
QString CleanVerifyMessage(const QString &MainBAN, const QString &TxtExt, const QString &VerifyTp)
{
    QString message = CleanVerifyText(MainBAN, TxtExt) + QStringLiteral("\r\n");
    if (VerifyTp == QLatin1String("1"))
        message += QStringLiteral(
            "   可直接申報上傳，或於申報期限截止日前，將媒體檔及遞送單交送至所在地國稅局分局或稽徵所");
    else if (VerifyTp == QLatin1String("2"))
        message += QStringLiteral("   申報期限截止日前，將媒體檔及遞送單交送至所在地國稅局分局或稽徵所");
    return message;
}
