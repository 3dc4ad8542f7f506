/*
 * Checks the trace channel against a real Unix domain socket. A small server binds the path
 * computed for a viewer name; its thread accepts connections until one brings a length-prefixed
 * message, keeps the bytes and answers with a single 1. The test first expects failure with no
 * server, then probes, sends and joins the thread. That join must come before the received bytes
 * are read, since both threads share them without a lock.
 */
#include "TraceViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
// A viewer that takes one message and answers it.
class OneShotViewer
{
public:
    explicit OneShotViewer(const QString &path) : m_path(QFile::encodeName(path))
    {
        // bind() creates no directories and fails on an existing file, so the folder is made and a
        // leftover socket removed first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        ::unlink(m_path.constData());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, m_path.constData(), size_t(m_path.size()));
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
               ::listen(m_fd, 4) == 0;
    }
    ~OneShotViewer()
    {
        ::shutdown(m_fd, SHUT_RDWR); // wakes a viewer still waiting when a test failed early
        // Joined before close(), so the thread never accepts on a closed descriptor.
        join();
        ::close(m_fd);
        ::unlink(m_path.constData());
    }
    bool ok() const { return m_ok; }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Answers presence probes (connections that send nothing) until one message arrives.
    void serve()
    {
        m_thread = std::thread([this] {
            for (;;) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    return;
                unsigned char len[4];
                if (::recv(c, len, 4, MSG_WAITALL) != 4) {
                    ::close(c);
                    continue;
                }
                // Little-endian length: 60, 0, 0, 0 gives 60. The casts keep the top byte's shift
                // unsigned.
                const quint32 n =
                    quint32(len[0]) | quint32(len[1]) << 8 | quint32(len[2]) << 16 | quint32(len[3]) << 24;
                received.resize(n);
                ::recv(c, received.data(), n, MSG_WAITALL);
                const unsigned char yes = 1;
                ::send(c, &yes, 1, MSG_NOSIGNAL);
                ::close(c);
                return;
            }
        });
    }

    QByteArray received;

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_ok = false;
    std::thread m_thread;
};

TEST(TraceViewerChannel, SendsUtf16TextWithItsZeroToTheViewer)
{
    plat::TraceViewerChannel &channel = plat::traceViewer();
    const QString name = QStringLiteral("K01 Test/Viewer");
    const QString path = plat::traceViewerSocketPath(name);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/k01-trace-K01_Test_Viewer.sock")));
    EXPECT_FALSE(channel.viewerPresent(name, QString()));
    EXPECT_FALSE(channel.send(QStringLiteral("x"), name, QString()));
    OneShotViewer viewer(path);
    ASSERT_TRUE(viewer.ok());
    viewer.serve();
    EXPECT_TRUE(channel.viewerPresent(name, QString()));
    const QString text = QStringLiteral("[k01]TAXFunSys.DebugTrace\r\n中文");
    EXPECT_TRUE(channel.send(text, name, QString()));
    viewer.join();
    // 29 UTF-16 units give 58 bytes, 60 with the terminator.
    QByteArray expected(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    expected.append('\0').append('\0');
    EXPECT_EQ(viewer.received, expected);
}
} // namespace
