/*
 * Opens a path for reading only if it is a regular file, looking twice: stat on the name, then
 * fstat on the descriptor that open returned. The second look decides, because the name may lead
 * elsewhere by then. Until QFile has taken the descriptor over, each failing step closes it
 * itself.
 */
#include "InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

FileKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

FileKind failedWith(int error, QString *errorText)
{
    if (errorText)
        *errorText = QString::fromLocal8Bit(std::strerror(error));
    return error == ENOENT || error == ENOTDIR ? FileKind::Missing : FileKind::Unavailable;
}

} // namespace

FileKind openRegularFile(QFile &file, const QString &path, QString *errorText)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    // An empty name is reported as ENOENT, because stat has not run and errno would hold an
    // unrelated value.
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return failedWith(name.isEmpty() ? ENOENT : errno, errorText);
    if (!S_ISREG(st.st_mode))
        return kindOfMode(st.st_mode); // never opened: opening a device can block or act
    // O_NONBLOCK keeps open from waiting for a writer when a FIFO has taken the file's place.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failedWith(errno, errorText);
    if (::fstat(fd, &st) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return failedWith(error, errorText);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return kindOfMode(st.st_mode);
    }
    // Only O_NONBLOCK is taken off; the other status flags stay.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return failedWith(error, errorText);
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (errorText)
            *errorText = file.errorString();
        return FileKind::Unavailable;
    }
    return FileKind::Regular;
}

} // namespace plat
