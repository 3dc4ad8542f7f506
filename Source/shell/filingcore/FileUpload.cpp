/*
 * Tests whether a service answers and posts form fields plus a file to it, reporting through the
 * OnError and OnDoneString callbacks. InitParamData stores the addresses and creates the
 * connection object that CheckConnectURL and DoUpload both require. Each of them then settles the
 * proxy and waits in the transport until the reply is there. OnTimeOut can end that wait from
 * another thread by setting the connection's cancel flag, which is why FHTTP is shared and guarded
 * by a mutex.
 */
#include "FileUpload.h"

#include "Clock.h"
#include "GetIEProxy.h"
#include "HttpTransport.h"

#include <QCoreApplication>
#include <QUrl>

#include <atomic>

namespace {
const QString CheckFailedText = QStringLiteral("連線失敗，請確認網路連線是否正常!");
const QString NetworkFailedText = QStringLiteral("網路連線失敗，請確認您的網路設定，是否設有防火牆且有開啟TCP"
                                                 " Port 443或被防毒軟體阻擋，或洽貴單位資訊人員！");
const QString UnreadableText = QStringLiteral("上傳失敗，讀取檔案發生錯誤，請確認檔案是否正確!");
const QString ConnectionClosedText = QStringLiteral("上傳失敗，連線已中斷，請確認網路連線狀況!");
const QString UploadFailedText = QStringLiteral("上傳失敗!");
const QString NotReadyText = QStringLiteral("連線元件尚未備妥");
constexpr int ShortestInterval = 1000;

// A transport error has its own text; a reply that arrived with a refusing status, such as 404,
// becomes "HTTP 404".
QString failureText(const plat::HttpReply &reply)
{
    if (reply.error != plat::HttpError::None)
        return reply.errorText;
    return QStringLiteral("HTTP %1").arg(reply.status);
}

// Runs waiting events before a failure is reported. Their handlers may call into the same object,
// so its state can change during this call. Without an application object there is no event queue
// to serve.
void pumpPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
} // namespace

// The connection of one check or upload; its cancel flag is the disconnect.
struct TFileUpload::THttpClient
{
    std::atomic<bool> cancel{false};
};

TFileUpload::TFileUpload(TComponent *AOwner) : TComponent(AOwner) {}

TFileUpload::~TFileUpload() = default;

std::shared_ptr<TFileUpload::THttpClient> TFileUpload::Client() const
{
    // The caller gets its own reference, so the cancel flag that a request points to stays valid
    // even if FHTTP is reset meanwhile.
    std::lock_guard lock(FClientMutex);
    return FHTTP;
}

void TFileUpload::ReleaseClient()
{
    std::lock_guard lock(FClientMutex);
    FHTTP.reset();
}

void TFileUpload::Fire(const TResultEvent &event, const QString &text)
{
    if (event)
        event(this, text);
}

void TFileUpload::InitParamData(const QStringList &islParamLists, const QString &isCheckURL,
                                const QString &isUploadURL, const QString &isUploadFile, bool ibUseProxy,
                                const QString &isProxyServer, int iiProxyPort, const QString &isSeal)
{
    ParamLists = islParamLists;
    CheckURL = isCheckURL;
    UploadURL = isUploadURL;
    UploadFile = isUploadFile;
    FUseProxy = ibUseProxy;
    FProxyServer = isProxyServer;
    FProxyPort = iiProxyPort;
    FSeal = isSeal;
    FResponse.clear();
    FIsConnect = false;
    {
        std::lock_guard lock(FClientMutex);
        // A new object also means a fresh cancel flag: OnTimeOut sets it and nothing sets it back,
        // so a cancelled connection stays cancelled.
        FHTTP = std::make_shared<THttpClient>();
    }
    // Without a limit from SetTimeOut the interval returns to 180000, which drops the shift that
    // DoUpload added last time.
    if (ClientUploadTimeOut == 0)
        TimerInterval = 180000;
}

void TFileUpload::SetTimeOut(int iiTestTimeOut, bool ibUploadTimeOutOpen, int iiUploadTimeOut)
{
    ClientTestTimeOut = iiTestTimeOut;
    ClientUploadTimeOutOpen = ibUploadTimeOutOpen;
    ClientUploadTimeOut = iiUploadTimeOut;
    if (iiUploadTimeOut > 0)
        TimerInterval = iiUploadTimeOut;
}

void TFileUpload::SetProxyInfo()
{
    // A proxy given by the caller is used as it stands; otherwise the system settings are read
    // again before every request.
    if (FUseProxy)
        return;
    FProxyServer.clear();
    FProxyPort = 0;
    TProxyInfo info;
    const unsigned long rc = GetIEProxyInfo(UploadURL, info);
    // A failed lookup is reported through OnError, but the server stays empty and the callers go
    // on, so the request is then tried without a proxy.
    switch (rc) {
    case 0:
        break;
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT:
        Fire(OnError, QStringLiteral("取得proxy資訊失敗! (12166)Error in proxy auto-config script code"));
        return;
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
        Fire(OnError,
             QStringLiteral("取得proxy資訊失敗! (12167)Unable to download proxy auto-config script"));
        return;
    case ERROR_WINHTTP_AUTODETECTION_FAILED:
        Fire(OnError, QStringLiteral("取得proxy資訊失敗! (12180)WPAD detection failed"));
        return;
    default:
        Fire(OnError, QStringLiteral("取得proxy資訊失敗! ") + QString::number(rc));
        return;
    }
    // For a host on the bypass list FProxyServer stays empty, which ProxyText turns into a direct
    // connection.
    if (ProxyBypassed(QUrl(UploadURL).host(), info.ProxyBypass))
        return;
    ProxyServerForHttps(info.ProxyURL, FProxyServer, FProxyPort);
}

QString TFileUpload::ProxyText() const
{
    if (FProxyServer.isEmpty())
        return QString(); // no proxy
    return FProxyPort > 0 ? FProxyServer + QLatin1Char(':') + QString::number(FProxyPort) : FProxyServer;
}

void TFileUpload::CheckConnectURL()
{
    FIsConnect = false;
    const std::shared_ptr<THttpClient> client = Client();
    if (!client) {
        Fire(OnError, NetworkFailedText + NotReadyText);
        return;
    }
    SetProxyInfo();
    plat::HttpRequest request;
    request.method = plat::HttpRequest::Get;
    request.url = CheckURL;
    request.options.totalTimeoutMs = ClientTestTimeOut > 0 ? ClientTestTimeOut : 30000;
    request.options.proxy = ProxyText();
    request.cancel = &client->cancel;
    const plat::HttpReply reply = plat::httpTransport().perform(request);
    if (!reply.ok()) {
        pumpPending();
        Fire(OnError, NetworkFailedText + failureText(reply));
        ReleaseClient();
        return;
    }
    FResponse = plat::replyText(reply);
    // An empty reply leaves IsConnect() false without calling OnError, so the caller has to test
    // IsConnect() after the check.
    if (FResponse.isEmpty())
        return;
    if (FResponse.contains(QLatin1String("VERSION")) && FResponse.contains(QLatin1String("VERSION DATE")))
        FIsConnect = true;
    else
        Fire(OnError, CheckFailedText);
}

void TFileUpload::DoUpload()
{
    // With no fields nothing is sent, no callback fires and the connection is kept.
    if (ParamLists.isEmpty())
        return;
    const std::shared_ptr<THttpClient> client = Client();
    if (!client) {
        Fire(OnError, UploadFailedText + NotReadyText);
        return;
    }
    plat::HttpRequest request;
    request.method = plat::HttpRequest::Post;
    request.url = UploadURL;
    for (const QString &line : std::as_const(ParamLists)) {
        // Splits at the first "=", so "a=b=c" gives name "a" and value "b=c"; a line without "="
        // becomes a field with an empty value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        plat::HttpPart part;
        part.name = eq < 0 ? line : line.left(eq);
        part.data = (eq < 0 ? QString() : line.mid(eq + 1)).toUtf8();
        request.parts.push_back(part);
    }
    if (!FSeal.isEmpty())
        request.parts.push_back({QStringLiteral("seal"), FSeal.toUtf8(), {}, {}, {}});
    request.parts.push_back({QStringLiteral("uploadFile"), {}, UploadFile, {}, "file"});

    // Spread the deadline of many clients by up to 14 seconds either way.
    const int jitter = plat::randomInt(15) * 1000;
    // Draws 0 to 14 seconds and then the sign: 180000 ends up between 166000 and 194000. A short
    // interval could fall below zero, as 5000 - 14000 = -9000 does, and is raised to 1000.
    TimerInterval += plat::randomInt(2) % 2 == 0 ? -jitter : jitter;
    if (TimerInterval < ShortestInterval)
        TimerInterval = ShortestInterval;
    request.options.totalTimeoutMs = ClientUploadTimeOutOpen ? TimerInterval : 0;
    SetProxyInfo();
    request.options.proxy = ProxyText();
    request.cancel = &client->cancel;

    const plat::HttpReply reply = plat::httpTransport().perform(request);
    if (reply.ok()) {
        // OnDoneString receives the service's text for any successful reply; whether the service
        // accepted the file has to be read from that text.
        Fire(OnDoneString, plat::replyText(reply));
    } else {
        pumpPending();
        QString text = UploadFailedText;
        switch (reply.error) {
        case plat::HttpError::FileUnreadable:
            text = UnreadableText;
            break;
        case plat::HttpError::ConnectionLost:
        case plat::HttpError::Timeout:
        case plat::HttpError::Cancelled:
            text = ConnectionClosedText;
            break;
        default:
            break;
        }
        Fire(OnError, text + failureText(reply));
    }
    // Releases the connection after success and failure alike, and after the callback, so a new
    // InitParamData belongs after DoUpload has returned and not inside a handler.
    ReleaseClient();
}

void TFileUpload::OnTimeOut(TComponent *Sender)
{
    (void)Sender;
    // The local reference keeps the flag alive if the upload releases the connection at the same
    // moment; with no connection the call does nothing.
    if (const std::shared_ptr<THttpClient> client = Client())
        client->cancel = true;
}
