#include "TAXVar.h"

#include "AppPaths.h"
#include "Clock.h"
#include "EngineModes.h"
#include "Exceptions.h"
#include "InputFile.h"
#include "Presenter.h"
#include "SafeFile.h"
#include "Settings.h"
#include "TAXCardSecurityClientLib.h"
#include "TextCompat.h"
#include "WorkFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString TaxYear = QStringLiteral("114");
QString VerifyType;
QString FilingPeriodEnd;
nlohmann::ordered_json *JsonDefs = nullptr;
nlohmann::ordered_json *JsonDefsRoot = nullptr;
QString CachedCardPin;

QString SystemID;
QString SystemTitle;
QString TaxVersion;
QString TaxVerDate;
bool DebugFlag = false;
int TraceLevel = 0;
QString ExeDir;
QString LogDir;
QString TempDir;
QString ViewerClass;
QString ViewerPath;
QString HelpPageUrl;
TMessagesManager *MessageCatalog = nullptr;

namespace {
const QString kInfoCaption = QStringLiteral("系統提示訊息");
const QString kErrorCaption = QStringLiteral("系統異常例外");
const QString kLogName = QStringLiteral("ActionZV.Log");
const QString kZelKey = QStringLiteral("Software\\Krov\\Zel");
constexpr int kLogLinesKept = 1000;
constexpr qsizetype kChunk = 1 << 20;
// The owner check reads the first line of a K01 file and no more than this of it.
constexpr qsizetype kOwnerHeadLimit = qsizetype(1) << 20;
// The bytes the check of a file in the ANSI code page looks at.
constexpr qsizetype kAnsiHeadBytes = 376;
constexpr qint64 kDefaultMaxK01FileBytes = qint64(1) << 30;

std::function<void(int)> g_endHandler;
bool g_ending = false;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

plat::MsgButton box(const QString &caption, const QString &text, unsigned buttons, plat::MsgIcon icon,
                    plat::MsgButton defaultButton)
{
    plat::MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.buttons = buttons;
    request.icon = icon;
    request.defaultButton = defaultButton;
    return plat::presenter().messageBox(request);
}

// Creates the missing folders of the path, owner-only; false when the folder is not there after.
bool makeFolders(const QString &folder)
{
    return plat::makePrivateFolders(folder);
}

// The lines of a byte text: CR LF, CR and LF end a line; a final line break adds no line.
QList<QByteArray> splitByteLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && data.at(end) != '\r' && data.at(end) != '\n')
            ++end;
        lines << data.mid(start, end - start);
        if (end < n && data.at(end) == '\r' && end + 1 < n && data.at(end + 1) == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// How many leading bytes of data end on a whole UTF-8 sequence; the rest waits for more.
qsizetype completeUtf8Prefix(const QByteArray &data)
{
    const qsizetype n = data.size();
    qsizetype i = n - 1;
    int continuation = 0;
    while (i >= 0 && continuation < 3 && (uchar(data.at(i)) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i < 0)
        return n;
    const uchar lead = uchar(data.at(i));
    const int needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return needed > 1 && continuation + 1 < needed ? i : n;
}

[[noreturn]] void raiseOpenError(const QString &fileName, const QFile &file)
{
    throw EStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
}

// Reads the whole file in chunks and checks that it is valid UTF-8 (after a byte-order mark).
// Raises when the file cannot be opened.
bool isUtf8File(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        raiseOpenError(fileName, file);
    QByteArray pending;
    bool first = true;
    for (;;) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            throw EStreamError(QStringLiteral("Stream read error: %1").arg(file.errorString()));
        pending += chunk;
        const bool atEnd = chunk.isEmpty();
        if (first && (pending.size() >= 3 || atEnd)) {
            if (pending.startsWith("\xEF\xBB\xBF"))
                pending.remove(0, 3);
            first = false;
        }
        if (first)
            continue;
        const qsizetype usable = atEnd ? pending.size() : completeUtf8Prefix(pending);
        if (!plat::isValidUtf8(pending.left(usable)))
            return false;
        pending.remove(0, usable);
        if (atEnd)
            return true;
    }
}

QString fileKindText(plat::FileKind kind)
{
    switch (kind) {
    case plat::FileKind::Directory:
        return QStringLiteral("資料夾");
    case plat::FileKind::Fifo:
        return QStringLiteral("具名管道");
    case plat::FileKind::Device:
        return QStringLiteral("裝置");
    case plat::FileKind::Socket:
        return QStringLiteral("通訊端");
    default:
        return QStringLiteral("特殊檔案");
    }
}

// The start of a K01 file: its first line, and at least the bytes the ANSI check reads,
// but never more than kOwnerHeadLimit; complete tells whether the head ends with the file.
// A FIFO or a device is refused without being read; a file that cannot be opened raises.
QByteArray readK01Head(const QString &fileName, bool &complete)
{
    QFile file;
    QString why;
    const plat::FileKind kind = plat::openRegularFile(file, fileName, &why);
    if (kind != plat::FileKind::Regular) {
        if (why.isEmpty())
            why = fileKindText(kind);
        throw EStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, why));
    }
    QByteArray head;
    for (;;) {
        const QByteArray chunk = file.read(qMin<qsizetype>(4096, kOwnerHeadLimit - head.size()));
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            throw EStreamError(QStringLiteral("Stream read error: %1").arg(file.errorString()));
        const qsizetype scanned = head.size();
        head += chunk;
        if (chunk.isEmpty() || head.size() >= kOwnerHeadLimit)
            break;
        const bool lineEnds = head.indexOf('\n', scanned) >= 0 || head.indexOf('\r', scanned) >= 0;
        if (lineEnds && head.size() >= kAnsiHeadBytes)
            break;
    }
    complete = file.atEnd();
    return head;
}

bool ownerOfAnsiHead(const QByteArray &head, const QString &ban)
{
    if (head.size() < 15)
        return false;
    const QString number = plat::fromAnsi(head.mid(0, 8));
    const QString card = plat::fromAnsi(head.mid(8, 3));
    const QString sequence = plat::fromAnsi(head.mid(11, 4));
    return plat::isAllDigits(number) && number == ban && plat::isAllDigits(card) &&
           plat::isAllDigits(sequence);
}

class EncodingModeGuard
{
public:
    EncodingModeGuard() : m_saved(StructEncodingMode) {}
    ~EncodingModeGuard() { StructEncodingMode = m_saved; }
    EncodingModeGuard(const EncodingModeGuard &) = delete;
    EncodingModeGuard &operator=(const EncodingModeGuard &) = delete;

private:
    int m_saved;
};
} // namespace

// ---- Start and end of the run

void TAXVarInitialization()
{
    TrimActionLog();
    WriteActionLog(QStringLiteral("系統啟動."));
    TaxYear = QStringLiteral("114");
}

void TAXVarFinalization()
{
    WriteActionLog(QStringLiteral("系統結束."));
}

void SetProgramEndHandler(std::function<void(int)> handler)
{
    g_endHandler = std::move(handler);
}

void EndProgram(int exitCode)
{
    if (!g_ending && g_endHandler) {
        g_ending = true;
        auto reset = qScopeGuard([] { g_ending = false; });
        g_endHandler(exitCode);
    }
    std::exit(exitCode);
}

// ---- Message boxes

void ShowInfoMsg(const QString &text)
{
    box(kInfoCaption, text, plat::Ok, plat::MsgIcon::Information, plat::Ok);
}

void ShowErrorMsg(const QString &text)
{
    box(kErrorCaption, text, plat::Ok, plat::MsgIcon::Error, plat::Ok);
}

bool AskOkCancel(const QString &text)
{
    return box(kInfoCaption, text, plat::Ok | plat::Cancel, plat::MsgIcon::Question, plat::Ok) == plat::Ok;
}

bool AskYesNo(const QString &text)
{
    return box(kInfoCaption, text, plat::Yes | plat::No, plat::MsgIcon::Question, plat::Yes) == plat::Yes;
}

void RaiseError(const QString &text)
{
    throw Exception(text);
}

// ---- Action log

QString ActionLogPath()
{
    return plat::joinPath(plat::programParentDir(), kLogName);
}

void WriteActionLog(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    }
    const QString path = ActionLogPath();
    if (QFileInfo::exists(path)) {
        // The message matters most here: without it the program would vanish unexplained.
        int code = 0;
        try {
            code = CheckFileAccess(kLogName, path, g_ending);
        } catch (const Exception &) {
            code = ProbeFile(path);
        }
        if (code != 0)
            EndProgram(1);
    } else {
        const QString folder = AddTrailingBackslash(plat::programParentDir());
        const int code = ProbeFolder(folder);
        if (code < -1) {
            try {
                ShowFolderError(folder, kLogName, code);
            } catch (const Exception &) {
            }
            EndProgram(1);
        }
    }
    try {
        const QString line =
            plat::formatDateTime(QStringLiteral("yyyy/mm/dd-hh:nn:ss "), plat::clock().now()) +
            plat::programFileName() + QLatin1Char(' ') + clean + QStringLiteral("\r\n");
        plat::appendToFile(path, plat::toAnsi(line));
    } catch (...) {
        // A line that cannot be written is lost; the program goes on.
    }
}

void TrimActionLog()
{
    const QString path = ActionLogPath();
    if (!QFileInfo::exists(path))
        return;
    if (CheckFileAccess(kLogName, path, false) != 0)
        EndProgram(1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = splitByteLines(file.readAll());
    file.close();
    if (lines.size() <= kLogLinesKept)
        return;
    QByteArray kept;
    for (qsizetype i = lines.size() - kLogLinesKept; i < lines.size(); ++i)
        kept += lines.at(i) + "\r\n";
    try {
        plat::writeFileSafely(path, kept);
    } catch (const Exception &) {
        // The log stays long; nothing else depends on it.
    }
}

int ProbeFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return -3;
    if (info.isDir())
        return -2;
    const int readFd = ::open(encoded(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (readFd < 0)
        return -2;
    ::close(readFd);
    const int rwFd = ::open(encoded(fileName).constData(), O_RDWR | O_CLOEXEC);
    if (rwFd < 0)
        return -1;
    ::close(rwFd);
    return 0;
}

int CheckFileAccess(const QString &name, const QString &fileName, bool quiet)
{
    const int code = ProbeFile(fileName);
    if (quiet)
        return code;
    switch (code) {
    case -3:
        ShowErrorMsg(name + QStringLiteral(" 檔案不存在,本系統將中止!"));
        break;
    case -2:
        ShowErrorMsg(name + QStringLiteral(" 檔案存取失敗,本系統將中止!"));
        break;
    case -1:
        ShowErrorMsg(name + QStringLiteral(" 檔案唯讀,無完整存取權限,本系統將中止!"));
        break;
    default:
        break;
    }
    return code;
}

int ProbeFolder(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return -4;
    QString probe = AddTrailingBackslash(folder) +
                    plat::formatDateTime(QStringLiteral("YYYYMMDDhhmmss"), plat::clock().now());
    int fd = -1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString name = attempt == 0 ? probe : probe + QLatin1Char('_') + QString::number(attempt);
        fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            probe = name;
            break;
        }
    }
    int result = -3;
    if (fd >= 0) {
        ::close(fd);
        ::unlink(encoded(probe).constData());
        result = -1;
    }
    if (::mkdir(encoded(probe).constData(), 0700) == 0 && ::rmdir(encoded(probe).constData()) == 0)
        ++result;
    return result;
}

void ShowFolderError(const QString &folder, const QString &fileName, int code)
{
    QString reason;
    switch (code) {
    case -4:
        reason = QStringLiteral(" 資料夾不存在");
        break;
    case -3:
        reason = QStringLiteral(" 資料夾存取失敗");
        break;
    case -2:
        reason = QStringLiteral(" 資料夾以下僅可存取子資料夾");
        break;
    case -1:
        reason = QStringLiteral(" 資料夾內僅可以存取檔案,但無法存取子資料夾");
        break;
    default:
        break;
    }
    ShowErrorMsg(folder + reason + QStringLiteral("\r\n") + fileName + QStringLiteral("存取失敗"));
}

// ---- Folders and work files

QString AddTrailingBackslash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

void MakeDirTree(const QString &folder)
{
    if (!folder.isEmpty())
        makeFolders(folder);
}

QString NewTempFileName(const QString &prefix)
{
    const QString folder = plat::joinPath(plat::programDir(), QStringLiteral("Temp"));
    MakeDirTree(folder);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const qint64 number = qint64(plat::randomInt(100000)) + qint64(plat::clock().tickCount());
        const QString path = AddTrailingBackslash(folder) + prefix + QString::number(number);
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            break;
    }
    throw Exception(QStringLiteral("無法建立暫存檔:%1").arg(AddTrailingBackslash(folder) + prefix));
}

QString MakeTempFileName(const QString &prefix)
{
    return NewTempFileName(prefix);
}

bool ForceDeleteFile(const QString &fileName)
{
    struct stat st
    {
    };
    if (fileName.isEmpty() || ::lstat(encoded(fileName).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(encoded(fileName).constData()) == 0;
}

void ClearReadOnlyAttr(const QString &fileName)
{
    struct stat st
    {
    };
    if (::lstat(encoded(fileName).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if ((st.st_mode & S_IWUSR) == 0)
        ::chmod(encoded(fileName).constData(), (st.st_mode & 07777) | S_IWUSR);
}

QString GetSystemTempPath()
{
    // The user's own folder on disk, as the original platform's temporary folder is, never the
    // folder that every user shares; the program folder's Temp/ when there is no cache folder.
    QString folder = plat::userTempFolder();
    if (folder.isEmpty())
        folder = plat::joinPath(plat::programDir(), QStringLiteral("Temp"));
    return AddTrailingBackslash(folder).left(511);
}

QString TextAfterLastDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name.left(2);
    // At most p + 3 characters, p being the dot's position counted from 1.
    return name.mid(dot + 1, dot + 4);
}

QString GetUploadPath()
{
    const QString valueName = QStringLiteral("VUploadPath");
    QString folder = plat::registryValue(kZelKey, valueName).toString();
    if (folder.isEmpty()) {
        plat::setRegistryValue(kZelKey, valueName,
                               AddTrailingBackslash(plat::programParentDir()) + QStringLiteral("UpLoad/"));
        folder = plat::registryValue(kZelKey, valueName).toString();
    }
    if (!QFileInfo(folder).isDir() && !makeFolders(folder))
        throw Exception(plat::format(QStringLiteral("無法產生目錄:%s"), {folder}));
    return AddTrailingBackslash(folder);
}

// ---- K01 file checks

QString CheckK01InputFile(const QString &fileName)
{
    QFile file;
    const plat::FileKind kind = plat::openRegularFile(file, fileName);
    if (kind == plat::FileKind::Missing || kind == plat::FileKind::Unavailable)
        return {};
    if (kind != plat::FileKind::Regular)
        return QStringLiteral("所選的檔案「%1」是%2，不是一般檔案，無法讀取！")
            .arg(fileName, fileKindText(kind));
    const qint64 bound = MaxK01FileBytes();
    if (file.size() > bound)
        return QStringLiteral("所選的檔案「%1」大小為 %2 位元組，超過可讀取的上限 %3 位元組，無法讀取！")
            .arg(fileName, QString::number(file.size()), QString::number(bound));
    return {};
}

qint64 MaxK01FileBytes()
{
    bool ok = false;
    const qint64 value =
        plat::appSetting(QStringLiteral("K01MaxFileBytes"), kDefaultMaxK01FileBytes).toLongLong(&ok);
    return ok && value > 0 ? value : kDefaultMaxK01FileBytes;
}

bool CheckK01FileOwner(const QString &fileName, const QString &ban)
{
    EncodingModeGuard restore;
    // Only the head is read: whether the file is UTF-8 is judged on it, as the first line is.
    bool complete = false;
    const QByteArray head = readK01Head(fileName, complete);
    const qsizetype bom = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QByteArray body = head.mid(bom);
    if (!complete)
        body.truncate(completeUtf8Prefix(body)); // a character cut by the end of the head
    const bool utf8 = plat::isValidUtf8(body);
    StructEncodingMode = utf8 ? 1 : 2;
    if (!utf8 || ParsingMode == 0)
        return ownerOfAnsiHead(head, ban);
    const QString text = plat::decodeUtf8(body);
    qsizetype lineEnd = 0;
    while (lineEnd < text.size() && text.at(lineEnd) != QLatin1Char('\r') &&
           text.at(lineEnd) != QLatin1Char('\n'))
        ++lineEnd;
    const QStringView firstLine = QStringView(text).left(lineEnd);
    const QString number = firstLine.count(QLatin1Char('|')) >= 3
                               ? firstLine.left(firstLine.indexOf(QLatin1Char('|'))).toString()
                               : text.left(8);
    return plat::isAllDigits(number) && number == ban;
}

bool HasUtf8Signature(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || !file.read(3).startsWith("\xEF\xBB\xBF"))
        return false;
    file.close();
    try {
        return isUtf8File(fileName);
    } catch (const Exception &) {
        return false;
    }
}

int CutFileAtRecordType(const QString &fileName, const QString &recType, bool *found)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        raiseOpenError(fileName, file);
    const QByteArray bytes = file.readAll();
    file.close();
    // Line by line on the bytes: a file of hundreds of thousands of lines needs no copy of
    // itself as text. Every line must still be UTF-8, as before the cut.
    const QByteArray wanted = recType.toUtf8();
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        p += 3;
    QByteArray out;
    qsizetype lines = 0;
    qsizetype match = -1;
    while (p < end) {
        const char *q = p;
        while (q < end && *q != '\r' && *q != '\n')
            ++q;
        const QByteArray line = QByteArray::fromRawData(p, q - p);
        (void)plat::decodeUtf8Strict(line); // raises for a line that is not UTF-8
        if (match < 0) {
            const qsizetype bar = line.indexOf('|');
            QByteArrayView type;
            if (bar >= 0) {
                const qsizetype next = line.indexOf('|', bar + 1);
                type = QByteArrayView(line).sliced(bar + 1, (next < 0 ? line.size() : next) - bar - 1);
            }
            if (type == QByteArrayView(wanted))
                match = lines;
            out += line;
            out += "\r\n";
        }
        ++lines;
        if (q + 1 < end && *q == '\r' && q[1] == '\n')
            ++q;
        p = q + 1;
    }
    // Replaced in one step: the file is never left cut short or missing.
    plat::writeFileSafely(fileName, out);
    if (found)
        *found = match >= 0;
    return int(match < 0 ? lines : lines - match);
}

// ---- Login and upload support

bool IsStrongPassword(const QString &password)
{
    if (password.size() < 8 || password.size() > 12)
        return false;
    bool upper = false;
    bool lower = false;
    bool digit = false;
    bool special = false;
    for (QChar c : password) {
        const char16_t u = c.unicode();
        upper |= u >= 'A' && u <= 'Z';
        lower |= u >= 'a' && u <= 'z';
        digit |= u >= '0' && u <= '9';
        special |=
            u == '!' || u == '@' || u == '#' || u == '$' || u == '^' || u == '*' || u == '(' || u == ')';
    }
    return int(upper) + int(lower) + int(digit) + int(special) >= 3;
}

bool IsStrInList(const QString &text, const QStringList &list)
{
    return list.contains(text, Qt::CaseSensitive);
}

QString EscapeFormValue(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\r':
            out += QStringLiteral("%0D");
            break;
        case '\n':
            out += QStringLiteral("%0A");
            break;
        case '+':
            out += QStringLiteral("%2B");
            break;
        case '/':
            out += QStringLiteral("%2F");
            break;
        case '=':
            out += QStringLiteral("%3D");
            break;
        case '%':
            out += QStringLiteral("%25");
            break;
        case '&':
            out += QStringLiteral("%26");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

QString CheckBusinessCert()
{
    auto release = qScopeGuard([] { CertReleaseAll(); });
    CertCheckCard();
    const QString info = CertGetInfo();
    if (info.isEmpty())
        ShowErrorMsg(QStringLiteral("工商憑證驗證時,發生錯誤 : ") + CertLastErrorCode() +
                     CertLastErrorMessage(0));
    return info;
}
