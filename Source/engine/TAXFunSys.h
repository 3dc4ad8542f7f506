#pragma once

#include "Presenter.h"
#include "TextCompat.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <initializer_list>

// System-facing utilities: the operating-system text sent to the filing service, process
// start, folder upkeep, the proxy setting, catalogue message boxes, the debug trace, the
// scanners of service replies and small string routines.

// ---- Operating system and processes

// The operating-system values, refreshed by GetOSNameByWMI.
struct TOSValues
{
    QString Version; // kernel release
    QString BuildNumber;
    QString PlatformCode; // "X": neither of the original platform's families
    QString ServicePack;
    int ProductType = 1; // 1 workstation
    QString PrettyName;  // the distribution's name
};
extern TOSValues OSValues;

// The operating-system text sent as osTp: the distribution's name, else the kernel's.
QString GetOSVersionName(int mode);
// The platform and version code at the top of a new trace log; "Unknow" when unknown.
QString GetOSVersionCode(int mode);
bool GetOSNameByWMI();
QString MapWmiOsType(int osType);
// Whether a 32-bit process runs on a 64-bit system.
bool IsWow64();
// Processes whose executable (ignoring case) is the file name of exePath or exePath itself.
int CountRunningProcesses(const QString &exePath);
// Starts a program with its arguments (never through a shell), or opens a document or web
// address with the desktop's program. With wait, returns when the program has ended. The show
// mode is kept for callers; windows show normally. False when nothing could be started.
bool ShellExecuteAndWait(const QString &file, const QStringList &parameters, int showMode, bool wait);

// ---- Folders and files

// Parts of a path ("\" and "/" both separate): 0 file name, 1 name up to its first ".",
// 2 the part after the first ".", 3 the folder, 4 folder + "/" + name up to its first ".".
QString ExtractFilePart(const QString &path, int mode);
// Creates the folder (owner-only) when missing, with one second try; "TAXE0101" when both fail.
void ForceDir(const QString &folder);
// ForceDir for every prefix of the path, then the whole path.
void ForceDirPath(const QString &path);
// Deletes the entries matching filter ("*.*" every name; links are not followed); "TAXE0102"
// for a file that stays. With "*.*" the folder itself is removed too; sub-folders are
// emptied only under DebugFlag.
void DeleteDirFiles(const QString &folder, const QString &filter);
// -4 missing; 0 a file could be made, -1 not; -99 the sub-folder probe failed.
int ProbeDirectoryWritable(const QString &folder);

// ---- Registry (current user)

QString RegReadString(const QString &keyPath, const QString &name);
bool RegReadBool(const QString &keyPath, const QString &name);
// "host:port" from "\Software\KROV\" + subKey, else the system's proxy setting; else empty.
QString ReadProxyServerSetting(const QString &subKey);
// The proxy of an environment value ("http://user:secret@host:3128/") as "host:port".
QString ProxyHostPort(const QString &value);

// ---- Messages and trace

plat::MsgButton ShowMsgBox(const QString &text, const QString &caption, unsigned buttons = plat::Ok,
                           plat::MsgIcon icon = plat::MsgIcon::None);
// The catalogue text of msgId formatted with the arguments, under the catalogue text of the
// ID's first six characters.
plat::MsgButton ShowMsgById(const QString &msgId, std::initializer_list<plat::FormatArg> arguments,
                            unsigned buttons = plat::Ok, plat::MsgIcon icon = plat::MsgIcon::None);
// Only under DebugFlag (and TraceLevel 0 or level): the text to the trace viewer.
void DebugTrace(const QString &text, int level);
bool SendCopyData(const QString &text, const QString &className, const QString &windowName);
// Appends a line to the daily trace log in LogDir (SystemID-yyyymmdd.log).
void WriteTraceLog(const QString &text);
QString CallerLocationText(int level);
// The exception's message with the current stack and ExceptionLogLines, to the trace.
void LogExceptionWithStack(const std::exception &exception);
extern QStringList ExceptionLogLines;

// ---- Reply scanners

// The text after "<" + tag and its ">" up to "</" + tag (the rest when missing); empty
// without the tag. A longer tag name beginning with tag matches too.
QString GetXmlTagValue(const QString &text, const QString &tag);
// The same for <Data Name="key">...</Data.
QString GetDataNameValue(const QString &text, const QString &key);

// ---- Strings

// iiTag 1: every icChar removed; even: stripped from the start; divisible by 3: from the end.
QString TrimChar(const QString &isText, QChar icChar, int iiTag);
// Each pattern in turn: its occurrences, from the left, replaced by the replacement of the
// same index; the search for the next one runs over the text with the earlier ones removed,
// so "aabb" with "ab" gives two replacements.
QString ReplaceStrings(const QString &text, const QStringList &patterns, const QStringList &replacements);
QString PadString(const QString &isText, const QString &isStr, int iiLen, bool ibRL, bool ibCutOff);
QString JoinLines(const QStringList *strings);
QString LeftPadChar(const QString &text, int width, QChar ch);
// +1/+2/+3 when version1 is greater in part 1/2/3, -1/-2/-3 when version2 is, 0 when equal.
int CompareVersions(const QString &version1, const QString &version2);
