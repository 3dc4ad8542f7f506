/*
 * Hands trace texts to a viewer process over a Unix stream socket, opening a new connection for
 * each query or message. traceViewer() returns the installed channel or else the built-in
 * SocketChannel, which turns the class name, or the window name when that is empty, into a socket
 * path. Its send() writes one length-prefixed message and then waits for the viewer's answer byte.
 */
#include "TraceViewer.h"

#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {
namespace {
std::atomic<TraceViewerChannel *> g_channel{nullptr};

// Replacing "/" keeps the name a single path component, and the cut to 64 characters helps the
// path fit into a socket address. "My App/1" becomes "My_App_1"; an empty name becomes "viewer".
QString sanitized(const QString &name)
{
    QString out;
    for (QChar c : name.left(64)) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                        c == QLatin1Char('_') || c == QLatin1Char('-');
        out += ok ? c : QLatin1Char('_');
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out = QStringLiteral("viewer");
    return out;
}

// Owns one descriptor and closes it on destruction, so copying is disabled to prevent a double
// close.
class Socket
{
public:
    Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    bool connectTo(const QString &path)
    {
        if (m_fd < 0)
            return false;
        const QByteArray encoded = QFile::encodeName(path);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // A path as long as sun_path is refused too, since the terminating zero left by the zeroed
        // addr needs one byte.
        if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(addr.sun_path))
            return false;
        std::memcpy(addr.sun_path, encoded.constData(), size_t(encoded.size()));
        // Set before connecting because on Linux the send timeout also bounds connect(). A viewer
        // that never answers thus holds up a single blocking call for about two seconds, not
        // forever.
        timeval timeout{2, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return ::connect(m_fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    }

    bool writeAll(const QByteArray &data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            // send() may accept only part of the data, so done moves on by what was taken.
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
            // would end the process.
            const ssize_t n = ::send(m_fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Returns 0 to 255, or -1 on a closed connection, timeout or error; send() therefore treats a
    // zero answer and no answer alike as false.
    int readByte()
    {
        unsigned char b = 0;
        for (;;) {
            const ssize_t n = ::recv(m_fd, &b, 1, 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n == 1 ? int(b) : -1;
        }
    }

private:
    int m_fd;
};

QString socketFor(const QString &className, const QString &windowName)
{
    return traceViewerSocketPath(className.isEmpty() ? windowName : className);
}

class SocketChannel final : public TraceViewerChannel
{
public:
    bool viewerPresent(const QString &className, const QString &windowName) override
    {
        if (className.isEmpty() && windowName.isEmpty())
            return false;
        Socket s;
        // Connecting is the whole test: the socket closes on return, so the viewer sees a
        // connection that carries no message.
        return s.connectTo(socketFor(className, windowName));
    }

    bool send(const QString &text, const QString &className, const QString &windowName) override
    {
        if (className.isEmpty() && windowName.isEmpty())
            return false;
        Socket s;
        if (!s.connectTo(socketFor(className, windowName)))
            return false;
        QByteArray payload(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        payload.append('\0').append('\0');
        // The length counts the terminating zero but not its own four bytes: "Hi" gives a payload
        // of 6 bytes and a message of 10, starting 06 00 00 00.
        const quint32 len = quint32(payload.size());
        QByteArray message;
        for (int i = 0; i < 4; ++i)
            message.append(char((len >> (8 * i)) & 0xFF));
        message += payload;
        return s.writeAll(message) && s.readByte() > 0;
    }
};

SocketChannel g_socket;
} // namespace

TraceViewerChannel &traceViewer()
{
    TraceViewerChannel *c = g_channel.load();
    return c ? *c : g_socket;
}

void setTraceViewer(TraceViewerChannel *channel)
{
    g_channel = channel;
}

QString traceViewerSocketPath(const QString &name)
{
    // The runtime folder belongs to the user alone, so no one else can pose as the viewer.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QStringLiteral("/run/user/%1").arg(::getuid());
    return dir + QStringLiteral("/k01-trace-") + sanitized(name) + QStringLiteral(".sock");
}
} // namespace plat
