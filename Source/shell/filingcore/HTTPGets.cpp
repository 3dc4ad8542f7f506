#include "HTTPGets.h"

#include "DebugOutput.h"
#include "Exceptions.h"
#include "GetIEProxy.h"
#include "HttpTransport.h"
#include "Presenter.h"
#include "SafeFile.h"
#include "TextCompat.h"

#include <QCoreApplication>
#include <QObject>

#include <climits>

namespace {

// Where a request goes: scheme prefixes give the port (80, or 443 for https), HTTPPort or
// a port in the address overrides it. Only TLS connections are made: https, or a bare
// address on port 443.
struct Target
{
    bool secure = false;
    QString url;
};

Target targetOf(const THTTPGetSettings &s)
{
    const QString lower = s.URL.toLower();
    QString rest = s.URL;
    int port = 80;
    bool https = false;
    bool plainHttp = false;
    if (lower.startsWith(QLatin1String("http://"))) {
        rest = s.URL.mid(7);
        plainHttp = true;
    } else if (lower.startsWith(QLatin1String("https://"))) {
        rest = s.URL.mid(8);
        port = 443;
        https = true;
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString host = slash < 0 ? rest : rest.left(slash);
    QString object = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        port = plat::strToIntDef(host.mid(colon + 1), port);
        host.truncate(colon);
    }
    if (!plat::trim(s.HTTPPort).isEmpty())
        port = plat::strToIntDef(plat::trim(s.HTTPPort), port);
    Target t;
    t.secure = !host.isEmpty() && (https || (!plainHttp && port == 443));
    t.url = QStringLiteral("https://") + host + QLatin1Char(':') + QString::number(port) + object;
    return t;
}

// Puts the downloaded file in place; false (the old file kept) when that fails.
bool commitDownload(plat::SafeFileWriter &file)
{
    try {
        file.commit();
        return true;
    } catch (const Exception &e) {
        plat::debugOutput(e.message());
        return false;
    }
}

std::optional<QString> proxyFor(const THTTPGetSettings &s, const QString &url)
{
    if (s.UseProxy)
        return s.ProxyURL + QLatin1Char(':') + s.ProxyPort;
    return SystemProxyFor(url);
}

QString statusError(int status)
{
    switch (status) {
    case 401:
        return QStringLiteral("401( 未授權的請求訊息！)");
    case 404:
        return QStringLiteral("404( 找不到網頁！)");
    case 500:
        return QStringLiteral("500( 伺服器內部發生錯誤！)");
    case 0:
        return {};
    default:
        return QString::number(status) + QStringLiteral("( 無法取得主機回應！)");
    }
}

int clampInt(qint64 value)
{
    return int(qBound(qint64(0), value, qint64(INT_MAX)));
}

} // namespace

// --- worker ----------------------------------------------------------------------------

THTTPGetThread::THTTPGetThread(const THTTPGetSettings &Settings, bool ToFile, TProgress OnProgress,
                               std::function<void()> OnEnd)
    : FSettings(Settings), FToFile(ToFile), FOnProgress(std::move(OnProgress)), FOnEnd(std::move(OnEnd))
{}

THTTPGetThread::~THTTPGetThread()
{
    Terminate();
    WaitFor();
}

void THTTPGetThread::Start()
{
    FThread = std::thread([this] {
        Execute();
        if (FOnEnd)
            FOnEnd();
    });
}

void THTTPGetThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

bool THTTPGetThread::Stopped()
{
    if (!FTerminated)
        return false;
    FResultFlag = false;
    FError = plat::httpErrorText(plat::HttpError::Cancelled);
    return true;
}

void THTTPGetThread::Execute()
{
    FResultFlag = false;
    try {
        const Target target = targetOf(FSettings);
        if (Stopped())
            return;
        if (!target.secure) {
            FError = plat::httpErrorText(plat::HttpError::InvalidUrl);
            return;
        }
        plat::HttpRequest request;
        request.url = target.url;
        request.method = FSettings.PostQuery.isEmpty() ? plat::HttpRequest::Get : plat::HttpRequest::Post;
        if (!FSettings.PostQuery.isEmpty()) {
            request.rawBody = FSettings.PostQuery.toUtf8();
            request.rawContentType = "application/x-www-form-urlencoded";
        }
        request.http10 = true;
        request.bufferSize = 2562;
        request.userAgent = FSettings.Agent.toUtf8();
        request.userName = FSettings.UserName;
        request.password = FSettings.Password;
        if (!FSettings.AcceptTypes.isEmpty())
            request.headers.emplace_back("Accept", FSettings.AcceptTypes.toUtf8());
        if (!FSettings.Referer.isEmpty())
            request.headers.emplace_back("Referer", FSettings.Referer.toUtf8());
        if (!FSettings.UseCache) {
            request.headers.emplace_back("Pragma", "no-cache");
            request.headers.emplace_back("Cache-Control", "no-cache");
        }
        request.options.proxy = proxyFor(FSettings, target.url);
        request.options.followRedirects = true;
        request.cancel = &FTerminated;

        // A file is written beside its target and put in place, flushed to disk, only when
        // complete.
        std::unique_ptr<plat::SafeFileWriter> file;
        QByteArray text;
        if (FToFile) {
            try {
                file = std::make_unique<plat::SafeFileWriter>(FSettings.FileName);
            } catch (const Exception &) {
                FError = plat::httpErrorText(plat::HttpError::SinkFailed);
                return;
            }
        }
        request.bodySink = [&file, &text](const char *data, qsizetype size) {
            if (file)
                return file->write(data, size) == size;
            text.append(data, size);
            return true;
        };
        request.onProgress = [this](qint64 expected, qint64 received) {
            FBytesRead = received;
            if (FOnProgress)
                FOnProgress(expected < 0 ? 0 : expected, received);
        };

        const plat::HttpReply reply = plat::httpTransport().perform(request);
        if (Stopped())
            return;
        FBytesRead = reply.received;
        FFileSize = reply.contentLength >= 0 ? reply.contentLength : reply.received;
        if (reply.error != plat::HttpError::None) {
            FError = reply.errorText;
            return;
        }
        if (reply.status != 200) {
            FError = statusError(reply.status);
            return;
        }
        if (FSettings.BinaryData && reply.contentLength < 0)
            return;
        if (FToFile) {
            const bool complete = reply.contentLength < 0 || reply.received == reply.contentLength;
            FResultFlag = complete && commitDownload(*file);
            if (!FResultFlag)
                FError = plat::httpErrorText(plat::HttpError::SinkFailed);
        } else {
            FResult = QString::fromUtf8(text);
            FResultFlag = reply.received > 0;
        }
    } catch (const std::exception &) {
        // The result flag keeps its value.
    }
}

// --- component -------------------------------------------------------------------------

THTTPGet::THTTPGet(TComponent *AOwner)
    : TComponent(AOwner), FNotifier(std::make_unique<QObject>()), FAlive(std::make_shared<bool>(true))
{}

THTTPGet::~THTTPGet()
{
    *FAlive = false;
    if (FThread) {
        FThread->Terminate();
        FThread->WaitFor();
        FThread.reset();
    }
    FNotifier.reset(); // drops what the worker posted and nobody took
}

THTTPGetSettings THTTPGet::Settings() const
{
    THTTPGetSettings s;
    s.UseProxy = UseProxy;
    s.ProxyURL = ProxyURL;
    s.ProxyPort = ProxyPort;
    s.HTTPPort = HTTPPort;
    s.AcceptTypes = AcceptTypes;
    s.Agent = Agent;
    s.BinaryData = BinaryData;
    s.URL = URL;
    s.UseCache = UseCache;
    s.FileName = FileName;
    s.UserName = UserName;
    s.Password = Password;
    s.PostQuery = PostQuery;
    s.Referer = Referer;
    return s;
}

QString THTTPGet::GetFile(TConnectionLayer aConnectionLayer)
{
    return aConnectionLayer == clIndy ? Synchronous() : Start(true);
}

QString THTTPGet::GetString(TConnectionLayer aConnectionLayer)
{
    return aConnectionLayer == clIndy ? Synchronous() : Start(false);
}

void THTTPGet::Abort()
{
    if (FThread) {
        FThread->Terminate();
        FResult = false;
    }
}

QString THTTPGet::Start(bool ToFile)
{
    if (FThread)
        return {};
    QObject *notifier = FNotifier.get();
    auto progress = [this, notifier](qint64 total, qint64 read) {
        QMetaObject::invokeMethod(
            notifier,
            [this, total, read] {
                if (OnProgress)
                    OnProgress(this, clampInt(total), clampInt(read));
            },
            Qt::QueuedConnection);
    };
    auto end = [this, notifier] {
        QMetaObject::invokeMethod(
            notifier, [this] { ThreadDone(); }, Qt::QueuedConnection);
    };
    FThread = std::make_unique<THTTPGetThread>(Settings(), ToFile, progress, end);
    FThread->Start();
    if (!QCoreApplication::instance()) {
        // Without an event loop nothing posted would arrive: wait here.
        FThread->WaitFor();
        ThreadDone();
        return {};
    }
    if (WaitThread) {
        const std::shared_ptr<bool> alive = FAlive;
        while (*alive && FThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return {};
}

void THTTPGet::ThreadDone()
{
    if (!FThread)
        return;
    const std::unique_ptr<THTTPGetThread> thread = std::move(FThread);
    thread->WaitFor();
    FResult = thread->ResultFlag();
    // A handler may free this component: nothing of it is touched after the event.
    if (!FResult) {
        if (OnError)
            OnError(this, thread->Error());
    } else if (thread->ToFile()) {
        if (OnDoneFile)
            OnDoneFile(this, thread->FileName(), clampInt(thread->FileSize()));
    } else if (OnDoneString) {
        OnDoneString(this, thread->Result());
    }
}

QString THTTPGet::Synchronous()
{
    plat::HttpRequest request;
    request.url = URL;
    request.userAgent = Agent.toUtf8();
    if (!AcceptTypes.isEmpty())
        request.headers.emplace_back("Accept", AcceptTypes.toUtf8());
    request.options.proxy = proxyFor(Settings(), URL);
    if (!PostQuery.isEmpty()) {
        request.method = plat::HttpRequest::Post;
        const QStringList pairs = PostQuery.split(QLatin1Char('&'));
        for (const QString &pair : pairs) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            request.fields.push_back({eq < 0 ? pair : pair.left(eq), eq < 0 ? QString() : pair.mid(eq + 1)});
        }
    } else {
        request.method = plat::HttpRequest::Get;
        request.options.followRedirects = true;
    }
    const plat::HttpReply reply = plat::httpTransport().perform(request);
    if (reply.ok())
        return plat::replyText(reply);
    plat::MessageBoxRequest box;
    box.caption = QStringLiteral("系統異常例外");
    box.text =
        reply.error != plat::HttpError::None ? reply.errorText : QStringLiteral("HTTP %1").arg(reply.status);
    box.icon = plat::MsgIcon::Error;
    plat::presenter().messageBox(box);
    return {};
}
