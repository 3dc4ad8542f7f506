#pragma once

#include "MediaFormat.h"
#include "WorkCopy.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <functional>
#include <optional>

class TdmAllPages;
class TError;
class TZEL_Page130;

// The verification of a K01 work copy: the format check, the key separator, the loading into
// the records data module with its fatal findings, and the content rules with their error list.
// The verify road's windows, the benchmarks, the fuzzing of the loader and the tests all run it
// through VerifyK01WorkCopy; the print window shares the steps that attach and load a work copy.

// The wait form's text while the work copy loads.
inline const QString LoadingWaitText = QStringLiteral("申報資料檔案讀取中...請稍候...");
// The extension that the road's messages give the chosen file, whatever its real one.
inline const QString K01TxtExt = QStringLiteral(".K01");

// The stages of a verification, in their order.
enum class TK01VerifyStage
{
    FormatCheck,
    KeySeparator, // the work copy made loadable and attached to the record file
    Loading,
    ContentRules,
    ErrorList, // the content rules' entries imported into the caller's list
};

// Where a verification ended.
enum class TK01VerifyOutcome
{
    NoDefinitions,  // no definitions to check against: nothing was read
    FormatFindings, // the format check found something: FormatResult, the report went to FormatReport
    NoData,         // no record and no fatal finding: StopMessage
    WrongYear,      // card 01's data year is not "114", also when there is no card 01: StopMessage
    FatalFindings,  // the file name's business number, lines of another business, unmatched lines
    ContentErrors,  // the content rules found errors; they are in the caller's list
    Clean,          // verified without content errors
};

struct TK01VerifyInput
{
    QString ChosenFile; // the file as the user chose it: named when the loading fails
    QString WorkCopy;   // the filing as supplied or deciphered, without the key separator yet
    QString MainBAN;    // the business number of the chosen file's name
    QString VerifyType; // "1" verification and filing, "2" final-settlement verification
    const nlohmann::ordered_json *Definitions = nullptr;
    // The road: the format check runs first, and its findings and those of loading stop the
    // verification. Off, the work copy goes unchecked from the key separator through loading to
    // the content rules, whatever it holds (the fuzzing of the loader and the rules).
    bool StopAtFindings = true;
    // Receives the format check's report, once, when it found something.
    TFormatMessageEvent FormatReport;
    // Told as each stage begins (the road shows its progress form for the content rules).
    std::function<void(TK01VerifyStage)> StageBegins;
};

// The fatal findings of loading, as the format error list shows them.
struct TK01FatalFindings
{
    QString Message; // one line per finding, each ended by CR LF
    int Count = 0;
};

struct TK01VerifyResult
{
    TK01VerifyOutcome Outcome = TK01VerifyOutcome::NoDefinitions;
    int FormatResult = 0; // the result code of CheckMediaFileFormat
    // NoData and WrongYear: the information box's text.
    QString StopMessage;
    TK01FatalFindings Fatal;
    // Once the records loaded without a stop: card 01's data year and the number of investor
    // records, as texts for the upload.
    QString DataYear;
    QString InvestorCount;
    // Clean: the confirmation message for the verify type.
    QString CleanMessage;
    // The process exit code the verification sets: 1 clean, 0 with content errors; none
    // when it stopped earlier (the exit code stays as it was).
    std::optional<int> ExitCode;
};

// Verifies the work copy with the records data module, the content-rule object and the
// caller's error list (emptied, then given the rules' entries). The wait indicator is shown
// while the records load and closed on every way out of loading; the loading handler pumps the
// program's events. After a stop at loading the record types are emptied and the record file
// is detached; after the content rules the records stay for the status notice and the upload,
// and the record file stays open until CloseK01RecordFile. Raises Exception when the format
// check or the loading fails (the latter naming ChosenFile, after a CR, as
// "批次載入資料檔:%s有誤").
TK01VerifyResult VerifyK01WorkCopy(const TK01VerifyInput &input, TdmAllPages &dm, TZEL_Page130 &rules,
                                   TError &errors);

// The steps that the verification shares with the print window, the main window's methods and
// the tests.

// Empties the fatal state of the records data module and sets the business number that every
// loaded line must carry.
void ResetK01Load(TdmAllPages &dm, const QString &mainBan);
// Makes the work copy loadable (writable, a "|" after the twelfth character of every line)
// and attaches it (AttachK01RecordFile).
void AttachK01WorkCopy(TdmAllPages &dm, const QString &workCopy,
                       TWorkCopyText text = TWorkCopyText::Unchecked);
// Points the record file sfK01 at the file and empties every record type.
void AttachK01RecordFile(TdmAllPages &dm, const QString &fileName);
// Closes the record file when it is open; the loaded records stay in the record types.
void CloseK01RecordFile(TdmAllPages &dm);
// Binds cards 01 to 03 to the rules; raises, listing their line numbers, when the collector
// of unmatched lines holds records.
void BindK01Cards(TZEL_Page130 &rules, TdmAllPages &dm);
// Runs the content rules on the loaded cards, the rules' own list emptied first.
void VerifyK01Content(TZEL_Page130 &rules, TdmAllPages &dm);
// Empties errors and imports the rules' entries into it.
void ImportK01Errors(TError &errors, TZEL_Page130 &rules);

// "【 媒申檔案：" + file + "　審  核  資  料  無  誤 】".
QString CleanVerifyText(const QString &MainBAN, const QString &TxtExt);
// The confirmation box's message after a verification without content errors: the clean text,
// then what may be done with the file for verify type "1" (upload or hand it in) or "2".
QString CleanVerifyMessage(const QString &MainBAN, const QString &TxtExt, const QString &VerifyTp);
