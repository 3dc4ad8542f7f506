// The records data module's file operations and its tax-office table.
#include "DmPageFiles.h"

#include "AESEncrypt.h"
#include "AppPaths.h"
#include "CSVParser.h"
#include "DataParsing.h"
#include "DebugOutput.h"
#include "DmPage.h"
#include "Encrypts.h"
#include "Exceptions.h"
#include "ProtectionSettings.h"
#include "SafeFile.h"
#include "Settings.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "WorkFolders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Six tries have five pauses between them, so with the standard one-second pause a stubborn file
// holds up the caller for about five seconds.
constexpr int DeleteAttempts = 6;
// Deeper folders stay: every level holds one open descriptor.
constexpr int MaxFolderDepth = 200;

// An entry that is already gone counts as removed, so a file deleted by someone else in the
// meantime costs no retries. With flags 0 the call does not remove folders.
bool UnlinkEntry(int dirFd, const QByteArray &name)
{
    return ::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT;
}

void PauseOneSecond()
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Both members must be filled, as the walk calls them without a test; DeleteFolderTreeWith puts
// the standard functions in for empty hooks.
struct TWalk
{
    std::function<bool(int, const QByteArray &)> removeFile;
    std::function<void()> pause;
};

void RemoveEntry(int dirFd, const QByteArray &name, const TWalk &walk, int depth);

// Opens a sub-folder without following a link, made readable, searchable and writable for
// its owner first when it is not.
int OpenFolder(int parentFd, const QByteArray &name, mode_t mode)
{
    // O_NOFOLLOW makes the open fail if the name has become a link since the caller looked at it.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parentFd, name.constData(), flags);
    // A folder without read permission cannot be opened for a change through its descriptor, so
    // its mode is changed by name and the open tried once more.
    if (fd < 0 && errno == EACCES && ::fchmodat(parentFd, name.constData(), (mode & 07777) | S_IRWXU, 0) == 0)
        fd = ::openat(parentFd, name.constData(), flags);
    if (fd < 0)
        return -1;
    // A folder can be readable and still lack write or search permission, which deleting its
    // entries needs: mode 0555 becomes 0755 here.
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    return fd;
}

void RemoveFolder(int parentFd, const QByteArray &name, mode_t mode, const TWalk &walk, int depth)
{
    {
        const plat::FdGuard fd(OpenFolder(parentFd, name, mode));
        if (fd.get() < 0)
            return;
        for (const QByteArray &entry : plat::folderEntryNames(fd.get()))
            RemoveEntry(fd.get(), entry, walk, depth + 1);
    }
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR); // fails while something is left
}

void RemoveFile(int dirFd, const QByteArray &name, const TWalk &walk)
{
    for (int attempt = 1; attempt <= DeleteAttempts; ++attempt) {
        if (walk.removeFile(dirFd, name))
            return;
        // No pause follows the last try, since nothing comes after it.
        if (attempt < DeleteAttempts)
            walk.pause();
    }
}

void RemoveEntry(int dirFd, const QByteArray &name, const TWalk &walk, int depth)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        // The starting folder has depth 0, so a folder 200 levels below it is not entered; it
        // stays, and the folders above it stay with it.
        if (depth < MaxFolderDepth)
            RemoveFolder(dirFd, name, st.st_mode, walk, depth);
        return;
    }
    RemoveFile(dirFd, name, walk); // a link goes as a link
}

QString TaxAddFileName()
{
    return plat::joinPath(plat::programDir(), QStringLiteral("TaxAdd.dat"));
}

} // namespace

bool IsRefusedFolderTree(const QString &Path)
{
    if (plat::trim(Path).isEmpty())
        return true;
    return plat::isHomeOrAbove(Path);
}

void DeleteFolderTreeWith(const QString &Path, const TFolderTreeHooks &Hooks)
{
    if (Path.isEmpty())
        return;
    if (IsRefusedFolderTree(Path)) {
        plat::debugOutput(QStringLiteral("DeleteFolderTree: refused %1").arg(Path));
        return;
    }
    const QString clean = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
    const QFileInfo info(clean);
    const TWalk walk{Hooks.RemoveFile ? Hooks.RemoveFile : UnlinkEntry,
                     Hooks.Pause ? Hooks.Pause : PauseOneSecond};
    const plat::FdGuard parent(
        ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return;
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat st;
    if (::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        RemoveFolder(parent.get(), name, st.st_mode, walk, 0);
    else if (S_ISLNK(st.st_mode))
        RemoveFile(parent.get(), name, walk); // the link, never what it points at
}

QString ModuleFilePassword()
{
    const QString def = QStringLiteral("tidewhistle");
    const QString value = plat::appSetting(QStringLiteral("ModuleFilePassword"), def).toString();
    // A setting that is present but empty is treated like one that is not set.
    return value.isEmpty() ? def : value;
}

// =============================================================================================
// TdmAllPages

void TdmAllPages::CreateEncrypt1()
{
    Encrypt1 = new TEncrypt(this);
    Encrypt1->SetName(QStringLiteral("Encrypt1"));
    Encrypt1->BeginLoading();
}

// Both components stay in loading state; the constructor ends it with all the others, so the field
// definitions below are complete by then.
void TdmAllPages::CreateTaxAddAndCBCEncrypt()
{
    mpTaxAdd = new TMemoryParsing(this);
    mpTaxAdd->SetName(QStringLiteral("mpTaxAdd"));
    mpTaxAdd->BeginLoading();
    mpTaxAdd->SetRecordFormatName(QStringLiteral("TaxAdd.Dat"));
    mpTaxAdd->SetWideCharFormat(true);
    mpTaxAdd->SetpureTxtFile(false);
    struct Def
    {
        const char *name;
        quint32 size;
        const char *label;
    };
    static const Def defs[] = {{"R_01", 3, "稽徵所代碼"},
                               {"R_02", 24, "各區稽徵所"},
                               {"R_03", 44, "各區稽徵所"},
                               {"R_04", 20, "各區稽徵所"},
                               {"R_05", 5, ""},
                               {"NL", 2, ""}};
    for (const Def &def : defs)
        mpTaxAdd->FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, QString::fromLatin1(def.name),
                                   def.size, QString::fromUtf8(def.label));

    CBCEncrypt = new TAESEncrypt(this);
    CBCEncrypt->SetName(QStringLiteral("CBCEncrypt"));
    CBCEncrypt->BeginLoading();
}

void TdmAllPages::Decrypt001(const QString &TargetFileName, const QString &SourceFileName,
                             const QString &Password)
{
    // Only the password goes to the ANSI code page; the file names stay as they are.
    CBCEncrypt->SetPW(plat::toAnsi(Password));
    // The cipher component outlives this call, so its password is cleared when the scope ends,
    // also when deciphering or saving raises.
    struct Forget
    {
        TAESEncrypt *cipher;
        ~Forget() { cipher->SetPW(QByteArray()); }
    } forget{CBCEncrypt};
    // Deciphering comes first; if it raises, SaveToFile is not reached.
    CBCEncrypt->DecryptByFile(SourceFileName);
    CBCEncrypt->SaveToFile(TargetFileName);
}

void TdmAllPages::Encrypt001(const QString &FileName)
{
    const QFileInfo target(FileName);
    const QString folder = TempDir.isEmpty() ? target.absolutePath() : TempDir;
    QTemporaryFile work(QDir(folder).filePath(QStringLiteral("pfffikia-XXXXXX.enc"))); // owner-only
    if (!work.open())
        throw EStreamError(QStringLiteral("無法建立暫存檔 %1: %2").arg(folder, work.errorString()));
    work.close();

    TEncrypt cipher;
    cipher.SetTax(TTaxType::JAF);
    cipher.SetPW(ModuleFilePassword());
    cipher.SetFileSource(FileName);
    cipher.SetFileDestination(work.fileName());
    cipher.Encrypt(); // raises before anything of FileName changes
    QFile enciphered(work.fileName());
    if (!enciphered.open(QIODevice::ReadOnly))
        throw EStreamError(QStringLiteral("無法讀取暫存檔: %1").arg(enciphered.errorString()));
    const QByteArray bytes = enciphered.readAll();
    if (bytes.isEmpty())
        return;
    // Replaced only when the enciphered file is whole on disk; the work file goes with `work`.
    plat::writeFileSafely(FileName, bytes);
}

void TdmAllPages::DeleteFolderTree(const QString &Path)
{
    DeleteFolderTreeWith(Path);
}

QString TdmAllPages::TrimRightChi(const QString &Text)
{
    qsizetype end = Text.size();
    // Code 32 and below covers tabs and control characters as well as the blank. "AB", a blank and
    // U+3000 shrink from 4 characters to 2; a text of blanks alone becomes empty.
    while (end > 0 && (Text[end - 1].unicode() <= 32 || Text[end - 1] == QChar(0x3000)))
        --end;
    return Text.left(end);
}

QString TdmAllPages::TrimLeftChi(const QString &Text)
{
    qsizetype start = 0;
    while (start < Text.size() && (Text[start].unicode() <= 32 || Text[start] == QChar(0x3000)))
        ++start;
    return Text.mid(start);
}

void TdmAllPages::LoadTaxAddTable()
{
    // The table is opened before the file is looked for, so it remains open when one of the errors
    // below is raised.
    if (!mpTaxAdd->Active())
        mpTaxAdd->Open();
    QFile file(TaxAddFileName());
    if (!file.exists())
        throw EStreamError(QStringLiteral("來源檔案不存在!!"));
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(QStringLiteral("無法開啟檔案 %1 (%2)").arg(file.fileName(), file.errorString()));
    // Deciphered in memory: no plain copy of the table is left in the program folder.
    QBuffer plain;
    plain.open(QIODevice::ReadWrite);
    TEncrypt cipher;
    cipher.SetTax(TTaxType::JAF);
    // Not the password Encrypt001 uses: changing the ModuleFilePassword setting does not affect
    // reading this table.
    cipher.SetPW(TProtectionSettings::ShippedFilePassword());
    cipher.DecryptByStream(file, plain);
    QByteArray bytes = plain.data();
    // A byte order mark left in place would become part of the first value of the first row.
    const QByteArray bom = EncodingPreamble(TTextEncoding::UTF8);
    if (bytes.startsWith(bom))
        bytes.remove(0, bom.size());
    mpTaxAdd->LoadFromNewCSVText(DecodeText(bytes, TTextEncoding::UTF8), QStringLiteral("TaxAdd.dat"), false,
                                 false, QStringLiteral(","));
}
