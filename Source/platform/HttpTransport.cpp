/*
 * Sends HTTPS requests through libcurl and turns failures into an HttpError with a text for the
 * user. perform checks the address, initialises libcurl once and hands the request to a Call,
 * which sets connection, headers and body on its own handle, runs it and fills an HttpReply. The
 * callbacks share a Transfer with that Call and leave flags in it, from which classify tells apart
 * failures that libcurl reports under one code. probe only tests a connection, under the same TLS
 * rules. httpTransport returns the installed replacement if there is one, else the libcurl
 * transport.
 */
#include "HttpTransport.h"

#include "DebugOutput.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace plat {

QString httpErrorText(HttpError error)
{
    switch (error) {
    case HttpError::None:
        return {};
    case HttpError::InvalidUrl:
        return QStringLiteral("只接受 https 開頭的安全連線位址");
    case HttpError::ConnectFailed:
        return QStringLiteral("無法連線到伺服器");
    case HttpError::ConnectTimeout:
        return QStringLiteral("連線到伺服器逾時");
    case HttpError::Timeout:
        return QStringLiteral("等候伺服器回應逾時");
    case HttpError::Stalled:
        return QStringLiteral("伺服器傳輸速度過慢，連線已中斷");
    case HttpError::CertUntrusted:
        return QStringLiteral("伺服器憑證不是由受信任的憑證機構簽發");
    case HttpError::CertExpired:
        return QStringLiteral("伺服器憑證已過期或尚未生效");
    case HttpError::CertHostMismatch:
        return QStringLiteral("伺服器憑證與連線的主機名稱不符");
    case HttpError::TlsVersion:
        return QStringLiteral("伺服器不支援 TLS 1.2 以上的安全連線");
    case HttpError::TlsHandshake:
        return QStringLiteral("無法建立安全連線");
    case HttpError::Redirect:
        return QStringLiteral("伺服器要求轉址，已拒絕");
    case HttpError::ReplyTooLarge:
        return QStringLiteral("伺服器回應的資料過大，已拒絕");
    case HttpError::ConnectionLost:
        return QStringLiteral("與伺服器的連線中斷");
    case HttpError::FileUnreadable:
        return QStringLiteral("無法讀取要傳送的檔案");
    case HttpError::SinkFailed:
        return QStringLiteral("無法儲存接收的資料");
    case HttpError::Cancelled:
        return QStringLiteral("連線已取消");
    case HttpError::Other:
        return QStringLiteral("網路連線失敗");
    }
    // Reached only by a value that no case names.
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
    // Capped before the narrowing to int: 900000 becomes 600000 (ten minutes), while -5 or "abc"
    // has already been replaced by the default.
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
    // Query and fragment are cut before parsing, and user name and password are dropped after it,
    // as they can carry values that do not belong in a log. Text that does not parse is replaced
    // whole instead of echoed.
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
    // For example text/html; charset="Big5"; x=1 arrives here in lower case, loses "; x=1" and
    // then its quotes, and big5 names the decoder. A missing, empty or unknown name falls back to
    // UTF-8.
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

namespace {
// Overwrites a buffer that may hold a secret and empties it; one shared with another array is
// left to its other holder (overwriting it would change that one's text).
void wipe(QByteArray &bytes)
{
    // A plain memset just before the memory is released may be optimised away; OPENSSL_cleanse is
    // not.
    if (!bytes.isEmpty() && bytes.isDetached())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

bool isUnreserved(unsigned char c)
{
    // Fixed ASCII ranges do not depend on the locale. The remaining bytes get escaped, so a space
    // becomes %20 and not "+", and a character outside ASCII becomes one escape for each of its
    // UTF-8 bytes.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}
} // namespace

QByteArray formEncode(const std::vector<HttpField> &fields)
{
    static const char hex[] = "0123456789ABCDEF";
    // The values (a password among them) are taken apart once, and the body is sized before
    // it is written: a growing array would leave copies of them in freed memory.
    std::vector<QByteArray> utf8;
    utf8.reserve(fields.size() * 2);
    // An upper bound: name a with value "b c" counts 1 + 5 + 2 = 8, while a=b%20c takes 7, because
    // the first field needs no "&".
    qsizetype size = 0;
    for (const HttpField &field : fields) {
        for (const QString *text : {&field.name, &field.value}) {
            utf8.push_back(text->toUtf8());
            for (const char ch : utf8.back())
                size += isUnreserved(static_cast<unsigned char>(ch)) ? 1 : 3;
        }
        size += 2; // "=" and "&"
    }
    QByteArray out;
    out.reserve(size);
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Names sit at even places and values at odd ones, so an odd index is preceded by "=" and
        // an even one, after the first, by "&".
        if (i > 0)
            out.append(i % 2 ? '=' : '&');
        for (const char ch : std::as_const(utf8[i])) {
            const auto c = static_cast<unsigned char>(ch);
            if (isUnreserved(c)) {
                out.append(char(c));
            } else {
                out.append('%');
                out.append(hex[c >> 4]);
                out.append(hex[c & 15]);
            }
        }
        wipe(utf8[i]);
    }
    return out;
}

namespace {

bool initCurl()
{
    static std::once_flag once;
    static bool ok = false;
    // Runs once even when several threads send their first request together. A failure is
    // remembered and not tried again, so later requests fail as well.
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
    // The flags are set just before a callback stops the transfer, because libcurl then reports
    // only that a callback failed, not why.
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
    // With the first chunk the announced length is known, or -1 when the server gave none. One
    // above the limit ends the transfer before anything is stored.
    if (t->reply->received == 0) {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK)
            t->reply->contentLength = announced;
        if (t->reply->contentLength > o.maxReplyBytes) {
            t->tooLarge = true;
            return 0;
        }
    }
    // Counts the bytes that really arrive, as the announced length may be absent. With a limit of
    // 1000 and 900 received, 100 more pass, while 101 stop the transfer before the sink or the
    // body sees them.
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
        // A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
        return 1;
    }
    return 0;
}

// Remembers a protocol-version alert, sent or received: the one sign that the peers found
// no TLS version in common.
int transferIndex()
{
    // One slot number for the whole process, reserved on first use; the value in the slot belongs
    // to each SSL context. A negative number means that none could be reserved, which onSslContext
    // turns into a failed connection.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

void onTlsInfo(const SSL *ssl, int where, int value)
{
    if (!(where & SSL_CB_ALERT))
        return;
    // The callback gets only the SSL object, so the Transfer is found through the context where
    // onSslContext stored it. The value holds the alert level in its high byte and the description
    // in its low one: a fatal protocol-version alert is 0x0246, and the mask leaves 0x46, which is
    // 70.
    auto *t = static_cast<Transfer *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), transferIndex()));
    if (t && (value & 0xff) == SSL_AD_PROTOCOL_VERSION)
        t->tlsAlert = SSL_AD_PROTOCOL_VERSION;
}

CURLcode onSslContext(CURL *, void *context, void *user)
{
    auto *ctx = static_cast<SSL_CTX *>(context);
    if (transferIndex() < 0 || SSL_CTX_set_ex_data(ctx, transferIndex(), user) != 1)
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
        // curl_easy_setopt is variadic and converts nothing, so callers must pass exactly the type
        // an option expects: long, curl_off_t or a pointer. Hence the 1L constants and the long()
        // casts. After the first failure later calls do nothing, and rc keeps the first code.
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
    // A list set on the handle replaces libcurl's own reading of the environment, so the variable
    // is merged in by hand; the lower-case name wins when both are set.
    QByteArray env = qgetenv("no_proxy");
    if (env.isEmpty())
        env = qgetenv("NO_PROXY");
    // libcurl takes "*" as "no proxy for any host" only when it is the whole list, so nothing may
    // be added to it.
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
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    s.set(CURLOPT_NOSIGNAL, 1L);
    // Sets the lowest version accepted; TLS 1.3 can still be negotiated.
    s.set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    s.set(CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host being connected to.
    s.set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.isEmpty())
        s.set(CURLOPT_CAINFO, caBundle.constData());
    s.set(CURLOPT_CONNECTTIMEOUT_MS, long(o.connectTimeoutMs));
    s.set(CURLOPT_NOPROXY, noProxy.constData());
    // An unset proxy leaves the choice to the environment, while one that is set but empty turns
    // proxies off.
    if (o.proxy.has_value())
        s.set(CURLOPT_PROXY, proxy.constData());
}

HttpError classify(CURLcode rc, const Transfer &t, const HttpOptions &o, qint64 elapsedMs, const char *detail)
{
    // The flags come before the libcurl code, since a refused size and a failed sink both arrive
    // as CURLE_WRITE_ERROR and would otherwise both read as SinkFailed.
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
        // libcurl gives the same code for a refused scheme in the first address and in a redirect
        // target; the redirect count tells them apart.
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
        // Zero means the TLS handshake never finished, so time ran out while connecting. After the
        // handshake, with a total limit of 30000, an elapsed 30002 is Timeout; at 12000 the
        // low-speed rule must have ended the transfer, which is Stalled.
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
        if (verify == X509_V_OK || verify == X509_V_ERR_HOSTNAME_MISMATCH ||
            verify == X509_V_ERR_IP_ADDRESS_MISMATCH || (verify == X509_V_ERR_UNSPECIFIED && hostText))
            return HttpError::CertHostMismatch;
        return HttpError::CertUntrusted;
    }
    case CURLE_SSL_CONNECT_ERROR: {
        // Without a recorded alert the error text is the remaining sign of a version mismatch, for
        // instance when the local library refuses the server's version itself.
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
    const QString method =
        request.method == HttpRequest::Get ? QStringLiteral("GET") : QStringLiteral("POST");
    debugOutput(QStringLiteral("HTTPS %1 %2 failed: %3 (curl %4, status %5)")
                    .arg(method, addressForLog(request.url), reply.errorText)
                    .arg(curlCode)
                    .arg(reply.status));
}

// Builds the multipart form; a part's file must be readable before anything is sent.
bool buildMime(const std::vector<HttpPart> &parts, curl_mime *mime, HttpError &error)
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
        // Must come after curl_mime_filedata, which sets the part's file name to the base name of
        // the path; the requested name replaces that one.
        if (rc == CURLE_OK && !p.fileName.isEmpty())
            rc = curl_mime_filename(part, p.fileName.toUtf8().constData());
        if (rc == CURLE_OK && !p.contentType.isEmpty())
            rc = curl_mime_type(part, p.contentType.constData());
        if (rc != CURLE_OK) {
            error = HttpError::Other;
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

// One request on its own easy handle; keeps alive every buffer libcurl points into.
class Call
{
public:
    explicit Call(const HttpRequest &request)
        : m_request(request), m_curl(curl_easy_init()), m_set{m_curl.get()}
    {
        m_transfer.request = &request;
        m_transfer.reply = &m_reply;
        m_transfer.curl = m_curl.get();
    }
    // The body and the password are overwritten when the call ends. libcurl keeps a copy of
    // the password of its own, which it frees without overwriting.
    ~Call()
    {
        wipe(m_body);
        wipe(m_password);
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    HttpReply run()
    {
        if (!m_curl)
            return failure(HttpError::Other);
        setConnection();
        setRequest();
        HttpError bodyError = HttpError::None;
        if (!setBody(bodyError))
            return failure(bodyError);
        // Handed over only now, since setBody adds lines to the list too.
        if (m_headers)
            m_set.set(CURLOPT_HTTPHEADER, m_headers.get());
        // Failures from the three steps above surface here together, because Options keeps the
        // first code and addHeader only clears its flag. Nothing has been sent yet.
        if (!m_headersOk || m_set.rc != CURLE_OK) {
            const HttpReply failed = failure(HttpError::Other);
            logFailure(m_request, failed, int(m_set.rc));
            return failed;
        }
        QElapsedTimer clock;
        clock.start();
        const CURLcode rc = curl_easy_perform(m_curl.get());
        // Must run before the status is judged below, and also after a failure, so that the log
        // line can show the status.
        readInfo();
        // A transfer that completes can still be refused: a 3xx status that was not followed
        // counts as Redirect, except 304, which names no new address. A 404 or 500 is no error
        // here, so callers must look at the status themselves.
        if (rc != CURLE_OK)
            m_reply.error = classify(rc, m_transfer, m_request.options, clock.elapsed(), m_detail);
        else if (m_reply.status >= 300 && m_reply.status < 400 && m_reply.status != 304)
            m_reply.error = HttpError::Redirect;
        if (m_reply.error != HttpError::None) {
            m_reply.errorText = httpErrorText(m_reply.error);
            // Data of a failed transfer is dropped so that a partial reply is not taken for a
            // whole one; a redirect keeps the body that came with it. Bytes already given to a
            // sink are not taken back.
            if (m_reply.error != HttpError::Redirect)
                m_reply.body.clear();
            logFailure(m_request, m_reply, int(rc));
        }
        return m_reply;
    }

private:
    // The TLS policy, the limits and the callbacks.
    void setConnection()
    {
        const HttpOptions &o = m_request.options;
        m_url = m_request.url.toUtf8();
        m_caBundle = QFile::encodeName(o.caBundle);
        m_noProxy = noProxyList(o);
        m_proxy = o.proxy.value_or(QString()).toUtf8();
        m_set.set(CURLOPT_URL, m_url.constData());
        m_set.set(CURLOPT_PROTOCOLS_STR, "https");
        m_set.set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
        setCommonOptions(m_set, o, m_caBundle, m_noProxy, m_proxy);
        m_set.set(CURLOPT_ERRORBUFFER, m_detail);
        m_set.set(CURLOPT_LOW_SPEED_LIMIT, long(o.lowSpeedLimit));
        m_set.set(CURLOPT_LOW_SPEED_TIME, long(o.lowSpeedTimeSec));
        if (o.totalTimeoutMs > 0)
            m_set.set(CURLOPT_TIMEOUT_MS, long(o.totalTimeoutMs));
        // Judges only the announced length; onBody counts the bytes for replies that announce
        // none.
        m_set.set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(o.maxReplyBytes));
        m_set.set(CURLOPT_SSL_CTX_FUNCTION, onSslContext);
        m_set.set(CURLOPT_SSL_CTX_DATA, static_cast<void *>(&m_transfer));
        m_set.set(CURLOPT_WRITEFUNCTION, onBody);
        m_set.set(CURLOPT_WRITEDATA, static_cast<void *>(&m_transfer));
        // Despite the name, 0 is what makes libcurl call onTransferInfo; without it a cancel
        // request would go unnoticed.
        m_set.set(CURLOPT_NOPROGRESS, 0L);
        m_set.set(CURLOPT_XFERINFOFUNCTION, onTransferInfo);
        m_set.set(CURLOPT_XFERINFODATA, static_cast<void *>(&m_transfer));
        // A POST is not followed, so its body is not sent on to another address; run reports the
        // 3xx status as Redirect. A GET may follow five redirects, and a sixth ends as
        // CURLE_TOO_MANY_REDIRECTS.
        const bool follow = m_request.method == HttpRequest::Get && o.followRedirects;
        m_set.set(CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
        m_set.set(CURLOPT_MAXREDIRS, 5L);
    }

    void setRequest()
    {
        if (m_request.http10)
            m_set.set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        if (m_request.bufferSize > 0)
            m_set.set(CURLOPT_BUFFERSIZE, long(m_request.bufferSize));
        if (!m_request.userAgent.isEmpty())
            m_set.set(CURLOPT_USERAGENT, m_request.userAgent.constData());
        m_user = m_request.userName.toUtf8();
        m_password = m_request.password.toUtf8();
        // A password without a user name is not sent.
        if (!m_user.isEmpty()) {
            m_set.set(CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
            m_set.set(CURLOPT_USERNAME, m_user.constData());
            m_set.set(CURLOPT_PASSWORD, m_password.constData());
        }
        for (const auto &[name, value] : m_request.headers)
            addHeader(name + ": " + value);
    }

    bool setBody(HttpError &error)
    {
        if (m_request.method == HttpRequest::Get) {
            m_set.set(CURLOPT_HTTPGET, 1L);
            return true;
        }
        // A header name with no value tells libcurl to leave out its own header of that name, so a
        // large body is sent without first waiting for a "100 Continue" reply.
        addHeader("Expect:");
        if (!m_request.parts.empty()) {
            m_mime.reset(curl_mime_init(m_curl.get()));
            // Preset for the case that no form could be created; buildMime replaces it when a part
            // fails. run reads it only after a false result, so it may stay set on success.
            error = HttpError::Other;
            if (!m_mime || !buildMime(m_request.parts, m_mime.get(), error))
                return false;
            // No Content-Type line is added for a form, because libcurl writes it together with
            // the boundary it chose.
            m_set.set(CURLOPT_MIMEPOST, m_mime.get());
            return true;
        }
        QByteArray contentType = "application/x-www-form-urlencoded";
        // Parts take precedence over a raw body, and a raw body over fields. A raw body without
        // its own type is sent as a URL-encoded form.
        if (m_request.rawBody.has_value()) {
            m_body = *m_request.rawBody;
            if (!m_request.rawContentType.isEmpty())
                contentType = m_request.rawContentType;
        } else {
            m_body = formEncode(m_request.fields);
        }
        addHeader("Content-Type: " + contentType);
        m_set.set(CURLOPT_POST, 1L);
        // The length is given because libcurl would otherwise stop at the first zero byte.
        // CURLOPT_POSTFIELDS stores only the pointer, so m_body must stay unchanged until
        // curl_easy_perform returns.
        m_set.set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
        m_set.set(CURLOPT_POSTFIELDS, m_body.constData());
        return true;
    }

    void addHeader(const QByteArray &line)
    {
        curl_slist *next = curl_slist_append(m_headers.get(), line.constData());
        // A failed append leaves the old list intact and still owned; run then refuses to send a
        // request that lacks a header.
        if (!next) {
            m_headersOk = false;
            return;
        }
        (void)m_headers.release();
        // Once the list has an entry, next is the pointer already held. Without the release before
        // it, reset would free the list that it is about to keep.
        m_headers.reset(next);
    }

    void readInfo()
    {
        long status = 0;
        if (curl_easy_getinfo(m_curl.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
            m_reply.status = int(status);
        char *contentType = nullptr;
        if (curl_easy_getinfo(m_curl.get(), CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
            m_reply.contentType = contentType;
        curl_off_t announced = -1;
        // Fills in the length for replies without a body, where onBody did not record it.
        if (m_reply.contentLength < 0 &&
            curl_easy_getinfo(m_curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK)
            m_reply.contentLength = announced;
    }

    // Held by reference, so the request must outlive the call.
    const HttpRequest &m_request;
    // Must stay declared before m_set, whose initialiser takes the raw pointer from it.
    std::unique_ptr<CURL, CurlDeleter> m_curl;
    Options m_set;
    HttpReply m_reply;
    Transfer m_transfer;
    QByteArray m_url, m_caBundle, m_noProxy, m_proxy, m_user, m_password, m_body;
    char m_detail[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, CurlDeleter> m_headers;
    std::unique_ptr<curl_mime, CurlDeleter> m_mime;
    bool m_headersOk = true;
};

} // namespace

HttpReply CurlHttpTransport::perform(const HttpRequest &request)
{
    if (!isHttpsUrl(request.url))
        return failure(HttpError::InvalidUrl);
    if (!initCurl())
        return failure(HttpError::Other);
    Call call(request);
    return call.run();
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
    // Stops once the connection stands, which for https includes the TLS handshake; no request is
    // sent. Plain http is accepted here, unlike in perform.
    s.set(CURLOPT_CONNECT_ONLY, 1L);
    setCommonOptions(s, options, caBundle, noProxy, proxy);
    if (s.rc != CURLE_OK)
        return false;
    return curl_easy_perform(curl.get()) == CURLE_OK;
}

namespace {
// Not owned: an installed transport must live until it is replaced or reset to null and no caller
// still holds the reference from httpTransport.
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
