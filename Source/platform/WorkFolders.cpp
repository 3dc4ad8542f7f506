/*
 * Walks folders through open descriptors to make them owner-only or to remove matching files, and
 * holds the flock by which one instance knows of another. The walking functions open the top
 * folder by its path; below it each entry is reached relative to its parent's descriptor, so
 * renaming a folder during the walk does not lead it elsewhere. An entry that cannot be read or
 * changed is passed over and the walk goes on. The lock has an order of calls: construct RunLock,
 * remove leftovers only if alone() is true, then call share().
 */
#include "WorkFolders.h"

#include "AppPaths.h"
#include "DebugOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// Deeper folders are left as they are: every level holds one open descriptor.
constexpr int kMaxDepth = 32;

// O_NOFOLLOW makes the open fail if the name has become a link since the caller's fstatat, and
// O_DIRECTORY if it is no longer a folder; callers skip the entry on the negative result.
int openSubFolder(int parentFd, const QByteArray &name)
{
    return ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void tighten(int dirFd, int depth, bool recursive)
{
    struct stat st;
    // The folder is closed to others before its entries are touched, because the fchmodat below
    // would follow a link. The mask includes the special bits, so 02700 is reset as well as 0755.
    if (::fstat(dirFd, &st) == 0 && (st.st_mode & 07777) != 0700)
        ::fchmod(dirFd, 0700);
    for (const QByteArray &name : folderEntryNames(dirFd)) {
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600) {
            // The folder is owner-only already: nobody else can put a link in its place.
            ::fchmodat(dirFd, name.constData(), 0600, 0);
        } else if (S_ISDIR(st.st_mode) && recursive && depth < kMaxDepth) {
            // The top folder has depth 0, so folders at depth 32 are still tightened themselves
            // but not entered further.
            const FdGuard sub(openSubFolder(dirFd, name));
            if (sub.get() >= 0)
                tighten(sub.get(), depth + 1, recursive);
        }
    }
}

// Hands the predicate the bare entry name, not a path, and counts only successful removals.
// Sub-folders are searched but stay, even when they end up empty.
int removeMatching(int dirFd, const std::function<bool(const QString &)> &matches, bool recursive, int depth)
{
    int removed = 0;
    // The names are collected before the first unlinkat, so removing entries cannot disturb the
    // reading of the folder.
    for (const QByteArray &name : folderEntryNames(dirFd)) {
        struct stat st;
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (!recursive || depth >= kMaxDepth)
                continue;
            const FdGuard sub(openSubFolder(dirFd, name));
            if (sub.get() >= 0)
                removed += removeMatching(sub.get(), matches, recursive, depth + 1);
        } else if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && matches(QFile::decodeName(name)) &&
                   ::unlinkat(dirFd, name.constData(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

FdGuard::~FdGuard()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::vector<QByteArray> folderEntryNames(int dirFd)
{
    std::vector<QByteArray> names;
    // closedir closes the descriptor it was given, so a copy is read and dirFd stays usable for
    // the caller. Both share one read position: a second listing of the same descriptor would
    // start where this one ended.
    const int copy = ::dup(dirFd);
    DIR *dir = copy < 0 ? nullptr : ::fdopendir(copy); // owns the copy from here on
    if (!dir) {
        // A failed fdopendir does not take the copy over, so it is closed here.
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool isHomeOrAbove(const QString &folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Empty when the folder does not exist; the isEmpty tests below then leave this spelling out.
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString canonicalHome = QFileInfo(home).canonicalFilePath();
    for (const QString &path : {clean, canonical}) {
        // Tested apart, since appending "/" to the root gives "//", which no home folder starts
        // with.
        if (path == QLatin1String("/"))
            return true;
        for (const QString &h : {home, canonicalHome}) {
            // The added "/" compares whole folder names: for home "/home/user", "/home" matches
            // but "/home/us" does not.
            if (!path.isEmpty() && !h.isEmpty() && (h == path || h.startsWith(path + QLatin1Char('/'))))
                return true;
        }
    }
    return false;
}

RunLock::RunLock(const QString &folder)
{
    const QString path = joinPath(folder, fileName());
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        debugOutput(QStringLiteral("RunLock: cannot open ") + path);
        return; // not known to be alone: nothing is removed
    }
    // With LOCK_NB a lock held elsewhere, shared or exclusive, fails at once. The descriptor stays
    // open, so share() can still wait for its turn.
    m_alone = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

RunLock::~RunLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // drops the lock
}

// alone() keeps its answer from the constructor, so leftovers must be gone before this call lets
// other instances in.
void RunLock::share()
{
    if (m_fd < 0)
        return;
    // Waits while another instance that starts at this moment removes its leftovers.
    while (::flock(m_fd, LOCK_SH) != 0) {
        if (errno != EINTR) {
            debugOutput(QStringLiteral("RunLock: cannot share the lock"));
            return;
        }
    }
}

QString RunLock::fileName()
{
    return QStringLiteral(".ZelVerify.lock");
}

bool makePrivateFolders(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        // For "/a/b" this tries "/a", then "/a/b". Folders already there give EEXIST and keep
        // their mode.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also the answer when the last name belongs to a plain file, hence this test.
    return QFileInfo(clean).isDir();
}

void makeTreeOwnerOnly(const QString &folder, bool recursive)
{
    if (folder.isEmpty() || isHomeOrAbove(folder)) {
        debugOutput(QStringLiteral("makeTreeOwnerOnly: refused ") + folder);
        return;
    }
    // Without O_NOFOLLOW the top folder itself may be a link; the levels below refuse links.
    const FdGuard top(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.get() >= 0)
        tighten(top.get(), 0, recursive);
}

int removeFilesMatching(const QString &folder, const std::function<bool(const QString &)> &matches,
                        bool recursive)
{
    // Calling an empty std::function would throw, so a missing predicate removes nothing.
    if (folder.isEmpty() || !matches)
        return 0;
    const FdGuard top(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return top.get() < 0 ? 0 : removeMatching(top.get(), matches, recursive, 0);
}

QString userTempFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString own = cache + QStringLiteral("/ZelVerify");
    const QString folder = own + QStringLiteral("/Temp");
    if (!makePrivateFolders(folder))
        return {};
    // makePrivateFolders leaves the mode of existing folders alone, so both are set here; the
    // cache folder above them is not changed.
    for (const QString &path : {own, folder})
        ::chmod(QFile::encodeName(path).constData(), 0700);
    return folder + QLatin1Char('/');
}

} // namespace plat
