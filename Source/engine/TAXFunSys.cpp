#include "TAXFunSys.h"

#include "SafeFile.h"

#include "AppPaths.h"
#include "Clock.h"
#include "DebugOutput.h"
#include "Exceptions.h"
#include "OsInfo.h"
#include "ProcessLauncher.h"
#include "QuendraMessages.h"
#include "Settings.h"
#include "ShellOpen.h"
#include "TAXVar.h"
#include "TraceViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <boost/stacktrace.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

TOSValues OSValues;
QStringList ExceptionLogLines;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kInternetSettings =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Under DebugFlag, the arguments and result of a routine go to the trace as "name := value".
void TraceArgs(std::initializer_list<std::pair<const char *, QString>> values)
{
    if (!DebugFlag)
        return;
    QStringList lines;
    for (const auto &[name, value] : values)
        lines << QString::fromLatin1(name) + QStringLiteral(" := ") + value;
    DebugTrace(lines.join(kCrLf), 0);
}

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

bool is64BitMachine(const QString &machine)
{
    return machine == QLatin1String("x86_64") || machine == QLatin1String("aarch64") ||
           machine.endsWith(QLatin1String("64"));
}

bool viewerThere()
{
    if (plat::traceViewer().viewerPresent(ViewerClass, QString()))
        return true;
    return !ViewerPath.isEmpty() && CountRunningProcesses(ViewerPath) > 0;
}

QString functionName(const boost::stacktrace::frame &frame)
{
    QString name = QString::fromStdString(frame.name());
    const qsizetype paren = name.indexOf(QLatin1Char('('));
    if (paren > 0)
        name.truncate(paren);
    name.replace(QStringLiteral("::"), QStringLiteral("."));
    return name.isEmpty() ? QStringLiteral("?") : name;
}
} // namespace

// ---- Operating system and processes

bool GetOSNameByWMI()
{
    const plat::OsDescription d = plat::osDescription();
    OSValues = TOSValues();
    OSValues.Version = d.release;
    OSValues.PlatformCode = QStringLiteral("X");
    OSValues.PrettyName = d.prettyName;
    OSValues.ProductType = 1;
    return !d.release.isEmpty() || !d.prettyName.isEmpty();
}

QString GetOSVersionName(int mode)
{
    Q_UNUSED(mode) // no service packs here: both modes give the same text
    GetOSNameByWMI();
    return plat::osText();
}

QString GetOSVersionCode(int mode)
{
    const plat::OsDescription d = plat::osDescription();
    if (d.sysName.isEmpty())
        return QStringLiteral("Unknow");
    QString code = d.sysName + QLatin1Char('-') + d.release;
    if (mode == 1) {
        code += is64BitMachine(d.machine) ? QStringLiteral(" x64") : QStringLiteral(" x86");
        code += QLatin1Char(' ') + d.prettyName;
    }
    return code;
}

QString MapWmiOsType(int osType)
{
    switch (osType) {
    case 16:
    case 17:
        return QStringLiteral("1");
    case 18:
        return QStringLiteral("2");
    case 19:
        return QStringLiteral("3");
    default:
        return QStringLiteral("X");
    }
}

bool IsWow64()
{
    if constexpr (sizeof(void *) == 8)
        return false;
    return is64BitMachine(plat::osDescription().machine);
}

int CountRunningProcesses(const QString &exePath)
{
    const QString name = QFileInfo(exePath).fileName();
    int count = 0;
    const QStringList running = plat::processLauncher().runningExecutables();
    for (const QString &exe : running) {
        if (QFileInfo(exe).fileName().compare(name, Qt::CaseInsensitive) == 0 ||
            exe.compare(exePath, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count;
}

bool ShellExecuteAndWait(const QString &file, const QStringList &parameters, int showMode, bool wait)
{
    Q_UNUSED(showMode)
    QString program;
    const QFileInfo info(file);
    if (info.isFile() && info.isExecutable())
        program = info.absoluteFilePath();
    else if (!file.contains(QLatin1Char('/')) && !file.contains(QLatin1Char(':')))
        program = QStandardPaths::findExecutable(file);
    if (!program.isEmpty())
        return plat::processLauncher().start(program, parameters, QString(), wait).started;
    try {
        return plat::shellOpener().openUrl(plat::urlForTarget(file));
    } catch (const Exception &) {
        return false;
    }
}

// ---- Folders and files

QString ExtractFilePart(const QString &path, int mode)
{
    const qsizetype sep = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(sep + 1);
    const QString folder = sep < 0 ? QString() : path.left(sep);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    QString result;
    switch (mode) {
    case 0:
        result = name;
        break;
    case 1:
        result = base;
        break;
    case 2:
        result = dot < 0 ? QString() : name.mid(dot + 1);
        break;
    case 3:
        result = folder;
        break;
    case 4:
        result = folder + QLatin1Char('/') + base;
        break;
    default:
        break;
    }
    TraceArgs({{"path", path}, {"mode", QString::number(mode)}, {"Result", result}});
    return result;
}

void ForceDir(const QString &folder)
{
    TraceArgs({{"folder", folder}});
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::mkdir(encoded(folder).constData(), 0700) == 0 || QFileInfo(folder).isDir())
            return;
    }
    ShowMsgById(QStringLiteral("TAXE0101"), {folder}, plat::Ok, plat::MsgIcon::Error);
}

void ForceDirPath(const QString &path)
{
    TraceArgs({{"path", path}});
    for (qsizetype i = 0; i < path.size(); ++i) {
        if ((path.at(i) == QLatin1Char('/') || path.at(i) == QLatin1Char('\\')) && i > 0)
            ForceDir(path.left(i));
    }
    ForceDir(path);
}

void DeleteDirFiles(const QString &folder, const QString &filter)
{
    TraceArgs({{"folder", folder}, {"filter", filter}});
    const QString dir = AddTrailingBackslash(folder);
    const bool everything = filter == QLatin1String("*.*");
    QDir listing(dir);
    listing.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!everything)
        listing.setNameFilters({filter});
    const QFileInfoList entries = listing.entryInfoList();
    for (const QFileInfo &entry : entries) {
        const QString path = dir + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            if (everything && DebugFlag)
                DeleteDirFiles(path, filter);
            continue;
        }
        struct stat st
        {
        };
        if (::lstat(encoded(path).constData(), &st) == 0 && ::unlink(encoded(path).constData()) != 0)
            ShowMsgById(QStringLiteral("TAXE0102"),
                        {dir + QStringLiteral("\n\r") + entry.fileName() + QStringLiteral("\n\r")}, plat::Ok,
                        plat::MsgIcon::Error);
    }
    if (!everything)
        return;
    ::rmdir(encoded(dir).constData());
    if (QFileInfo(folder).isDir()) {
        plat::debugOutput(folder + QStringLiteral("目錄刪除失敗！"));
        ::rmdir(encoded(dir).constData());
    }
}

int ProbeDirectoryWritable(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return -4;
    const QString probe = AddTrailingBackslash(folder) +
                          plat::formatDateTime(QStringLiteral("YYYYMMDDhhmmss"), plat::clock().now());
    int result = -1;
    const int fd = ::open(encoded(probe).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(encoded(probe).constData());
        result = 0;
    }
    if (::mkdir(encoded(probe).constData(), 0700) != 0 || ::rmdir(encoded(probe).constData()) != 0)
        result = -99;
    return result;
}

// ---- Registry

QString RegReadString(const QString &keyPath, const QString &name)
{
    const QString value = plat::registryValue(keyPath, name).toString();
    TraceArgs({{"keyPath", keyPath}, {"name", name}, {"Result", value}});
    return value;
}

bool RegReadBool(const QString &keyPath, const QString &name)
{
    const QVariant value = plat::registryValue(keyPath, name);
    const QString text = value.toString().trimmed().toLower();
    const bool result = text == QLatin1String("true") || plat::strToIntDef(text, 0) != 0;
    TraceArgs({{"keyPath", keyPath}, {"name", name}, {"Result", boolText(result)}});
    return result;
}

QString ProxyHostPort(const QString &value)
{
    QString text = plat::trim(value);
    if (text.isEmpty())
        return {};
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("http://"));
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    int port = url.port(-1);
    if (port < 0) {
        const QString scheme = url.scheme().toLower();
        port = scheme == QLatin1String("https") ? 443 : scheme.startsWith(QLatin1String("socks")) ? 1080 : 80;
    }
    QString host = url.host();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(port); // credentials in the value are left out
}

QString ReadProxyServerSetting(const QString &subKey)
{
    QString result;
    try {
        result = RegReadString(QStringLiteral("\\Software\\KROV\\") + subKey, QStringLiteral("ProxyServer"));
        if (result.isEmpty() && RegReadBool(kInternetSettings, QStringLiteral("ProxyEnable")))
            result = RegReadString(kInternetSettings, QStringLiteral("ProxyServer"));
        if (result.isEmpty()) {
            const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char *name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
                result = ProxyHostPort(env.value(QString::fromLatin1(name)));
                if (!result.isEmpty())
                    break;
            }
        }
    } catch (...) {
    }
    TraceArgs({{"subKey", subKey}, {"Result", result}});
    return result;
}

// ---- Messages and trace

plat::MsgButton ShowMsgBox(const QString &text, const QString &caption, unsigned buttons, plat::MsgIcon icon)
{
    TraceArgs({{"text", text}, {"caption", caption}});
    plat::MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.buttons = buttons == 0 ? unsigned(plat::Ok) : buttons;
    request.icon = icon;
    for (unsigned bit = 1; bit != 0 && bit <= request.buttons; bit <<= 1) {
        if (request.buttons & bit) {
            request.defaultButton = plat::MsgButton(bit);
            break;
        }
    }
    return plat::presenter().messageBox(request);
}

plat::MsgButton ShowMsgById(const QString &msgId, std::initializer_list<plat::FormatArg> arguments,
                            unsigned buttons, plat::MsgIcon icon)
{
    QString text;
    QString caption;
    if (MessageCatalog) {
        try {
            text = MessageCatalog->GetMsg(msgId, arguments);
        } catch (const EConvertError &) {
            text =
                MessageCatalog->GetMsg(msgId); // a text that does not fit its arguments is shown as it stands
        }
        caption = MessageCatalog->GetMsg(msgId.left(6));
    }
    if (text.isEmpty())
        text = msgId;
    if (DebugFlag)
        text = QStringLiteral("【") + msgId + QStringLiteral("】") + kCrLf + text;
    return ShowMsgBox(text, caption, buttons, icon);
}

void DebugTrace(const QString &text, int level)
{
    if (!DebugFlag || (TraceLevel != 0 && TraceLevel != level))
        return;
    bool present = viewerThere();
    if (!present && !ViewerPath.isEmpty() && QFileInfo(ViewerPath).isFile()) {
        plat::processLauncher().start(ViewerPath, {}, QString(), false);
        for (int i = 0; i < 40 && !present; ++i) {
            QThread::msleep(100);
            present = viewerThere();
        }
    }
    if (present)
        SendCopyData(CallerLocationText(2) + kCrLf + text, ViewerClass, QString());
}

bool SendCopyData(const QString &text, const QString &className, const QString &windowName)
{
    return plat::traceViewer().send(text, className, windowName);
}

void WriteTraceLog(const QString &text)
{
    TraceArgs({{"text", text}});
    if (LogDir.isEmpty() || !QFileInfo(LogDir).isDir())
        return;
    const QDateTime now = plat::clock().now();
    const QString path = AddTrailingBackslash(LogDir) + SystemID + QLatin1Char('-') +
                         plat::formatDateTime(QStringLiteral("yyyymmdd"), now) + QStringLiteral(".log");
    QString lines;
    if (!QFileInfo::exists(path))
        lines = QStringLiteral("<!--OS:") + GetOSVersionCode(1) + QStringLiteral("-->") + kCrLf;
    lines += plat::formatDateTime(QStringLiteral("yy/mm/dd (hh:mm:ss:zzz) #"), now) + text + kCrLf;
    try {
        plat::appendToFile(path, plat::toAnsi(lines));
    } catch (...) {
    }
}

QString CallerLocationText(int level)
{
    const boost::stacktrace::stacktrace trace(size_t(level < 0 ? 0 : level) + 1, 1);
    const QString program = plat::programFileName().section(QLatin1Char('.'), 0, 0);
    const QString where = trace.size() > 0 ? functionName(trace[0]) : QStringLiteral("?");
    return QLatin1Char('[') + program + QLatin1Char(']') + where;
}

void LogExceptionWithStack(const std::exception &exception)
{
    if (!DebugFlag)
        return;
    const auto *own = dynamic_cast<const Exception *>(&exception);
    QString text = own ? own->message() : QString::fromUtf8(exception.what());
    const boost::stacktrace::stacktrace trace(1, 64);
    for (size_t i = 0; i < trace.size(); ++i)
        text += kCrLf + QStringLiteral("[%1] ").arg(reinterpret_cast<quintptr>(trace[i].address()), 0, 16) +
                functionName(trace[i]);
    for (const QString &line : std::as_const(ExceptionLogLines))
        text += kCrLf + line;
    DebugTrace(text, 0);
    WriteTraceLog(text);
}

// ---- Reply scanners

QString GetXmlTagValue(const QString &text, const QString &tag)
{
    const QString open = QLatin1Char('<') + tag;
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype gt = text.indexOf(QLatin1Char('>'), start + open.size());
    if (gt < 0)
        return {};
    const qsizetype close = text.indexOf(QStringLiteral("</") + tag, gt + 1);
    return close < 0 ? text.mid(gt + 1) : text.mid(gt + 1, close - gt - 1);
}

QString GetDataNameValue(const QString &text, const QString &key)
{
    const QString piece = QStringLiteral("<Data Name=\"") + key + QLatin1Char('"');
    const qsizetype start = text.indexOf(piece);
    if (start < 0)
        return {};
    const qsizetype gt = text.indexOf(QLatin1Char('>'), start + piece.size());
    if (gt < 0)
        return {};
    const qsizetype close = text.indexOf(QStringLiteral("</Data"), gt + 1);
    return close < 0 ? text.mid(gt + 1) : text.mid(gt + 1, close - gt - 1);
}

// ---- Strings

QString TrimChar(const QString &isText, QChar icChar, int iiTag)
{
    QString result = isText;
    if (iiTag == 1) {
        result.remove(icChar);
    } else {
        qsizetype from = 0;
        qsizetype to = result.size();
        if (iiTag % 2 == 0)
            while (from < to && result.at(from) == icChar)
                ++from;
        if (iiTag % 3 == 0)
            while (to > from && result.at(to - 1) == icChar)
                --to;
        result = result.mid(from, to - from);
    }
    TraceArgs({{"isText", isText},
               {"icChar", QString(icChar)},
               {"iiTag ", QString::number(iiTag)},
               {"Result", result}});
    return result;
}

namespace {
// Every occurrence of pattern, looked for from the left in the text with the occurrences
// found before it taken out, gives way to replacement at the place of its first character.
// The text kept so far is a stack: an occurrence is found when the characters on top of it
// spell the pattern, which also finds one that forms only when the text on both sides of a
// removed occurrence joins up.
QString ReplaceOccurrences(const QString &text, const QString &pattern, const QString &replacement)
{
    const qsizetype m = pattern.size();
    QString kept;
    std::vector<qsizetype> origin; // where each character of kept stands in text
    std::vector<bool> starts(size_t(text.size()), false);
    for (qsizetype i = 0; i < text.size(); ++i) {
        kept += text.at(i);
        origin.push_back(i);
        if (kept.size() >= m && QStringView(kept).right(m) == pattern) {
            starts[size_t(origin[origin.size() - size_t(m)])] = true;
            kept.chop(m);
            origin.resize(origin.size() - size_t(m));
        }
    }
    QString out;
    size_t next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (starts[size_t(i)])
            out += replacement;
        if (next < origin.size() && origin[next] == i) {
            out += text.at(i);
            ++next;
        }
    }
    return out;
}
} // namespace

QString ReplaceStrings(const QString &text, const QStringList &patterns, const QStringList &replacements)
{
    QString result = text;
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        if (!patterns.at(i).isEmpty())
            result = ReplaceOccurrences(result, patterns.at(i),
                                        i < replacements.size() ? replacements.at(i) : QString());
    }
    TraceArgs({{"text", text}, {"Result", result}});
    return result;
}

QString PadString(const QString &isText, const QString &isStr, int iiLen, bool ibRL, bool ibCutOff)
{
    const int len = std::max(iiLen, 0);
    QString result = isText;
    while (result.size() < len && !isStr.isEmpty())
        result = ibRL ? result + isStr : isStr + result;
    if (ibCutOff && result.size() > len)
        result = ibRL ? result.left(len) : result.right(len);
    TraceArgs({{"isText", isText}, {"isStr", isStr}, {"iiLen", QString::number(iiLen)}, {"Result", result}});
    return result;
}

QString JoinLines(const QStringList *strings)
{
    if (!strings)
        return {};
    QString result;
    for (const QString &line : *strings)
        result += line + kCrLf;
    return result;
}

QString LeftPadChar(const QString &text, int width, QChar ch)
{
    return text.size() >= width ? text : text.rightJustified(width, ch);
}

int CompareVersions(const QString &version1, const QString &version2)
{
    auto parts = [](const QString &version) {
        QStringList split;
        for (const QString &dotted : version.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            split << dotted.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        while (split.size() < 3)
            split << QStringLiteral("0"); // a missing part counts as 0
        return split;
    };
    const QStringList a = parts(version1);
    const QStringList b = parts(version2);
    for (int i = 0; i < 3; ++i) {
        const int x = plat::strToIntDef(a.at(i), 0);
        const int y = plat::strToIntDef(b.at(i), 0);
        if (x != y)
            return x > y ? i + 1 : -(i + 1);
    }
    return 0;
}
