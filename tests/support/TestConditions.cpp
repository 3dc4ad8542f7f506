/*
 * Decides whether a test can and must run on this machine, and runs permission checks without
 * root's powers. As root, the constructor gives the temporary folder to uid 65534 and probes it
 * from a forked child; run() later forks in the same way and gets the body's bytes back through a
 * pipe. As any other user there is no fork, and the body is called directly. A reason recorded by
 * the constructor makes every later run() fail the test.
 */
#include "TestConditions.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kCannotDrop = 3;
constexpr int kCannotReach = 4;
constexpr int kBodyThrew = 5;

bool isRoot()
{
    return ::geteuid() == 0;
}

// The order matters: once setuid has given up root, the groups could no longer be changed.
bool dropToNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
           ::geteuid() == kNobody && ::setuid(0) != 0; // the way back must be closed
}

void writeAll(int fd, const QByteArray &data)
{
    // A pipe may take only part of the data, so the rest is sent in further rounds.
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray readAll(int fd)
{
    QByteArray out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return out;
        out.append(buffer, n);
    }
}

// Look at error first: after a failed pipe or fork, status is still 0 and would read as success.
struct ChildResult
{
    int status = 0;
    QByteArray output;
    std::string error; // fork or pipe failure
};

// Runs body in a child process that first drops to nobody; the child's exit code is the
// body's, its output what the body wrote to the descriptor it is given.
ChildResult runAsNobody(const std::function<int(int)> &body)
{
    ChildResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        // The message is built before the closes, which could change errno.
        result.error = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Stays the exit code when the drop fails, so body never runs with root's rights.
        int code = kCannotDrop;
        if (dropToNobody()) {
            // An exception must not unwind into the child's copy of the test runner, which would
            // go on running tests there.
            try {
                code = body(fds[1]);
            } catch (...) {
                code = kBodyThrew;
            }
        }
        ::_exit(code); // no destructors, no leak check, no flushing of the parent's buffers
    }
    ::close(fds[1]);
    // Reading comes before waiting: a child with more output than the pipe holds would block, and
    // never exit, if nobody read. The parent's write end must be closed by now, or the end of the
    // data would never come.
    result.output = readAll(fds[0]);
    ::close(fds[0]);
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status));
    switch (WEXITSTATUS(status)) {
    case kCannotDrop:
        return "could not drop to uid 65534";
    case kBodyThrew:
        return "threw an exception";
    default:
        return "ended with exit code " + std::to_string(WEXITSTATUS(status));
    }
}

} // namespace

bool InCi()
{
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "0" && ci != "false";
}

OrdinaryUser::OrdinaryUser()
{
    if (!m_dir.isValid()) {
        m_reason = "no temporary folder: " + m_dir.errorString().toStdString();
        return;
    }
    if (!isRoot())
        return;
    const QByteArray path = QFile::encodeName(m_dir.path());
    if (::chown(path.constData(), kNobody, kNobody) != 0) {
        m_reason = "cannot give " + path.toStdString() + " to uid 65534: " + std::strerror(errno);
        return;
    }
    // The folder may belong to uid 65534 and still be out of reach, when a folder above it denies
    // passage; only a try as that user shows it.
    const ChildResult probe = runAsNobody(
        [&](int) { return ::access(path.constData(), R_OK | W_OK | X_OK) == 0 ? 0 : kCannotReach; });
    if (!probe.error.empty())
        m_reason = probe.error;
    else if (WIFEXITED(probe.status) && WEXITSTATUS(probe.status) == kCannotReach)
        m_reason = "uid 65534 cannot reach " + path.toStdString() + " (set TMPDIR to a folder it can reach)";
    else if (!WIFEXITED(probe.status) || WEXITSTATUS(probe.status) != 0)
        m_reason = "the child process that drops to uid 65534 " + describe(probe.status);
}

std::optional<QByteArray> OrdinaryUser::run(const std::function<QByteArray()> &body) const
{
    if (!m_reason.empty()) {
        ADD_FAILURE() << "the ordinary user cannot run here: " << m_reason;
        return std::nullopt;
    }
    if (!isRoot())
        return body();
    // In the child, body works on a copy of the test's memory: changes to captured variables are
    // lost, and only the returned bytes come back.
    const ChildResult child = runAsNobody([&](int out) {
        writeAll(out, body());
        return 0;
    });
    if (!child.error.empty()) {
        ADD_FAILURE() << child.error;
        return std::nullopt;
    }
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
        ADD_FAILURE() << "the child running as uid 65534 " << describe(child.status);
        return std::nullopt;
    }
    return child.output;
}
