/*
 * Makes files that a careless reader would hang or choke on, and a watchdog thread that aborts the
 * test run when a step takes too long.
 */
#include "HostileFiles.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Deadline::Deadline(std::chrono::milliseconds limit, const char *step)
    : m_watch([this, limit, step] {
          std::unique_lock lock(m_mutex);
          // The predicate covers a step that ends before the wait begins, and wake-ups without
          // cause.
          if (!m_ended.wait_for(lock, limit, [this] { return m_done; })) {
              std::fprintf(stderr, "%s did not end within %lld ms\n", step,
                           static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::abort();
          }
      })
{}

// The flag is set under the mutex so the watch cannot miss it. The join is needed because
// destroying a running std::thread ends the program.
Deadline::~Deadline()
{
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_ended.notify_all();
    m_watch.join();
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // A path as long as sun_path is refused too, which leaves room for the closing zero.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

bool makeSparseFile(const QString &path, qint64 size, const QByteArray &head)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(head) == head.size() && file.resize(size);
}
