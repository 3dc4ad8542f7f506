#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the test binary when a step outlives its deadline: a step that regresses into blocking
// for ever (on a FIFO, on /dev/zero) then fails the run instead of hanging it.
class Deadline
{
public:
    Deadline(std::chrono::milliseconds limit, const char *step);
    ~Deadline();
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_watch; // last: it uses the members above
};

// Paths that a reader must refuse without reading them; each returns false when it could not
// be made.
bool makeFifo(const QString &path);   // a FIFO that nobody writes
bool makeSocket(const QString &path); // a bound Unix socket, closed again
bool makeSparseFile(const QString &path, qint64 size, const QByteArray &head = {});
