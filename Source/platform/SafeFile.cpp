/*
 * Writes files through POSIX calls in two ways. writeFileSafely replaces a whole file by filling a
 * temporary one beside it and renaming that over the target, and throws on failure. appendToFile
 * adds to the end of a file and reports failure by its result.
 */
#include "SafeFile.h"

#include "Exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {
[[noreturn]] void fail(const QString &path, const char *what, int err)
{
    throw Exception(QStringLiteral("無法寫入檔案 %1 (%2: %3)")
                        .arg(QDir::toNativeSeparators(path), QString::fromLatin1(what),
                             QString::fromLocal8Bit(std::strerror(err))));
}

// Closes the descriptor on every way out, including exceptions, unless release has handed it over.
class FdGuard
{
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};
} // namespace

void writeFileSafely(const QString &path, const QByteArray &data)
{
    const QFileInfo target(path);
    const QString dir = target.absolutePath();
    const QByteArray dirBytes = QFile::encodeName(dir);
    // Lies in the target's own folder, because rename cannot cross file systems.
    QByteArray tmpl = QFile::encodeName(dir + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        fail(path, "create", errno);
    FdGuard guard(fd);
    // Copied only now, since mkostemp has replaced the X characters with the real name.
    const QByteArray tmpPath = tmpl;
    auto cleanupAndFail = [&](const char *what, int err) {
        ::unlink(tmpPath.constData());
        fail(path, what, err);
    };
    struct stat old{};
    const bool existed = ::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &old) == 0;
    // An existing file's permission bits carry over; a new file is open to its owner only.
    if (::fchmod(fd, existed ? (old.st_mode & 07777) : 0600) != 0)
        cleanupAndFail("chmod", errno);
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            cleanupAndFail("write", errno);
        }
        // write may take only part of the data, so the loop goes on from there.
        p += n;
        left -= n;
    }
    // The data must reach the disk before the rename, or a crash could leave the new name with
    // incomplete content.
    if (::fsync(fd) != 0)
        cleanupAndFail("fsync", errno);
    // Released first, so the guard does not close the same number again if close fails.
    if (::close(guard.release()) != 0)
        cleanupAndFail("close", errno);
    if (::rename(tmpPath.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        cleanupAndFail("rename", errno);
    // Syncing the folder makes the rename itself durable. A failure from here on throws although
    // the new content is already in place.
    const int dfd = ::open(dirBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        fail(path, "open folder", errno);
    FdGuard dirGuard(dfd);
    // EINVAL means the file system cannot sync a folder, which is tolerated.
    if (::fsync(dfd) != 0 && errno != EINVAL)
        fail(path, "fsync folder", errno);
}
// Creates the file if needed, even for empty data. After false, part of the data may already have
// been appended.
bool appendToFile(const QString &path, const QByteArray &data)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    bool ok = true;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    // close comes first in the expression, so it runs even after a failed write.
    return ::close(fd) == 0 && ok;
}
} // namespace plat
