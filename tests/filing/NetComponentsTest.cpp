/*
 * Drives THTTPGet, TINetCheck, TFileUpload and the proxy lookup, mostly against a real loopback
 * HTTPS server. Each NetComponents test gets a server of its own, sets handlers on it, runs a
 * component, and compares the callbacks gathered in Events or Upload with the requests the server
 * recorded. Calls that return before their work is done are followed with waitFor, which keeps the
 * Qt event loop turning. App settings, the random source and the transport live outside the test
 * objects, so code that changes them resets them afterwards.
 */
#include "FileUpload.h"
#include "GetIEProxy.h"
#include "HTTPGets.h"
#include "HttpTransport.h"
#include "InetCheck.h"

#include "Clock.h"
#include "Exceptions.h"
#include "LoopbackServer.h"
#include "SafeWriteFault.h"
#include "ScriptedPresenter.h"
#include "Settings.h"
#include "TempTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using loopback::Reply;

namespace {

// Polls condition while running the event loop, since a component's events can only reach this
// thread if the loop turns. The condition is tested before the deadline, so one that already holds
// succeeds even with a timeout of 0. A timeout only returns false; the caller has to assert on it.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Trusts the server's authority and keeps the limits short for the components, which take
// them from the settings.
class NetComponents : public ::testing::Test
{
protected:
    // A failed assertion here makes gtest skip the test body, so no test runs against a server
    // that did not start.
    void SetUp() override
    {
        ASSERT_TRUE(server.isValid());
        plat::setAppSetting(QStringLiteral("HttpsCaBundle"), server.caFile());
        plat::setAppSetting(QStringLiteral("HttpsConnectTimeoutMs"), 3000);
        plat::setAppSetting(QStringLiteral("HttpsLowSpeedLimit"), 100);
        plat::setAppSetting(QStringLiteral("HttpsLowSpeedTime"), 2);
    }
    // Overwrites each setting made in SetUp with an empty QVariant, so the two lists must stay in
    // step. The bundle path in particular would go stale: it lies in a temporary directory that is
    // deleted with the server.
    void TearDown() override
    {
        for (const char *name :
             {"HttpsCaBundle", "HttpsConnectTimeoutMs", "HttpsLowSpeedLimit", "HttpsLowSpeedTime"})
            plat::setAppSetting(QLatin1String(name), QVariant());
    }

    // gtest builds a new fixture for each test, so the handler map and the request count start
    // empty every time.
    loopback::Server server;
};

// Collects what a THTTPGet reports, in the order it came. The callbacks keep a pointer to this
// object, so it must stay in place while they can still be called.
struct Events
{
    QStringList done;
    QStringList errors;
    std::vector<std::pair<int, int>> progress;
    // Starts true and is only ever and-ed, so a single callback on another thread leaves it false
    // for good.
    bool onUiThread = true;

    void attach(THTTPGet &get)
    {
        auto onUi = [this] { onUiThread = onUiThread && QThread::currentThread() == qApp->thread(); };
        get.OnDoneString = [this, onUi](TComponent *, const QString &text) {
            onUi();
            done << text;
        };
        get.OnDoneFile = [this, onUi](TComponent *, const QString &file, int size) {
            onUi();
            // Path and size are joined into one entry, so a nine-byte download appears as
            // "<path>:9".
            done << file + QLatin1Char(':') + QString::number(size);
        };
        get.OnError = [this, onUi](TComponent *, const QString &text) {
            onUi();
            errors << text;
        };
        get.OnProgress = [this, onUi](TComponent *, int total, int read) {
            onUi();
            progress.emplace_back(total, read);
        };
    }
};

} // namespace

TEST_F(NetComponents, TheWorkerDeliversOnTheUiThreadAndRunsAlone)
{
    const std::string page(6000, 'p');
    server.on("GET", "/page", [&page](const loopback::Request &) { return Reply::text(page, "text/plain"); });
    THTTPGet get;
    Events events;
    events.attach(get);
    get.URL = server.url(QStringLiteral("/page"));
    // Without WaitThread the call starts the worker and returns an empty string at once; the text
    // comes later through OnDoneString.
    EXPECT_TRUE(get.GetString().isEmpty());
    EXPECT_TRUE(get.Busy());
    // Made while the first worker is still busy. The single done event and the single recorded
    // request below show that it had no effect.
    EXPECT_TRUE(get.GetString().isEmpty()); // a second call starts nothing
    // Also delivers the events: without the loop turning in waitFor, nothing would reach this
    // thread.
    ASSERT_TRUE(waitFor([&] { return !get.Busy(); }));
    ASSERT_EQ(events.done.size(), 1);
    EXPECT_EQ(events.done.at(0), QString::fromStdString(page));
    EXPECT_TRUE(events.errors.isEmpty());
    EXPECT_TRUE(events.onUiThread);
    ASSERT_FALSE(events.progress.empty());
    // The pair holds total and read. The last report must show the whole page, 6000 of 6000 bytes.
    EXPECT_EQ(events.progress.back(), std::make_pair(6000, 6000));
    EXPECT_TRUE(get.LastResult());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The server stores the version and the headers as they arrived, so these lines pin down what
    // THTTPGet really sends.
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_EQ(requests[0].header("User-Agent"), "HTTPGet");
    EXPECT_EQ(requests[0].header("Accept"), "*/*");
    EXPECT_EQ(requests[0].header("Pragma"), "no-cache");
}

TEST_F(NetComponents, WaitThreadReturnsAfterTheEventsAndPostsTheQuery)
{
    server.on("POST", "/q",
              [](const loopback::Request &r) { return Reply::text("got " + r.field("ban"), "text/plain"); });
    THTTPGet get;
    Events events;
    events.attach(get);
    // With WaitThread set, GetString returns after the worker has ended and its events were
    // delivered, so the checks can follow directly without waitFor.
    get.WaitThread = true;
    get.URL = server.url(QStringLiteral("/q"));
    get.PostQuery = QStringLiteral("ban=12345678&dataYr=114");
    get.GetString();
    EXPECT_FALSE(get.Busy());
    EXPECT_EQ(events.done, QStringList{QStringLiteral("got 12345678")});
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/x-www-form-urlencoded");
}

// A status for the server to send and the complete error text expected for it, in UTF-8.
struct StatusCase
{
    int status;
    const char *text;
};

class NetComponentsStatus : public NetComponents, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(NetComponentsStatus, ANonOkStatusEndsWithItsText)
{
    const int status = GetParam().status;
    // The reply has a body too, which must not come through as a result: done stays empty and only
    // the status text is reported.
    server.on("GET", "/s", [status](const loopback::Request &) { return Reply::withStatus(status, "body"); });
    THTTPGet get;
    Events events;
    events.attach(get);
    get.WaitThread = true;
    get.URL = server.url(QStringLiteral("/s"));
    get.GetString();
    EXPECT_TRUE(events.done.isEmpty());
    EXPECT_EQ(events.errors, QStringList{QString::fromUtf8(GetParam().text)});
    EXPECT_FALSE(get.LastResult());
}

// 401, 404 and 500 each have wording of their own; 418 covers a status outside these, whose text
// speaks of the host's response in general.
INSTANTIATE_TEST_SUITE_P(Statuses, NetComponentsStatus,
                         ::testing::Values(StatusCase{401, "401( 未授權的請求訊息！)"},
                                           StatusCase{404, "404( 找不到網頁！)"},
                                           StatusCase{500, "500( 伺服器內部發生錯誤！)"},
                                           StatusCase{418, "418( 無法取得主機回應！)"}));

TEST_F(NetComponents, AbortStopsTheWorker)
{
    server.on("GET", "/slow", [](const loopback::Request &) { return Reply::stalled(); });
    THTTPGet get;
    Events events;
    events.attach(get);
    get.URL = server.url(QStringLiteral("/slow"));
    get.GetString();
    // Once the request is recorded the transfer is under way, so Abort hits a running worker and
    // not one that is still connecting.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    QElapsedTimer clock;
    clock.start();
    get.Abort();
    ASSERT_TRUE(waitFor([&] { return !get.Busy(); }, 3000));
    // Measured from Abort. Left alone, the stalled reply would go on for about 1000 seconds, so a
    // short time means that the worker was really interrupted.
    EXPECT_LT(clock.elapsed(), 2500);
    // An abort is reported as exactly one error, the one for Cancelled, and never as a result.
    EXPECT_EQ(events.errors, QStringList{plat::httpErrorText(plat::HttpError::Cancelled)});
    EXPECT_TRUE(events.done.isEmpty());
}

TEST_F(NetComponents, FreeingTheComponentStopsItsWorker)
{
    server.on("GET", "/slow", [](const loopback::Request &) { return Reply::stalled(); });
    // Declared outside the block so that it outlives get and could still record an event that came
    // late.
    Events events;
    QElapsedTimer clock;
    {
        THTTPGet get;
        events.attach(get);
        get.URL = server.url(QStringLiteral("/slow"));
        get.GetString();
        ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
        // Started as the last step of the block, so the time measured below is that of the
        // destructor of get, which must not wait for the stalled reply.
        clock.start();
    }
    EXPECT_LT(clock.elapsed(), 2500);
    // Gives events still in the queue a chance to run. None may reach the callbacks of the freed
    // component.
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.done.isEmpty());
    EXPECT_TRUE(events.errors.isEmpty());
}

namespace {
// Fetches url into file with get, waiting for the worker; what happened lands in events.
void GetFileInto(THTTPGet &get, Events &events, const QString &url, const QString &file)
{
    // Assigns the callbacks anew, so the same get may be passed in again. As WaitThread is set,
    // events is complete when GetFile returns.
    events.attach(get);
    get.WaitThread = true;
    get.BinaryData = true;
    get.URL = url;
    get.FileName = file;
    get.GetFile();
}
} // namespace

TEST_F(NetComponents, GetFileWritesTheFileWhole)
{
    QTemporaryDir dir;
    server.on("GET", "/f",
              [](const loopback::Request &) { return Reply::text("file body", "application/octet-stream"); });
    THTTPGet get;
    Events events;
    GetFileInto(get, events, server.url(QStringLiteral("/f")), dir.filePath(QStringLiteral("down.bin")));
    // "file body" is 9 bytes long, hence the ":9" after the path.
    EXPECT_EQ(events.done, QStringList{get.FileName + QStringLiteral(":9")});
    EXPECT_EQ(readWholeFile(get.FileName), QByteArray("file body"));

    // get keeps its callbacks and WaitThread from the first download. No handler serves this path,
    // so the server answers 404 and no file may appear, not even an empty one.
    get.URL = server.url(QStringLiteral("/missing"));
    get.FileName = dir.filePath(QStringLiteral("none.bin"));
    get.GetFile();
    EXPECT_FALSE(QFile::exists(get.FileName));
}

// A download that cannot be put in place keeps the file that was there.
TEST_F(NetComponents, AFailedSaveOfADownloadKeepsTheOldFile)
{
    QTemporaryDir dir;
    server.on("GET", "/f",
              [](const loopback::Request &) { return Reply::text("new body", "application/octet-stream"); });
    const QString target = dir.filePath(QStringLiteral("down.bin"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old body");
    old.close();
    // One round fails while the new data is written, the other when the finished file is renamed
    // over the old one. Both must leave the old content untouched.
    for (const plat::SafeWriteStep step : {plat::SafeWriteStep::Write, plat::SafeWriteStep::Rename}) {
        // The fault lasts for this round only, so the second round meets just its own.
        const SafeWriteFaultScope fault(step);
        THTTPGet get;
        Events events;
        GetFileInto(get, events, server.url(QStringLiteral("/f")), target);
        EXPECT_TRUE(events.done.isEmpty());
        EXPECT_EQ(events.errors, QStringList{QStringLiteral("無法儲存接收的資料")});
        EXPECT_EQ(readWholeFile(target), QByteArray("old body"));
        // Hidden files are listed as well, so a temporary file left behind by the failed save
        // would show up here.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("down.bin")});
    }
}

TEST_F(NetComponents, PlainHttpIsRefusedUnsent)
{
    THTTPGet get;
    Events events;
    events.attach(get);
    get.WaitThread = true;
    // The port is the right one and only the scheme is wrong. A plain request to a TLS port would
    // not be recorded either, so it is the InvalidUrl error that shows the URL was turned down
    // beforehand.
    get.URL = QStringLiteral("http://127.0.0.1:%1/page").arg(server.port());
    get.GetString();
    EXPECT_EQ(events.errors, QStringList{plat::httpErrorText(plat::HttpError::InvalidUrl)});
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(NetComponents, TheSynchronousLayerReturnsTheReply)
{
    server.on("POST", "/q", [](const loopback::Request &r) {
        return Reply::text(r.field("a") + "|" + r.field("b"), "text/plain");
    });
    THTTPGet get;
    get.URL = server.url(QStringLiteral("/q"));
    // The server decodes a bare "+" as a blank, so getting "1+2" back shows that the component
    // encodes the value before sending. The second value keeps its "=", because only the first one
    // separates name from value.
    get.PostQuery = QStringLiteral("a=1+2&b=x=y");
    // This overload returns the reply itself, so neither callbacks nor waitFor are needed.
    EXPECT_EQ(get.GetString(clIndy), QStringLiteral("1+2|x=y"));

    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // The failure is shown in a message box, and the presenter is told beforehand to answer it
    // with Ok. The call itself just returns an empty string.
    presenter.expectBox(plat::Ok);
    get.URL = QStringLiteral("https://127.0.0.1:%1/q").arg(loopback::closedPort());
    EXPECT_TRUE(get.GetString(clIndy).isEmpty());
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, plat::httpErrorText(plat::HttpError::ConnectFailed));
}

TEST_F(NetComponents, CheckTellsTargetListAndNothing)
{
    const QString reachable = server.baseUrl() + QStringLiteral("/");
    const QString unreachable = QStringLiteral("https://127.0.0.1:%1/").arg(loopback::closedPort());
    TINetCheck check;
    // With neither a target nor a list there is nothing to test, and Check throws. ADD_FAILURE
    // catches the case in which it returns instead.
    try {
        check.Check();
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("您必須設定CheckURLList."));
    }
    // The three flags that go with a working connection. The target flag is added only when the
    // URL passed to Check was reached.
    const TNetResults online = TNetResults(nrMediaReady) | nrNetworkReady | nrInternetConnected;

    EXPECT_TRUE(check.Check(reachable));
    EXPECT_EQ(check.CheckResult(), online | nrTargetURLConnected);

    // The blank first entry must not spoil the check. The target itself fails, yet the list entry
    // still answers, so Check returns false while the result keeps its three online flags.
    check.CheckURLList = {QStringLiteral("  "), reachable};
    EXPECT_FALSE(check.Check(unreachable));
    EXPECT_EQ(check.CheckResult(), online);
    EXPECT_TRUE(check.Check());
    EXPECT_EQ(check.CheckResult(), online);

    // With an unreachable address as the only entry, the Internet flag has to go as well.
    check.CheckURLList = {unreachable};
    EXPECT_FALSE(check.Check());
    EXPECT_FALSE(check.CheckResult().testFlag(nrInternetConnected));
    // The successful checks left no request at the server, so reaching the host is enough and no
    // page is fetched.
    EXPECT_EQ(server.requestCount(), 0u);
}

namespace {
// Gathers the two events of a TFileUpload that these tests look at; errors pile up over several
// calls, in order.
struct Upload
{
    QStringList done;
    QStringList errors;
    void attach(TFileUpload &up)
    {
        up.OnDoneString = [this](TComponent *, const QString &text) { done << text; };
        up.OnError = [this](TComponent *, const QString &text) { errors << text; };
    }
};
} // namespace

TEST_F(NetComponents, CheckConnectWantsBothVersionTexts)
{
    std::string page = "VERSION 114.1\nVERSION DATE 1140501\n";
    server.on("GET", "/check",
              [&page](const loopback::Request &) { return Reply::text(page, "text/plain"); });
    TFileUpload up;
    Upload events;
    events.attach(up);
    // The second argument is the address for CheckConnectURL, the third the one for DoUpload.
    up.InitParamData({}, server.url(QStringLiteral("/check")), server.url(QStringLiteral("/up")), {}, true,
                     {}, 0, {});
    up.CheckConnectURL();
    EXPECT_TRUE(up.IsConnect());
    EXPECT_TRUE(events.errors.isEmpty());

    // The VERSION line alone is not enough: without VERSION DATE the check fails, although the
    // server answered with status 200.
    page = "VERSION 114.1\n";
    up.CheckConnectURL();
    EXPECT_FALSE(up.IsConnect());
    EXPECT_EQ(events.errors, QStringList{QStringLiteral("連線失敗，請確認網路連線是否正常!")});
}

TEST_F(NetComponents, UploadPostsFieldsSealAndFileOnce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("12345678.K01.arc"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ARCHIVE");
    f.close();
    server.on("POST", "/up",
              [](const loopback::Request &) { return Reply::text("<TAX><Code>0</Code></TAX>"); });

    TFileUpload up;
    Upload events;
    events.attach(up);
    // Each entry is one "name=value" pair and "&" does not split it: "passwd=a&b" arrives as a
    // single part holding "a&b".
    up.InitParamData({QStringLiteral("ban=12345678"), QStringLiteral("passwd=a&b")}, {},
                     server.url(QStringLiteral("/up")), file, true, {}, 0, QStringLiteral("SEAL+/="));
    up.DoUpload();
    EXPECT_EQ(events.done, QStringList{QStringLiteral("<TAX><Code>0</Code></TAX>")});
    EXPECT_TRUE(events.errors.isEmpty());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto &parts = requests[0].parts;
    // Two fields, the seal and the file make four parts, and the order is checked as well.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].name, "ban");
    EXPECT_EQ(parts[0].content, "12345678");
    EXPECT_EQ(parts[1].name, "passwd");
    EXPECT_EQ(parts[1].content, "a&b");
    EXPECT_EQ(parts[2].name, "seal");
    // The characters "+", "/" and "=" must arrive unchanged, since multipart content is not
    // URL-encoded.
    EXPECT_EQ(parts[2].content, "SEAL+/=");
    EXPECT_EQ(parts[3].name, "uploadFile");
    EXPECT_EQ(parts[3].fileName, "12345678.K01.arc");
    // The literal word "file" is sent as the content type of the part; it is not a MIME type
    // derived from the name.
    EXPECT_EQ(parts[3].contentType, "file");
    EXPECT_EQ(parts[3].content, "ARCHIVE");

    // The connection went with the upload: nothing is sent before InitParamData again.
    up.DoUpload();
    EXPECT_EQ(events.errors, QStringList{QStringLiteral("上傳失敗!連線元件尚未備妥")});
    // The count is still 1, so the refused second upload never reached the server.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(NetComponents, UploadFailuresCarryTheirTexts)
{
    server.on("POST", "/slow", [](const loopback::Request &) { return Reply::stalled(); });
    TFileUpload up;
    Upload events;
    events.attach(up);
    // The path does not exist, so the upload ends with the error for an unreadable file. The
    // message is a fixed sentence followed by the text of the HTTP error.
    up.InitParamData({QStringLiteral("ban=1")}, {}, server.url(QStringLiteral("/slow")),
                     QStringLiteral("/nonexistent/file"), true, {}, 0, {});
    up.DoUpload();
    ASSERT_EQ(events.errors.size(), 1);
    EXPECT_EQ(events.errors.at(0), QStringLiteral("上傳失敗，讀取檔案發生錯誤，請確認檔案是否正確!") +
                                       plat::httpErrorText(plat::HttpError::FileUnreadable));

    QTemporaryDir dir;
    // The file is left empty but can be read, so this time the upload gets as far as the stalled
    // reply.
    const QString file = dir.filePath(QStringLiteral("a.arc"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A constant draw gives the random spread of the deadline the same value in every run.
    plat::setRandomSource([](int) { return 0; });
    // Long enough for the TLS handshake on a loaded machine, short against the stall.
    up.SetTimeOut(0, true, 4000);
    up.InitParamData({QStringLiteral("ban=1")}, {}, server.url(QStringLiteral("/slow")), file, true, {}, 0,
                     {});
    QElapsedTimer clock;
    clock.start();
    up.DoUpload();
    // Reset before the assertions, since a failing ASSERT leaves the test at once and would keep
    // the fixed draw for later tests.
    plat::setRandomSource({});
    EXPECT_LT(clock.elapsed(), 9000);
    ASSERT_EQ(events.errors.size(), 2);
    EXPECT_EQ(events.errors.at(1), QStringLiteral("上傳失敗，連線已中斷，請確認網路連線狀況!") +
                                       plat::httpErrorText(plat::HttpError::Timeout));

    // Only the check address is given, and it points to a port where nothing listens, so the
    // connection is refused.
    up.InitParamData({}, QStringLiteral("https://127.0.0.1:%1/c").arg(loopback::closedPort()), {}, {}, true,
                     {}, 0, {});
    up.CheckConnectURL();
    ASSERT_EQ(events.errors.size(), 3);
    // Beginning and end are compared separately, which leaves room for whatever stands between
    // them.
    EXPECT_TRUE(events.errors.at(2).startsWith(QStringLiteral("網路連線失敗，請確認您的網路設定")));
    EXPECT_TRUE(events.errors.at(2).endsWith(plat::httpErrorText(plat::HttpError::ConnectFailed)));
}

namespace {
// Takes the place of the network: it answers each request at once with an empty 200 and notes the
// total timeout it was given. No real connection is made, so the deadlines can be checked without
// waiting.
class RecordingTransport final : public plat::HttpTransport
{
public:
    plat::HttpReply perform(const plat::HttpRequest &request) override
    {
        timeouts.push_back(request.options.totalTimeoutMs);
        plat::HttpReply reply;
        reply.status = 200;
        return reply;
    }
    bool probe(const QString &, const plat::HttpOptions &) override { return false; }
    std::vector<qint64> timeouts;
};
} // namespace

// The spread of the deadline could take it to zero or below.
TEST(FileUploadTimer, TheSpreadNeverTakesTheDeadlineBelowOneSecond)
{
    RecordingTransport transport;
    // Only a pointer to a local object is handed over, so it has to be withdrawn before this test
    // returns.
    plat::setHttpTransport(&transport);
    // Handed out in this order, starting over after the fourth, so the uploads see the same draws
    // in every run. From the 5000 set below they give 1000, the lower bound, and then 4000.
    std::vector<int> draws{14, 0, 3, 1};
    size_t next = 0;
    plat::setRandomSource([&](int) { return draws[next++ % draws.size()]; });
    TFileUpload up;
    up.SetTimeOut(0, true, 5000);
    up.InitParamData({QStringLiteral("a=1")}, {}, QStringLiteral("https://filing.invalid/up"),
                     QStringLiteral("f"), true, {}, 0, {});
    up.DoUpload();
    EXPECT_EQ(up.TimerInterval, 1000);
    // DoUpload uses up what InitParamData prepared, so the second upload needs it again.
    up.InitParamData({QStringLiteral("a=1")}, {}, QStringLiteral("https://filing.invalid/up"),
                     QStringLiteral("f"), true, {}, 0, {});
    up.DoUpload();
    EXPECT_EQ(up.TimerInterval, 4000);
    plat::setRandomSource({});
    plat::setHttpTransport(nullptr);
    // The transport must have received the same deadlines that TimerInterval showed after each
    // upload.
    EXPECT_EQ(transport.timeouts, (std::vector<qint64>{1000, 4000}));
}

// server and port are the expected outputs, also for texts in which nothing is found: "" and 0.
struct ProxyCase
{
    const char *text;
    bool found;
    const char *server;
    int port;
};

class ProxyTexts : public ::testing::TestWithParam<ProxyCase>
{
};

TEST_P(ProxyTexts, TheHttpsEntryGivesServerAndPort)
{
    QString server;
    // Starts at -1, a value no case expects, so the check on port also proves that the function
    // sets it when there is no entry.
    int port = -1;
    EXPECT_EQ(ProxyServerForHttps(QString::fromUtf8(GetParam().text), server, port), GetParam().found);
    EXPECT_EQ(server, QString::fromUtf8(GetParam().server));
    EXPECT_EQ(port, GetParam().port);
}

// An entry without a scheme also serves HTTPS; otherwise the "https=" entry counts, in any letter
// case and position. A missing or non-numeric port gives 0. A list with only an "http=" entry and
// a blank text find nothing.
INSTANTIATE_TEST_SUITE_P(Texts, ProxyTexts,
                         ::testing::Values(ProxyCase{"p1:8080", true, "p1", 8080},
                                           ProxyCase{"http=p1:80;https=p2:8443", true, "p2", 8443},
                                           ProxyCase{"HTTPS=p5:1;ftp=x:2", true, "p5", 1},
                                           ProxyCase{"https=p3", true, "p3", 0},
                                           ProxyCase{"p4:abc", true, "p4", 0},
                                           ProxyCase{"http=p1:80", false, "", 0},
                                           ProxyCase{"  ", false, "", 0}));

TEST(ProxyInfo, RegistrySettingsAndAutomaticLookup)
{
    const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
    // The environment can supply a proxy too, as the last part of this test shows, so both
    // spellings are saved and cleared before the registry values are tried.
    const QByteArray savedProxy = qgetenv("https_proxy");
    const QByteArray savedUpper = qgetenv("HTTPS_PROXY");
    qunsetenv("https_proxy");
    qunsetenv("HTTPS_PROXY");

    plat::setRegistryValue(key, QStringLiteral("ProxyEnable"), 1);
    plat::setRegistryValue(key, QStringLiteral("ProxyServer"), QStringLiteral("http=p1:80;https=p2:8443"));
    plat::setRegistryValue(key, QStringLiteral("ProxyOverride"), QStringLiteral("*.local;<local>"));
    TProxyInfo info;
    EXPECT_EQ(GetIEProxyInfo(QStringLiteral("https://filing.example/zel"), info), 0u);
    // ProxyURL holds the registry text as it stands; SystemProxyFor goes further and picks the
    // HTTPS entry, "p2:8443".
    EXPECT_EQ(info.ProxyURL, QStringLiteral("http=p1:80;https=p2:8443"));
    EXPECT_FALSE(info.ProxyAutoDetected);
    EXPECT_EQ(SystemProxyFor(QStringLiteral("https://filing.example/zel")),
              std::optional<QString>(QStringLiteral("p2:8443")));
    // An optional holding an empty string means a direct connection. "*.local" covers
    // printer.local, and "<local>" covers intranet, a name without a dot.
    EXPECT_EQ(SystemProxyFor(QStringLiteral("https://printer.local/")), std::optional<QString>(QString()));
    EXPECT_EQ(SystemProxyFor(QStringLiteral("https://intranet/")), std::optional<QString>(QString()));

    TFileUpload up;
    QStringList errors;
    up.OnError = [&errors](TComponent *, const QString &text) { errors << text; };
    up.UploadURL = QStringLiteral("https://filing.example/zel");
    // A script address is tried first and ends in 12167. It is then cleared and AutoDetect
    // switched on, which ends in 12180 as no proxy variable is set. The order of the two errors is
    // part of the check.
    plat::setRegistryValue(key, QStringLiteral("AutoConfigURL"), QStringLiteral("http://wpad/proxy.pac"));
    up.SetProxyInfo();
    plat::setRegistryValue(key, QStringLiteral("AutoConfigURL"), QString());
    plat::setRegistryValue(key, QStringLiteral("AutoDetect"), 1);
    up.SetProxyInfo();
    EXPECT_EQ(
        errors,
        (QStringList{QStringLiteral("取得proxy資訊失敗! (12167)Unable to download proxy auto-config script"),
                     QStringLiteral("取得proxy資訊失敗! (12180)WPAD detection failed")}));

    // AutoDetect is still on, and now the variable supplies the answer. Scheme, login and trailing
    // slash are dropped, which leaves "envproxy:3128".
    qputenv("https_proxy", "http://user:pw@envproxy:3128/");
    EXPECT_EQ(GetIEProxyInfo(QStringLiteral("https://filing.example/zel"), info), 0u);
    EXPECT_EQ(info.ProxyURL, QStringLiteral("envproxy:3128"));
    EXPECT_TRUE(info.ProxyAutoDetected);

    // Switches both sources off again, so the values set here do not steer tests that run later in
    // the same process.
    plat::setRegistryValue(key, QStringLiteral("AutoDetect"), 0);
    plat::setRegistryValue(key, QStringLiteral("ProxyEnable"), 0);
    qunsetenv("https_proxy");
    // qgetenv returns an empty array for an unset variable, so only a value that was really there
    // is put back.
    if (!savedProxy.isEmpty())
        qputenv("https_proxy", savedProxy);
    if (!savedUpper.isEmpty())
        qputenv("HTTPS_PROXY", savedUpper);
}
