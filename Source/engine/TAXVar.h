#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include <nlohmann/json_fwd.hpp>

class TMessagesManager;

// ---- Program-wide variables

extern QString TaxYear;    // "114"
extern QString VerifyType; // "1" verification and filing, "2" final-settlement verification, "0" cancelled
extern QString FilingPeriodEnd; // end of the filing period, ROC date yyymmdd
// The parsed record definitions, set and freed by the main window (the same object twice).
extern nlohmann::ordered_json *JsonDefs;
extern nlohmann::ordered_json *JsonDefsRoot;
// A copy of the card PIN for the sealed first upload; memory only.
extern QString CachedCardPin;

extern QString SystemID; // "k01"
extern QString SystemTitle;
extern QString TaxVersion;
extern QString TaxVerDate;
extern bool DebugFlag; // switches on the trace; never set in this program
extern int TraceLevel; // 0: every level
extern QString ExeDir;
extern QString LogDir; // with a final "/"
extern QString TempDir;
extern QString ViewerClass; // the trace viewer
extern QString ViewerPath;
extern QString HelpPageUrl; // read by the main window, never set
extern TMessagesManager *MessageCatalog;

struct TTAXMessage
{
    QString rsMsgCode;
    QString rsMsgText;
    QString rsMsgTitle;
    int riMsgFlags = 0;
    QString rsErrField;
};

// ---- Start and end of the run

// Shortens the action log, logs "系統啟動." and sets TaxYear.
void TAXVarInitialization();
// Logs "系統結束.".
void TAXVarFinalization();

// Ends the program at once with the exit code. The handler (tests) may throw instead of
// returning; when it returns, the process exits.
[[noreturn]] void EndProgram(int exitCode);
void SetProgramEndHandler(std::function<void(int)> handler); // empty: std::exit

// ---- Message boxes (through the presenter)

void ShowInfoMsg(const QString &text);  // "系統提示訊息", information, OK
void ShowErrorMsg(const QString &text); // "系統異常例外", error, OK
bool AskOkCancel(const QString &text);  // "系統提示訊息", question; True for OK
bool AskYesNo(const QString &text);     // "系統提示訊息", question; True for Yes
[[noreturn]] void RaiseError(const QString &text);

// ---- Action log "ActionZV.Log" in the parent of the program folder (ANSI code page)

QString ActionLogPath();
// Appends "yyyy/mm/dd-hh:nn:ss <program> <text>" (control characters as blanks). A log or
// folder that cannot be used ends the program, after a message.
void WriteActionLog(const QString &text);
// Keeps the newest 1000 lines.
void TrimActionLog();

// -3 missing, -2 not readable, -1 read-only, 0 readable and writable; the file is not changed.
int ProbeFile(const QString &fileName);
// ProbeFile, with the matching error box unless quiet.
int CheckFileAccess(const QString &name, const QString &fileName, bool quiet);
// -4 missing, -3 neither files nor sub-folders can be made, -2 sub-folders only, -1 files only, 0 both.
int ProbeFolder(const QString &folder);
void ShowFolderError(const QString &folder, const QString &fileName, int code);

// ---- Folders and work files

QString AddTrailingBackslash(const QString &path); // a final "/" (an empty path stays empty)
// Creates the folder and its missing parents (owner-only); errors are ignored.
void MakeDirTree(const QString &folder);
// A new work file in the program folder's "Temp/": prefix + a number; the name is free and
// the file is created (empty, owner-only) so that nobody else can take it. The folder is
// created owner-only when missing.
QString NewTempFileName(const QString &prefix);
QString MakeTempFileName(const QString &prefix); // the same routine
// Deletes the file (not following a link); False when it did not exist or stayed.
bool ForceDeleteFile(const QString &fileName);
// Makes a read-only file writable for its owner.
void ClearReadOnlyAttr(const QString &fileName);
// The user's own temporary folder, owner-only on disk (never the shared /tmp); with a final "/".
QString GetSystemTempPath();
// The characters after the last "." of the name, at most p + 3 of them where p is the dot's
// position counted from 1; a name without a dot gives its first two characters.
QString TextAfterLastDot(const QString &name);
// The upload root (registry Software\Krov\Zel, VUploadPath; default "UpLoad/" in the parent
// of the program folder), created owner-only when missing, with a final "/". Raises
// "無法產生目錄:%s" when it cannot be created.
QString GetUploadPath();

// ---- K01 file checks

// Whether a file chosen as a K01 file may be read at all, asked before anything else opens
// it: empty when it may, else the message to show. A directory, FIFO, device or socket (also
// behind a link) is refused without being read, and so is a file larger than
// MaxK01FileBytes(). A missing or unreadable file gives no message: its reader reports it.
QString CheckK01InputFile(const QString &fileName);
// The setting K01MaxFileBytes: the largest K01 file read, 1 GiB unless set.
qint64 MaxK01FileBytes();
// Whether the file is a plain K01 file of the business number, judged on its first line (at
// most 1 MiB is read). A read error other than a decoding error is raised.
bool CheckK01FileOwner(const QString &fileName, const QString &ban);
// Whether the file is valid UTF-8 and starts with the byte-order mark.
bool HasUtf8Signature(const QString &fileName);
// Cuts the file after the first line whose second "|" field is recType; the number of lines
// from that line to the end (all lines when none matches). found, when given, tells whether a
// line matched.
int CutFileAtRecordType(const QString &fileName, const QString &recType, bool *found = nullptr);

// ---- Login and upload support

bool IsStrongPassword(const QString &password);
bool IsStrInList(const QString &text, const QStringList &list);
// Percent-escapes CR, LF, "+", "/", "=", "%" and "&" for a form field.
QString EscapeFormValue(const QString &text);
// The business number of the inserted card's certificate, or empty after an error box.
QString CheckBusinessCert();
