#include "HttpTransport.h"

#include "DebugOutput.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace plat {

QString httpErrorText(HttpError error)
{
    switch (error) {
    case HttpError::None: return {};
    case HttpError::InvalidUrl: return QStringLiteral("只接受 https 開頭的安全連線位址");
    case HttpError::ConnectFailed: return QStringLiteral("無法連線到伺服器");
    case HttpError::ConnectTimeout: return QStringLiteral("連線到伺服器逾時");
    case HttpError::Timeout: return QStringLiteral("等候伺服器回應逾時");
    case HttpError::Stalled: return QStringLiteral("伺服器傳輸速度過慢，連線已中斷");
    case HttpError::CertUntrusted: return QStringLiteral("伺服器憑證不是由受信任的憑證機構簽發");
    case HttpError::CertExpired: return QStringLiteral("伺服器憑證已過期或尚未生效");
    case HttpError::CertHostMismatch: return QStringLiteral("伺服器憑證與連線的主機名稱不符");
    case HttpError::TlsVersion: return QStringLiteral("伺服器不支援 TLS 1.2 以上的安全連線");
    case HttpError::TlsHandshake: return QStringLiteral("無法建立安全連線");
    case HttpError::Redirect: return QStringLiteral("伺服器要求轉址，已拒絕");
    case HttpError::ReplyTooLarge: return QStringLiteral("伺服器回應的資料過大，已拒絕");
    case HttpError::ConnectionLost: return QStringLiteral("與伺服器的連線中斷");
    case HttpError::FileUnreadable: return QStringLiteral("無法讀取要傳送的檔案");
    case HttpError::SinkFailed: return QStringLiteral("無法儲存接收的資料");
    case HttpError::Cancelled: return QStringLiteral("連線已取消");
    case HttpError::Other: return QStringLiteral("網路連線失敗");
    }
    return QStringLiteral("網路連線失敗");
}

namespace {
// A positive number from the settings; a missing, unreadable or non-positive one (which
// would switch a limit off) gives the default.
qint64 limitSetting(const char *name, qint64 defaultValue)
{
    bool ok = false;
    const qint64 value = appSetting(QLatin1String(name), defaultValue).toLongLong(&ok);
    return ok && value > 0 ? value : defaultValue;
}
} // namespace

HttpOptions HttpOptions::fromSettings()
{
    HttpOptions o;
    o.connectTimeoutMs = int(qMin<qint64>(limitSetting("HttpsConnectTimeoutMs", o.connectTimeoutMs), 600000));
    o.lowSpeedLimit = int(qMin<qint64>(limitSetting("HttpsLowSpeedLimit", o.lowSpeedLimit), 1 << 30));
    o.lowSpeedTimeSec = int(qMin<qint64>(limitSetting("HttpsLowSpeedTime", o.lowSpeedTimeSec), 3600));
    o.maxReplyBytes = limitSetting("HttpsMaxReplyBytes", o.maxReplyBytes);
    o.caBundle = appSetting(QStringLiteral("HttpsCaBundle"), QString()).toString();
    return o;
}

QString addressForLog(const QString &url)
{
    QString text = url;
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        text.truncate(cut);
    const QUrl parsed(text, QUrl::TolerantMode);
    if (!parsed.isValid())
        return QStringLiteral("(unreadable address)");
    return parsed.adjusted(QUrl::RemoveUserInfo).toString();
}

QString replyText(const HttpReply &reply)
{
    const QByteArray type = reply.contentType.toLower();
    const qsizetype at = type.indexOf("charset=");
    if (at < 0)
        return QString::fromUtf8(reply.body);
    QByteArray name = type.mid(at + 8);
    const qsizetype end = name.indexOf(';');
    if (end >= 0)
        name.truncate(end);
    name = name.trimmed();
    if (name.size() >= 2 && (name.startsWith('"') || name.startsWith('\'')))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty() || name == "utf-8" || name == "utf8")
        return QString::fromUtf8(reply.body);
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return QString::fromUtf8(reply.body);
    return decoder.decode(reply.body);
}

QByteArray formEncode(const std::vector<HttpField> &fields)
{
    static const char hex[] = "0123456789ABCDEF";
    auto encode = [](const QString &text, QByteArray &out) {
        const QByteArray utf8 = text.toUtf8();
        for (const char ch : utf8) {
            const auto c = static_cast<unsigned char>(ch);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                || c == '.' || c == '_' || c == '~') {
                out.append(char(c));
            } else {
                out.append('%');
                out.append(hex[c >> 4]);
                out.append(hex[c & 15]);
            }
        }
    };
    QByteArray out;
    for (const HttpField &field : fields) {
        if (!out.isEmpty())
            out.append('&');
        encode(field.name, out);
        out.append('=');
        encode(field.value, out);
    }
    return out;
}

namespace {

bool initCurl()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

bool isHttpsUrl(const QString &url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && url.size() > 8;
}

// State of one transfer, shared with the callbacks.
struct Transfer
{
    const HttpRequest *request = nullptr;
    HttpReply *reply = nullptr;
    CURL *curl = nullptr;
    bool tooLarge = false;
    bool sinkFailed = false;
    bool cancelled = false;
    int tlsAlert = -1;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    const HttpOptions &o = t->request->options;
    if (t->reply->received == 0) {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK)
            t->reply->contentLength = announced;
        if (t->reply->contentLength > o.maxReplyBytes) {
            t->tooLarge = true;
            return 0;
        }
    }
    if (t->reply->received + qint64(bytes) > o.maxReplyBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->reply->received += qint64(bytes);
    if (t->request->bodySink) {
        if (!t->request->bodySink(data, qsizetype(bytes))) {
            t->sinkFailed = true;
            return 0;
        }
    } else {
        t->reply->body.append(data, qsizetype(bytes));
    }
    if (t->request->onProgress)
        t->request->onProgress(t->reply->contentLength, t->reply->received);
    return bytes;
}

int onTransferInfo(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->request->cancel && t->request->cancel->load()) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

// Remembers a protocol-version alert, sent or received: the one sign that the peers found
// no TLS version in common.
void onTlsInfo(const SSL *ssl, int where, int value)
{
    if (!(where & SSL_CB_ALERT))
        return;
    auto *t = static_cast<Transfer *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), 0));
    if (t && (value & 0xff) == SSL_AD_PROTOCOL_VERSION)
        t->tlsAlert = SSL_AD_PROTOCOL_VERSION;
}

CURLcode onSslContext(CURL *, void *context, void *user)
{
    auto *ctx = static_cast<SSL_CTX *>(context);
    if (SSL_CTX_set_ex_data(ctx, 0, user) != 1)
        return CURLE_SSL_CONNECT_ERROR;
    SSL_CTX_set_info_callback(ctx, onTlsInfo);
    return CURLE_OK;
}

// Collects the first failure of a series of curl_easy_setopt calls.
struct Options
{
    CURL *curl;
    CURLcode rc = CURLE_OK;
    template <typename T> void set(CURLoption option, T value)
    {
        if (rc == CURLE_OK)
            rc = curl_easy_setopt(curl, option, value);
    }
};

struct CurlDeleter
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};

QByteArray noProxyList(const HttpOptions &o)
{
    QByteArray env = qgetenv("no_proxy");
    if (env.isEmpty())
        env = qgetenv("NO_PROXY");
    if (env.trimmed() == "*")
        return "*";
    QByteArray list = "127.0.0.1,localhost,::1";
    if (!o.noProxy.isEmpty())
        list += ',' + o.noProxy.toUtf8();
    if (!env.isEmpty())
        list += ',' + env;
    return list;
}

// The TLS policy and the limits every connection of the program gets.
void setCommonOptions(Options &s, const HttpOptions &o, const QByteArray &caBundle, const QByteArray &noProxy,
                      const QByteArray &proxy)
{
    s.set(CURLOPT_NOSIGNAL, 1L);
    s.set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    s.set(CURLOPT_SSL_VERIFYPEER, 1L);
    s.set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.isEmpty())
        s.set(CURLOPT_CAINFO, caBundle.constData());
    s.set(CURLOPT_CONNECTTIMEOUT_MS, long(o.connectTimeoutMs));
    s.set(CURLOPT_NOPROXY, noProxy.constData());
    if (o.proxy.has_value())
        s.set(CURLOPT_PROXY, proxy.constData());
}

HttpError classify(CURLcode rc, const Transfer &t, const HttpOptions &o, qint64 elapsedMs, const char *detail)
{
    if (t.cancelled)
        return HttpError::Cancelled;
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        return HttpError::ReplyTooLarge;
    if (t.sinkFailed)
        return HttpError::SinkFailed;
    if (t.tlsAlert == SSL_AD_PROTOCOL_VERSION)
        return HttpError::TlsVersion;
    long redirects = 0;
    curl_easy_getinfo(t.curl, CURLINFO_REDIRECT_COUNT, &redirects);
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return redirects > 0 ? HttpError::Redirect : HttpError::InvalidUrl;
    case CURLE_URL_MALFORMAT:
        return HttpError::InvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return HttpError::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t secured = 0;
        curl_easy_getinfo(t.curl, CURLINFO_APPCONNECT_TIME_T, &secured);
        if (secured == 0)
            return HttpError::ConnectTimeout;
        if (o.totalTimeoutMs > 0 && elapsedMs >= o.totalTimeoutMs)
            return HttpError::Timeout;
        return HttpError::Stalled;
    }
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verify = 0;
        curl_easy_getinfo(t.curl, CURLINFO_SSL_VERIFYRESULT, &verify);
        if (verify == X509_V_ERR_CERT_HAS_EXPIRED || verify == X509_V_ERR_CERT_NOT_YET_VALID)
            return HttpError::CertExpired;
        // libcurl checks the host name itself after the chain and then reports no
        // particular verification result.
        const bool hostText = QByteArray(detail).toLower().contains("host name");
        if (verify == X509_V_OK || verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH
            || (verify == X509_V_ERR_UNSPECIFIED && hostText))
            return HttpError::CertHostMismatch;
        return HttpError::CertUntrusted;
    }
    case CURLE_SSL_CONNECT_ERROR: {
        const QByteArray text = QByteArray(detail).toLower();
        if (text.contains("unsupported protocol") || text.contains("protocol version"))
            return HttpError::TlsVersion;
        return HttpError::TlsHandshake;
    }
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return HttpError::TlsHandshake;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpError::Redirect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HttpError::ConnectionLost;
    case CURLE_READ_ERROR:
        return HttpError::FileUnreadable;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpError::Cancelled;
    case CURLE_WRITE_ERROR:
        return HttpError::SinkFailed;
    default:
        return HttpError::Other;
    }
}

HttpReply failure(HttpError error)
{
    HttpReply reply;
    reply.error = error;
    reply.errorText = httpErrorText(error);
    return reply;
}

void logFailure(const HttpRequest &request, const HttpReply &reply, int curlCode)
{
    if (!debugOutputEnabled())
        return;
    const QString method = request.method == HttpRequest::Get ? QStringLiteral("GET") : QStringLiteral("POST");
    debugOutput(QStringLiteral("HTTPS %1 %2 failed: %3 (curl %4, status %5)")
                    .arg(method, addressForLog(request.url), reply.errorText)
                    .arg(curlCode)
                    .arg(reply.status));
}

// Builds the multipart form; a part's file must be readable before anything is sent.
bool buildMime(CURL *curl, const std::vector<HttpPart> &parts, curl_mime *mime, HttpError &error)
{
    for (const HttpPart &p : parts) {
        curl_mimepart *part = curl_mime_addpart(mime);
        if (!part) {
            error = HttpError::Other;
            return false;
        }
        CURLcode rc = curl_mime_name(part, p.name.toUtf8().constData());
        if (!p.filePath.isEmpty()) {
            QFile probe(p.filePath);
            if (!probe.open(QIODevice::ReadOnly)) {
                error = HttpError::FileUnreadable;
                return false;
            }
            probe.close();
            if (rc == CURLE_OK)
                rc = curl_mime_filedata(part, QFile::encodeName(p.filePath).constData());
        } else if (rc == CURLE_OK) {
            rc = curl_mime_data(part, p.data.constData(), size_t(p.data.size()));
        }
        if (rc == CURLE_OK && !p.fileName.isEmpty())
            rc = curl_mime_filename(part, p.fileName.toUtf8().constData());
        if (rc == CURLE_OK && !p.contentType.isEmpty())
            rc = curl_mime_type(part, p.contentType.constData());
        if (rc != CURLE_OK) {
            error = HttpError::Other;
            return false;
        }
    }
    (void)curl;
    return true;
}

} // namespace

HttpReply CurlHttpTransport::perform(const HttpRequest &request)
{
    if (!isHttpsUrl(request.url))
        return failure(HttpError::InvalidUrl);
    if (!initCurl())
        return failure(HttpError::Other);
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return failure(HttpError::Other);

    HttpReply reply;
    Transfer t;
    t.request = &request;
    t.reply = &reply;
    t.curl = curl.get();
    const HttpOptions &o = request.options;
    const QByteArray url = request.url.toUtf8();
    const QByteArray caBundle = QFile::encodeName(o.caBundle);
    const QByteArray noProxy = noProxyList(o);
    const QByteArray proxy = o.proxy.value_or(QString()).toUtf8();
    const QByteArray user = request.userName.toUtf8();
    const QByteArray password = request.password.toUtf8();
    char detail[CURL_ERROR_SIZE] = {};

    Options s{curl.get()};
    s.set(CURLOPT_URL, url.constData());
    s.set(CURLOPT_PROTOCOLS_STR, "https");
    s.set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    setCommonOptions(s, o, caBundle, noProxy, proxy);
    s.set(CURLOPT_ERRORBUFFER, detail);
    s.set(CURLOPT_LOW_SPEED_LIMIT, long(o.lowSpeedLimit));
    s.set(CURLOPT_LOW_SPEED_TIME, long(o.lowSpeedTimeSec));
    if (o.totalTimeoutMs > 0)
        s.set(CURLOPT_TIMEOUT_MS, long(o.totalTimeoutMs));
    s.set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(o.maxReplyBytes));
    s.set(CURLOPT_SSL_CTX_FUNCTION, onSslContext);
    s.set(CURLOPT_SSL_CTX_DATA, static_cast<void *>(&t));
    s.set(CURLOPT_WRITEFUNCTION, onBody);
    s.set(CURLOPT_WRITEDATA, static_cast<void *>(&t));
    s.set(CURLOPT_NOPROGRESS, 0L);
    s.set(CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    s.set(CURLOPT_XFERINFODATA, static_cast<void *>(&t));
    const bool followRedirects = request.method == HttpRequest::Get && o.followRedirects;
    s.set(CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    s.set(CURLOPT_MAXREDIRS, 5L);
    if (request.http10)
        s.set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    if (request.bufferSize > 0)
        s.set(CURLOPT_BUFFERSIZE, long(request.bufferSize));
    if (!request.userAgent.isEmpty())
        s.set(CURLOPT_USERAGENT, request.userAgent.constData());
    if (!user.isEmpty()) {
        s.set(CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        s.set(CURLOPT_USERNAME, user.constData());
        s.set(CURLOPT_PASSWORD, password.constData());
    }

    std::unique_ptr<curl_slist, CurlDeleter> headers;
    auto addHeader = [&headers](const QByteArray &line) {
        curl_slist *next = curl_slist_append(headers.get(), line.constData());
        if (!next)
            return false;
        (void)headers.release();
        headers.reset(next);
        return true;
    };
    bool headersOk = true;
    for (const auto &[name, value] : request.headers)
        headersOk = headersOk && addHeader(name + ": " + value);

    std::unique_ptr<curl_mime, CurlDeleter> mime;
    QByteArray body;
    if (request.method == HttpRequest::Get) {
        s.set(CURLOPT_HTTPGET, 1L);
    } else {
        headersOk = headersOk && addHeader("Expect:");
        if (!request.parts.empty()) {
            mime.reset(curl_mime_init(curl.get()));
            HttpError mimeError = HttpError::None;
            if (!mime || !buildMime(curl.get(), request.parts, mime.get(), mimeError))
                return failure(mime ? mimeError : HttpError::Other);
            s.set(CURLOPT_MIMEPOST, mime.get());
        } else {
            QByteArray contentType = "application/x-www-form-urlencoded";
            if (request.rawBody.has_value()) {
                body = *request.rawBody;
                if (!request.rawContentType.isEmpty())
                    contentType = request.rawContentType;
            } else {
                body = formEncode(request.fields);
            }
            headersOk = headersOk && addHeader("Content-Type: " + contentType);
            s.set(CURLOPT_POST, 1L);
            s.set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            s.set(CURLOPT_POSTFIELDS, body.constData());
        }
    }
    if (headers)
        s.set(CURLOPT_HTTPHEADER, headers.get());
    if (!headersOk || s.rc != CURLE_OK) {
        HttpReply failed = failure(HttpError::Other);
        logFailure(request, failed, int(s.rc));
        return failed;
    }

    QElapsedTimer clock;
    clock.start();
    const CURLcode rc = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    reply.status = int(status);
    char *contentType = nullptr;
    if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        reply.contentType = contentType;
    if (reply.contentLength < 0) {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK)
            reply.contentLength = announced;
    }

    if (rc != CURLE_OK) {
        reply.error = classify(rc, t, o, clock.elapsed(), detail);
    } else if (status >= 300 && status < 400 && status != 304) {
        reply.error = HttpError::Redirect;
    }
    if (reply.error != HttpError::None) {
        reply.errorText = httpErrorText(reply.error);
        if (reply.error != HttpError::Redirect)
            reply.body.clear();
        logFailure(request, reply, int(rc));
    }
    return reply;
}

bool CurlHttpTransport::probe(const QString &url, const HttpOptions &options)
{
    if (!initCurl())
        return false;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return false;
    const QByteArray target = url.toUtf8();
    const QByteArray caBundle = QFile::encodeName(options.caBundle);
    const QByteArray noProxy = noProxyList(options);
    const QByteArray proxy = options.proxy.value_or(QString()).toUtf8();
    Options s{curl.get()};
    s.set(CURLOPT_URL, target.constData());
    s.set(CURLOPT_PROTOCOLS_STR, "http,https");
    s.set(CURLOPT_CONNECT_ONLY, 1L);
    setCommonOptions(s, options, caBundle, noProxy, proxy);
    if (s.rc != CURLE_OK)
        return false;
    return curl_easy_perform(curl.get()) == CURLE_OK;
}

namespace {
std::atomic<HttpTransport *> g_transport{nullptr};
}

HttpTransport &httpTransport()
{
    static CurlHttpTransport real;
    HttpTransport *installed = g_transport.load();
    return installed ? *installed : real;
}

void setHttpTransport(HttpTransport *transport)
{
    g_transport.store(transport);
}

} // namespace plat
