#pragma once

#include <QFile>
#include <QString>

namespace plat {

// What a path names, links followed.
enum class FileKind
{
    Regular,
    Missing,     // no such file (or a dangling link)
    Unavailable, // cannot be looked at or opened (permissions, I/O)
    Directory,
    Fifo,
    Device,
    Socket,
    Other,
};

// Opens a file for reading only when it is a regular file, also behind links, without ever
// blocking on a FIFO or a device: the path is looked at first, then opened non-blocking and
// judged again by the descriptor it gave, so that a file swapped for a FIFO in between is
// refused too. On success file is open for ordinary (blocking) reads and the result is
// Regular; otherwise file stays closed and errorText, when given, receives the system's
// reason for Missing and Unavailable.
FileKind openRegularFile(QFile &file, const QString &path, QString *errorText = nullptr);

} // namespace plat
