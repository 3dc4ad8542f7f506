/*
 * Runs the HTTPS transport against loopback servers and compares both ends: the reply or error
 * handed back, and the requests the server recorded. A typical test registers handlers, builds a
 * request with requestTo, adjusts its limits and performs it through plat::httpTransport(). Where
 * a request must be refused early, a request count of zero is the proof that nothing reached a
 * handler. StderrCapture collects log output for the logging test, and FakeTransport shows that
 * the global transport can be replaced.
 */
#include "HttpTransport.h"

#include "DebugOutput.h"
#include "LoopbackServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <unistd.h>

using loopback::CertKind;
using loopback::Reply;
using plat::HttpError;

namespace {

// The Chinese message makes the comparison with replyText() a check of the UTF-8 decoding as well.
const char *const QueryReply =
    "<TAX><Code>0</Code><Msg>查詢成功</Msg><DataList><Data Name=\"orgntp\">1</Data></DataList></TAX>";

// Short limits, trust in the test authority and no proxy.
plat::HttpRequest requestTo(const loopback::Server &server, const QString &path,
                            plat::HttpRequest::Method method = plat::HttpRequest::Post)
{
    plat::HttpRequest r;
    r.method = method;
    r.url = server.url(path);
    r.options.caBundle = server.caFile();
    r.options.connectTimeoutMs = 3000;
    // These two limits decide when a silent reply counts as stalled. A test of another limit has
    // to raise them, or the stall would be reported first.
    r.options.lowSpeedLimit = 100;
    r.options.lowSpeedTimeSec = 2;
    r.options.proxy = QString();
    return r;
}

// Collects what the process writes to stderr while it lives.
class StderrCapture
{
public:
    // Redirects descriptor 2 itself, not just the stdio stream, so text written straight to the
    // descriptor is captured too. The flush comes first so that earlier buffered text still goes
    // to the old target.
    StderrCapture()
    {
        m_file = m_dir.filePath(QStringLiteral("stderr.txt"));
        std::fflush(stderr);
        // Keeps a duplicate of the original stderr; without it restore() would have nothing to
        // switch back to.
        m_saved = dup(2);
        FILE *f = std::fopen(QFile::encodeName(m_file).constData(), "w");
        m_fd = fileno(f);
        dup2(m_fd, 2);
        m_handle = f;
    }
    ~StderrCapture() { restore(); }
    // Ends the capture before reading, so the file is complete and later output goes to the real
    // stderr again. Call it while the object lives, because the temporary folder is removed along
    // with it.
    QByteArray text()
    {
        restore();
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    void restore()
    {
        // A negative m_saved means the original stderr is back. That lets the destructor run after
        // text() without closing the descriptors a second time.
        if (m_saved < 0)
            return;
        // Flush before switching back, or text still in the buffer would land on the real stderr
        // and be absent from the file.
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        std::fclose(m_handle);
        m_saved = -1;
    }
    QTemporaryDir m_dir;
    QString m_file;
    int m_saved = -1;
    int m_fd = -1;
    FILE *m_handle = nullptr;
};

} // namespace

// Looks at the request in two forms: the pairs the server decoded, whose order must match, and the
// raw body, where the escaping itself can be seen.
TEST(HttpTransport, PostsFieldsInOrderEachFormEncoded)
{
    loopback::Server server;
    ASSERT_TRUE(server.isValid());
    server.on("POST", "/zel/k01Query", [](const loopback::Request &) { return Reply::text(QueryReply); });

    plat::HttpRequest r = requestTo(server, QStringLiteral("/zel/k01Query"));
    // A value holding "&", "=" or "%" cannot add a field; "+" arrives as "+".
    r.fields = {{QStringLiteral("ban"), QStringLiteral("12345678")},
                {QStringLiteral("agentBan"), QString()},
                {QStringLiteral("passwd"), QStringLiteral("a&b=c%2B")},
                {QStringLiteral("seal"), QStringLiteral("MTE0LDEy+/Mz==")},
                {QStringLiteral("osTp"), QStringLiteral("Debian GNU/Linux 12 (書)")}};
    const plat::HttpReply reply = plat::httpTransport().perform(r);
    ASSERT_TRUE(reply.ok()) << reply.errorText.toStdString();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(plat::replyText(reply), QString::fromUtf8(QueryReply));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const loopback::Request &got = requests[0];
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
    // The empty agentBan is expected too: a field without a value is sent with its name, not left
    // out.
    const std::vector<std::pair<std::string, std::string>> expected{{"ban", "12345678"},
                                                                    {"agentBan", ""},
                                                                    {"passwd", "a&b=c%2B"},
                                                                    {"seal", "MTE0LDEy+/Mz=="},
                                                                    {"osTp", "Debian GNU/Linux 12 (書)"}};
    EXPECT_EQ(got.fields, expected);
    // In the raw body "+" must be %2B, "/" %2F and "=" %3D. A bare plus sign would be read as a
    // space by form decoding and would spoil a Base64 value.
    EXPECT_NE(got.body.find("seal=MTE0LDEy%2B%2FMz%3D%3D"), std::string::npos) << got.body;
}

TEST(HttpTransport, FormEncodingByteForByte)
{
    EXPECT_EQ(plat::formEncode({}), QByteArray());
    // A space becomes %20 rather than "+", the marks ~-._ stay as they are, the Chinese character
    // becomes its three UTF-8 bytes E4 B8 AD, and an empty value still keeps its "=".
    EXPECT_EQ(plat::formEncode(
                  {{QStringLiteral("a b"), QStringLiteral("x&y=~-._")}, {QStringLiteral("中"), QString()}}),
              QByteArray("a%20b=x%26y%3D~-._&%E4%B8%AD="));
}

TEST(HttpTransport, PostsAMultipartFormAndGets)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("piece.b64"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BASE64TEXT");
    // Closing writes out the buffered text; otherwise the transport could read a file that is
    // still empty.
    f.close();

    loopback::Server server;
    ASSERT_TRUE(server.isValid());
    server.on("POST", "/up", [](const loopback::Request &) { return Reply::text("done", "text/plain"); });
    server.on("GET", "/page", [](const loopback::Request &) { return Reply::text("VERSION", "text/plain"); });

    plat::HttpRequest post = requestTo(server, QStringLiteral("/up"));
    // One part carries its content inline, the other names a file to be read. The server must see
    // the bare name piece.b64 and not the temporary path, along with the content type given last.
    post.parts = {{QStringLiteral("ban"), "12345678", {}, {}, {}},
                  {QStringLiteral("uploadFile"), {}, file, {}, "file"}};
    EXPECT_TRUE(plat::httpTransport().perform(post).ok());
    const plat::HttpReply page =
        plat::httpTransport().perform(requestTo(server, QStringLiteral("/page"), plat::HttpRequest::Get));
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.body, QByteArray("VERSION"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(requests[0].parts.size(), 2u);
    EXPECT_EQ(requests[0].parts[0].name, "ban");
    EXPECT_EQ(requests[0].parts[0].content, "12345678");
    EXPECT_EQ(requests[0].parts[1].name, "uploadFile");
    EXPECT_EQ(requests[0].parts[1].fileName, "piece.b64");
    EXPECT_EQ(requests[0].parts[1].contentType, "file");
    EXPECT_EQ(requests[0].parts[1].content, "BASE64TEXT");
}

struct TlsCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char *label;
    loopback::Options server;
    // When false, the test clears the CA bundle, so even a valid certificate from the test
    // authority has no trusted root.
    bool trustTestAuthority;
    HttpError expected;
};

class HttpTransportTls : public ::testing::TestWithParam<TlsCase>
{
};

// Each refusal has its own message, comes within the connect timeout, and the server's
// handler never runs: nothing was sent.
TEST_P(HttpTransportTls, RefusedWithItsOwnMessage)
{
    const TlsCase &c = GetParam();
    loopback::Server server(c.server);
    ASSERT_TRUE(server.isValid());
    server.on("POST", "/zel/k01Upload", [](const loopback::Request &) { return Reply::text(QueryReply); });
    plat::HttpRequest r = requestTo(server, QStringLiteral("/zel/k01Upload"));
    if (!c.trustTestAuthority)
        r.options.caBundle.clear();
    // The request carries a field so that there is something to send; the handler count below
    // shows that it stayed unsent.
    r.fields = {{QStringLiteral("seal"), QStringLiteral("piece")}};
    QElapsedTimer clock;
    clock.start();
    const plat::HttpReply reply = plat::httpTransport().perform(r);
    // The bound equals the connect timeout from requestTo, so a refusal that came only by running
    // out of time would fail here.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(reply.error, c.expected) << reply.errorText.toStdString();
    // The text must be the fixed one for the expected error, which ties the message to the kind of
    // refusal.
    EXPECT_EQ(reply.errorText, plat::httpErrorText(c.expected));
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ(server.requestCount(), 0u);
}

// The first two cases end in the same error by different ways: one certificate is self-signed
// under a trusted bundle, the other is valid but its authority is not trusted. The last case keeps
// a valid certificate and limits the server's TLS versions, so the certificate cannot be the
// cause.
INSTANTIATE_TEST_SUITE_P(
    Refusals, HttpTransportTls,
    ::testing::Values(TlsCase{"self_signed", {CertKind::SelfSigned, false}, true, HttpError::CertUntrusted},
                      TlsCase{
                          "authority_not_trusted", {CertKind::Valid, false}, false, HttpError::CertUntrusted},
                      TlsCase{"expired", {CertKind::Expired, false}, true, HttpError::CertExpired},
                      TlsCase{"wrong_host", {CertKind::WrongHost, false}, true, HttpError::CertHostMismatch},
                      TlsCase{"tls_1_0_1_1_only", {CertKind::Valid, true}, true, HttpError::TlsVersion}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(HttpTransport, EveryRefusalHasItsOwnText)
{
    std::set<QString> texts;
    for (int e = int(HttpError::InvalidUrl); e <= int(HttpError::Other); ++e)
        texts.insert(plat::httpErrorText(HttpError(e)));
    // The set drops duplicates, so two errors sharing a text make it too small. The expected size
    // relies on the codes running without gaps from InvalidUrl as 1 to Other; a code added before
    // Other is covered without changing the test.
    EXPECT_EQ(texts.size(), size_t(int(HttpError::Other)));
    EXPECT_TRUE(plat::httpErrorText(HttpError::None).isEmpty());
}

// Status 307 asks for the same method and body at the new address, so following it would send the
// password fields on to a place the caller did not choose.
TEST(HttpTransport, ARedirectOnAPostIsNotFollowed)
{
    loopback::Server server;
    ASSERT_TRUE(server.isValid());
    server.on("POST", "/zel/k01Query", [&server](const loopback::Request &) {
        return Reply::redirect(server.url(QStringLiteral("/elsewhere")).toStdString(), 307);
    });
    server.on("POST", "/elsewhere", [](const loopback::Request &) { return Reply::text(QueryReply); });
    plat::HttpRequest r = requestTo(server, QStringLiteral("/zel/k01Query"));
    r.fields = {{QStringLiteral("passwd"), QStringLiteral("secret")}};
    const plat::HttpReply reply = plat::httpTransport().perform(r);
    EXPECT_EQ(reply.error, HttpError::Redirect);
    EXPECT_EQ(reply.status, 307);
    EXPECT_FALSE(reply.ok());
    // One recorded request means that /elsewhere was not called, although it has a handler that
    // would have answered.
    EXPECT_EQ(server.requestCount(), 1u);
}

// The same request object serves both halves: /a leads to another HTTPS address and is followed to
// its body, while /plain leads to an http address and ends in an error.
TEST(HttpTransport, AGetFollowsOnlyHttpsRedirects)
{
    loopback::Server server;
    ASSERT_TRUE(server.isValid());
    server.on("GET", "/a", [&server](const loopback::Request &) {
        return Reply::redirect(server.url(QStringLiteral("/b")).toStdString());
    });
    server.on("GET", "/b", [](const loopback::Request &) { return Reply::text("arrived", "text/plain"); });
    server.on("GET", "/plain", [&server](const loopback::Request &) {
        return Reply::redirect("http://127.0.0.1:" + std::to_string(server.port()) + "/b");
    });
    plat::HttpRequest r = requestTo(server, QStringLiteral("/a"), plat::HttpRequest::Get);
    r.options.followRedirects = true;
    const plat::HttpReply followed = plat::httpTransport().perform(r);
    ASSERT_TRUE(followed.ok()) << followed.errorText.toStdString();
    EXPECT_EQ(followed.body, QByteArray("arrived"));
    r.url = server.url(QStringLiteral("/plain"));
    // The expected error is Redirect, not a connection failure, so the refusal is put down to the
    // redirect target itself.
    EXPECT_EQ(plat::httpTransport().perform(r).error, HttpError::Redirect);
}

TEST(HttpTransport, AStalledReplyIsCutOffByTheLowSpeedLimit)
{
    loopback::Server server;
    ASSERT_TRUE(server.isValid());
    server.on("POST", "/slow", [](const loopback::Request &) { return Reply::stalled(); });
    QElapsedTimer clock;
    clock.start();
    const plat::HttpReply reply = plat::httpTransport().perform(requestTo(server, QStringLiteral("/slow")));
    EXPECT_EQ(reply.error, HttpError::Stalled) << reply.errorText.toStdString();
    // The low-speed time set in requestTo is 2 seconds; the bound leaves room for the handshake
    // and a slow machine.
    EXPECT_LT(clock.elapsed(), 6000);
}

TEST(HttpTransport, TotalTimeoutAndCancelEndARequest)
{
    loopback::Server server;
    ASSERT_TRUE(server.isValid());
    server.on("POST", "/slow", [](const loopback::Request &) { return Reply::stalled(); });
    plat::HttpRequest r = requestTo(server, QStringLiteral("/slow"));
    // Raised far above the total limit of 4 seconds; with the usual 2 seconds the request would
    // end as Stalled and the total timeout would go untested.
    r.options.lowSpeedTimeSec = 30;
    r.options.totalTimeoutMs = 4000; // past the handshake even on a loaded machine
    EXPECT_EQ(plat::httpTransport().perform(r).error, HttpError::Timeout);

    // Takes the total limit out of play, so that the cancel flag is what ends the second request.
    r.options.totalTimeoutMs = 0;
    // Written by the stopper thread while perform() reads it through the pointer, hence atomic. It
    // has to outlive both.
    std::atomic<bool> cancel{false};
    r.cancel = &cancel;
    std::thread stopper([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    const plat::HttpReply reply = plat::httpTransport().perform(r);
    // A std::thread destroyed without being joined terminates the process, so the join comes
    // before anything else.
    stopper.join();
    EXPECT_EQ(reply.error, HttpError::Cancelled);
    // The flag is set after about 300 ms. Ending within 3 seconds, with the stall limit at 30,
    // shows that the flag is noticed during the wait and not merely afterwards.
    EXPECT_LT(clock.elapsed(), 3000);
}

// Separates three failures by their error: a closed port, a port that accepts no usable connection
// in time, and an address with the wrong scheme.
TEST(HttpTransport, ConnectFailuresAndPlainHttp)
{
    loopback::Server server;
    ASSERT_TRUE(server.isValid());
    plat::HttpRequest r = requestTo(server, QStringLiteral("/x"));

    r.url = QStringLiteral("https://127.0.0.1:%1/x").arg(loopback::closedPort());
    EXPECT_EQ(plat::httpTransport().perform(r).error, HttpError::ConnectFailed);

    loopback::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    r.url = QStringLiteral("https://127.0.0.1:%1/x").arg(silent.port());
    // Shortened from 3000 ms so that the test waits less than a second for the timeout.
    r.options.connectTimeoutMs = 800;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(plat::httpTransport().perform(r).error, HttpError::ConnectTimeout);
    EXPECT_LT(clock.elapsed(), 3000);

    // The port is that of the running server, so the address could be reached; InvalidUrl has to
    // come from the http scheme.
    r.url = QStringLiteral("http://127.0.0.1:%1/x").arg(server.port());
    EXPECT_EQ(plat::httpTransport().perform(r).error, HttpError::InvalidUrl);
    EXPECT_EQ(server.requestCount(), 0u);
}

// Sends the same 5000-byte reply against two bounds, one below its size and one exactly equal to
// it.
TEST(HttpTransport, RepliesBeyondTheBoundAreRefused)
{
    loopback::Server server;
    ASSERT_TRUE(server.isValid());
    server.on("POST", "/big",
              [](const loopback::Request &) { return Reply::text(std::string(5000, 'x'), "text/plain"); });
    plat::HttpRequest r = requestTo(server, QStringLiteral("/big"));
    r.options.maxReplyBytes = 1000;
    const plat::HttpReply reply = plat::httpTransport().perform(r);
    EXPECT_EQ(reply.error, HttpError::ReplyTooLarge);
    // An oversized reply is dropped whole; the caller does not get the first 1000 bytes.
    EXPECT_TRUE(reply.body.isEmpty());
    // A bound equal to the body size still passes, so the limit is inclusive.
    r.options.maxReplyBytes = 5000;
    EXPECT_TRUE(plat::httpTransport().perform(r).ok());
}

TEST(HttpTransport, ProbeConnectsWithoutSending)
{
    loopback::Server server;
    ASSERT_TRUE(server.isValid());
    // Just the options are used here, because probe() takes the address on its own; the empty path
    // therefore does not matter.
    plat::HttpOptions o = requestTo(server, {}).options;
    EXPECT_TRUE(plat::httpTransport().probe(server.baseUrl(), o));
    EXPECT_FALSE(
        plat::httpTransport().probe(QStringLiteral("https://127.0.0.1:%1/").arg(loopback::closedPort()), o));
    o.caBundle.clear();
    EXPECT_FALSE(plat::httpTransport().probe(server.baseUrl(), o)); // the certificate is still checked
    // Two probes went to this server, and neither left a request behind.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpTransport, LogLinesCarryNoParametersOrPassword)
{
    // Scheme, host, port and path remain; the user name, password, query and fragment are all
    // removed.
    EXPECT_EQ(
        plat::addressForLog(QStringLiteral("https://user:pw@host:8443/zel/k01Query?ban=1&passwd=secret#x")),
        QStringLiteral("https://host:8443/zel/k01Query"));

    loopback::Server server;
    ASSERT_TRUE(server.isValid());
    server.on("POST", "/q", [&server](const loopback::Request &) {
        return Reply::redirect(server.url(QStringLiteral("/r")).toStdString());
    });
    // The three secrets travel by different ways, in the query, in a form field and as the login
    // password. They share the beginning "secret", so one search of the log covers them all.
    plat::HttpRequest r = requestTo(server, QStringLiteral("/q?passwd=secret1"));
    r.fields = {{QStringLiteral("passwd"), QStringLiteral("secret2")}};
    r.userName = QStringLiteral("user");
    r.password = QStringLiteral("secret3");
    // Switched on only for this request; with debug output off there would be nothing to examine.
    plat::setDebugOutputEnabled(true);
    QByteArray log;
    {
        StderrCapture capture;
        EXPECT_EQ(plat::httpTransport().perform(r).error, HttpError::Redirect);
        // Read inside the block, while the capture and its temporary folder still exist.
        log = capture.text();
    }
    plat::setDebugOutputEnabled(false);
    // Shows that the request was logged at all. Without it, the check for missing secrets would
    // also pass on an empty log.
    EXPECT_TRUE(log.contains(server.url(QStringLiteral("/q")).toUtf8())) << log.toStdString();
    EXPECT_FALSE(log.contains("secret")) << log.toStdString();
}

namespace {
class FakeTransport final : public plat::HttpTransport
{
public:
    plat::HttpReply perform(const plat::HttpRequest &request) override
    {
        // Keeps the address so that the test can tell its own request arrived here.
        lastUrl = request.url;
        plat::HttpReply reply;
        reply.status = 200;
        reply.body = "fake";
        return reply;
    }
    bool probe(const QString &, const plat::HttpOptions &) override { return true; }
    QString lastUrl;
};
} // namespace

TEST(HttpTransport, AFakeCanStandInForTheRealOne)
{
    FakeTransport fake;
    plat::setHttpTransport(&fake);
    plat::HttpRequest r;
    // The .invalid ending is reserved and does not resolve, so a successful reply can only come
    // from the fake.
    r.url = QStringLiteral("https://filing.invalid/zel/k01Query");
    const plat::HttpReply reply = plat::httpTransport().perform(r);
    // The global holds a pointer to a local object, so it is reset before the checks and before
    // the fake goes out of scope.
    plat::setHttpTransport(nullptr);
    EXPECT_EQ(reply.body, QByteArray("fake"));
    EXPECT_EQ(fake.lastUrl, r.url);
}
