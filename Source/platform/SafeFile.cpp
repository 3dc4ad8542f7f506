/*
 * Replaces a file by way of a temporary one in the same folder, so the target's path shows the old
 * content or the new, not a mixture. The constructor creates the temporary, reads and writes use
 * its descriptor at the device's position, and commit() flushes, closes and renames it. A failed
 * write is remembered and blocks a later commit, while discard() closes and unlinks what is left.
 * A test function behind a mutex can make a step fail.
 */
#include "SafeFile.h"

#include "Exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

const QString kTemporaryMark = QStringLiteral(".zvsave-");
// Room for the mark and the random part in a name of at most 255 bytes.
constexpr qsizetype kMaxEmbeddedNameBytes = 200;

std::mutex g_faultMutex;
SafeWriteFault g_fault;

// The error number the test seam wants for this step, 0 for none.
int injectedFault(SafeWriteStep step)
{
    // Copied under the lock but called after its release, so a fault function may itself call
    // setSafeWriteFault() without a deadlock.
    SafeWriteFault fault;
    {
        std::lock_guard lock(g_faultMutex);
        fault = g_fault;
    }
    return fault ? fault(step) : 0;
}

QString failureText(const QString &path, const char *what, int err)
{
    return QStringLiteral("無法寫入檔案 %1 (%2: %3)")
        .arg(QDir::toNativeSeparators(path), QString::fromLatin1(what),
             QString::fromLocal8Bit(std::strerror(err)));
}

// The target's name as the temporary carries it, cut so that the whole name stays short.
QString embeddedName(QString name)
{
    // The limit counts encoded bytes while the cut goes by UTF-16 unit, so the size is measured
    // again after each cut. With 200 bytes the temporary's name takes at most 1 + 200 + 8 + 6 =
    // 215.
    while (QFile::encodeName(name).size() > kMaxEmbeddedNameBytes) {
        name.chop(1);
        // Half of a surrogate pair cannot be encoded, so when the low half is cut the high half
        // goes too.
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

// Runs a system call of a step unless the seam makes it fail; the error number, 0 on success.
template <typename Call> int runStep(SafeWriteStep step, Call call)
{
    if (const int err = injectedFault(step))
        return err;
    return call() == 0 ? 0 : errno;
}

void flushFolder(const QString &target, const QByteArray &folder)
{
    // A rename changes the folder, so flushing the file alone would not make the new name last
    // through a power loss.
    int err = injectedFault(SafeWriteStep::FlushFolder);
    if (err == 0) {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            err = errno;
        } else {
            // Some file systems cannot flush a folder; the rename is then as durable as they allow.
            if (::fsync(fd) != 0 && errno != EINVAL)
                err = errno;
            ::close(fd);
        }
    }
    if (err != 0)
        throw Exception(failureText(target, "fsync folder", err));
}

} // namespace

SafeFileWriter::SafeFileWriter(const QString &target, Durability durability)
    : m_target(QFileInfo(target).absoluteFilePath()), m_durability(durability)
{
    const QFileInfo info(m_target);
    // In the target's folder because rename() cannot cross file systems. mkostemp overwrites the
    // six X in m_tmp, which then holds the real name.
    m_tmp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + embeddedName(info.fileName()) +
                              kTemporaryMark + QStringLiteral("XXXXXX"));
    if (const int err = injectedFault(SafeWriteStep::Create))
        throw Exception(failureText(m_target, "create", err));
    // mkostemp creates the file exclusively (O_EXCL) and owner-only.
    m_fd = ::mkostemp(m_tmp.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw Exception(failureText(m_target, "create", errno));
    struct stat old
    {
    };
    // Only a regular file hands on its permissions, and only the nine rwx bits: setuid, setgid and
    // sticky are dropped.
    const bool existed = ::stat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode);
    // fail() has to clean up here, since the destructor does not run when a constructor throws.
    if (::fchmod(m_fd, existed ? (old.st_mode & 0777) : 0600) != 0)
        fail("chmod", errno);
    // Unbuffered, so a write reaches writeData() at once and its error is in m_failure before
    // commit() looks there.
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

QString SafeFileWriter::temporaryName() const
{
    return QFile::decodeName(m_tmp);
}

void SafeFileWriter::discard() noexcept
{
    // May run repeatedly: descriptor and name are reset once dealt with, and after a commit m_tmp
    // is empty, so nothing is unlinked.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_committed && !m_tmp.isEmpty()) {
        ::unlink(m_tmp.constData());
        m_tmp.clear();
    }
    if (isOpen())
        QIODevice::close();
}

void SafeFileWriter::fail(const char *what, int err)
{
    discard();
    throw Exception(failureText(m_target, what, err));
}

qint64 SafeFileWriter::size() const
{
    struct stat st
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return qint64(st.st_size);
}

bool SafeFileWriter::resize(qint64 newSize)
{
    if (m_fd < 0 || ::ftruncate(m_fd, off_t(newSize)) != 0)
        return false;
    if (pos() > newSize)
        seek(newSize);
    return true;
}

qint64 SafeFileWriter::readData(char *data, qint64 maxSize)
{
    if (m_fd < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::pread(m_fd, data, size_t(maxSize), off_t(pos()));
        if (n >= 0)
            return qint64(n);
        if (errno != EINTR)
            return -1;
    }
}

qint64 SafeFileWriter::writeData(const char *data, qint64 maxSize)
{
    if (!m_failure.isEmpty() || m_fd < 0)
        return -1;
    int err = injectedFault(SafeWriteStep::Write);
    qint64 done = 0;
    while (err == 0 && done < maxSize) {
        // QIODevice moves pos() only after this returns, hence the added done: with 10 bytes at
        // position 100 and 4 written first, the next call writes 6 at 104. An interrupted call
        // repeats, and a result of 0 becomes EIO so the loop cannot spin.
        const ssize_t n = ::pwrite(m_fd, data + done, size_t(maxSize - done), off_t(pos() + done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            err = errno;
        else if (n == 0)
            err = EIO;
    }
    if (err != 0) {
        m_failure = failureText(m_target, "write", err);
        setErrorString(m_failure);
        return -1;
    }
    return done;
}

void SafeFileWriter::writeOrRaise(QByteArrayView data)
{
    if (write(data.data(), data.size()) == data.size())
        return;
    const QString failure = m_failure.isEmpty() ? failureText(m_target, "write", EIO) : m_failure;
    discard();
    throw Exception(failure);
}

void SafeFileWriter::commit()
{
    if (m_fd < 0 || m_committed)
        throw Exception(failureText(m_target, "commit", EBADF));
    if (!m_failure.isEmpty()) {
        const QString failure = m_failure;
        discard();
        throw Exception(failure);
    }
    if (m_durability == Durability::Durable) {
        // The data must be on disk before the rename is, or a crash could leave the target's name
        // on an incomplete file.
        if (const int err = runStep(SafeWriteStep::Flush, [this] { return ::fsync(m_fd); }))
            fail("fsync", err);
    }
    const int fd = m_fd;
    // Cleared first so that discard() does not close the same number again; another thread may
    // have been given it by then.
    m_fd = -1;
    // The descriptor is gone whatever close says.
    if (const int err = runStep(SafeWriteStep::Close, [fd] { return ::close(fd); }))
        fail("close", err);
    const QByteArray target = QFile::encodeName(m_target);
    if (const int err =
            runStep(SafeWriteStep::Rename, [&] { return ::rename(m_tmp.constData(), target.constData()); }))
        fail("rename", err);
    // Set before the folder is flushed: if that raises, the new file is already in place and no
    // temporary is left to remove.
    m_committed = true;
    m_tmp.clear();
    QIODevice::close();
    if (m_durability == Durability::Durable)
        flushFolder(m_target, QFile::encodeName(QFileInfo(m_target).absolutePath()));
}

void writeFileSafely(const QString &path, const QByteArray &data)
{
    SafeFileWriter out(path);
    out.writeOrRaise(data);
    out.commit();
}

bool appendToFile(const QString &path, const QByteArray &data)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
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
    // close comes first in the test so that it runs even after a failed write; its own error
    // counts as a failure too.
    return ::close(fd) == 0 && ok;
}

bool isSafeWriteTemporary(const QString &fileName)
{
    if (!fileName.startsWith(QLatin1Char('.')) || fileName.size() < kTemporaryMark.size() + 7)
        return false;
    // Counted from the end, because the target's name may hold the mark itself. In
    // ".a.zvsave-Ab12Cd", 16 characters long, the mark starts at 16 - 6 - 8 = 2.
    const qsizetype mark = fileName.size() - 6 - kTemporaryMark.size();
    if (QStringView(fileName).mid(mark, kTemporaryMark.size()) != kTemporaryMark)
        return false;
    for (qsizetype i = fileName.size() - 6; i < fileName.size(); ++i) {
        const char16_t c = fileName.at(i).unicode();
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

void setSafeWriteFault(SafeWriteFault fault)
{
    std::lock_guard lock(g_faultMutex);
    g_fault = std::move(fault);
}

} // namespace plat
