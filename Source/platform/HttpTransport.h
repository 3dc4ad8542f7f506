#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The program's one way to speak HTTPS: form posts, multipart posts and GETs with a fixed
// TLS policy (TLS 1.2 or later, certificate and host name always verified, https only), a
// connect timeout, a low-speed limit and a bound on the reply on every request. The real
// transport runs libcurl; tests may install a fake. perform() may be called from any
// thread; an installed fake must then be thread-safe too.
namespace plat {

// Why a request failed. Each kind has its own user-facing text (httpErrorText).
enum class HttpError
{
    None,
    InvalidUrl,       // not an https address
    ConnectFailed,    // host not found, connection refused
    ConnectTimeout,   // no connection (TCP and TLS) within the connect timeout
    Timeout,          // the whole request took longer than its total timeout
    Stalled,          // fewer bytes than the low-speed limit for the low-speed time
    CertUntrusted,    // the certificate does not lead to a trusted authority
    CertExpired,      // the certificate has expired or is not yet valid
    CertHostMismatch, // the certificate names another host
    TlsVersion,       // the server offers no TLS version of 1.2 or later
    TlsHandshake,     // any other failure of the secure connection
    Redirect,         // the server answered with a redirect, which is not followed
    ReplyTooLarge,    // the reply is larger than the bound
    ConnectionLost,   // the connection closed or broke during the request
    FileUnreadable,   // a file to be sent cannot be read
    SinkFailed,       // the receiver of the body refused it (for example a full disk)
    Cancelled,        // the caller cancelled the request
    Other,
};

QString httpErrorText(HttpError error);

// Limits and trust of a request. fromSettings() reads the program settings:
// HttpsConnectTimeoutMs (20000), HttpsLowSpeedLimit bytes per second (64) over
// HttpsLowSpeedTime seconds (30), HttpsMaxReplyBytes (4 MiB), HttpsCaBundle (a PEM file;
// empty: the system's authorities).
struct HttpOptions
{
    int connectTimeoutMs = 20000;
    int lowSpeedLimit = 64;
    int lowSpeedTimeSec = 30;
    qint64 totalTimeoutMs = 0; // 0: none
    qint64 maxReplyBytes = 4 * 1024 * 1024;
    QString caBundle;
    // nullopt: the proxy of the environment (https_proxy, no_proxy); "": no proxy;
    // otherwise "host:port". Loopback addresses never go through a proxy.
    std::optional<QString> proxy;
    QString noProxy;              // further hosts reached directly, comma-separated
    bool followRedirects = false; // GET only: https targets, at most five
    static HttpOptions fromSettings();
};

struct HttpField
{
    QString name;
    QString value;
};

// One part of a multipart form: data, or the content of filePath.
struct HttpPart
{
    QString name;
    QByteArray data;
    QString filePath;
    QString fileName; // the file name sent; empty: none for data, the file's own for files
    QByteArray contentType;
};

struct HttpRequest
{
    enum Method
    {
        Get,
        Post
    };
    Method method = Post;
    QString url;
    // A post sends, in this order of preference: parts (multipart/form-data), rawBody with
    // rawContentType, or fields as application/x-www-form-urlencoded, each name and value
    // UTF-8 and form-encoded, in the order given.
    std::vector<HttpField> fields;
    std::vector<HttpPart> parts;
    std::optional<QByteArray> rawBody;
    QByteArray rawContentType;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray userAgent;
    QString userName; // basic authentication; never logged
    QString password;
    bool http10 = false;
    int bufferSize = 0; // the largest piece handed to bodySink; 0: the library's own
    HttpOptions options = HttpOptions::fromSettings();

    // Called on the thread that runs the request. bodySink takes the body instead of the
    // reply (returning false stops the request); onProgress follows every piece with the
    // announced length (-1 when none) and the bytes received so far.
    std::function<bool(const char *data, qsizetype size)> bodySink;
    std::function<void(qint64 expected, qint64 received)> onProgress;
    // Set from any thread to stop the request as soon as possible.
    const std::atomic<bool> *cancel = nullptr;
};

struct HttpReply
{
    HttpError error = HttpError::None;
    QString errorText; // httpErrorText(error), empty when none
    int status = 0;    // the HTTP status, 0 when no reply came
    QByteArray body;
    QByteArray contentType;
    qint64 contentLength = -1; // the announced length, -1 when none
    qint64 received = 0;       // body bytes received
    // A reply with a status of 200 to 299 arrived whole.
    bool ok() const { return error == HttpError::None && status >= 200 && status < 300; }
};

class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    virtual HttpReply perform(const HttpRequest &request) = 0;
    // Whether a connection to the host and port of url (http or https; for https with the
    // TLS handshake and its checks) can be made; nothing is sent.
    virtual bool probe(const QString &url, const HttpOptions &options) = 0;
};

// The transport over libcurl.
class CurlHttpTransport final : public HttpTransport
{
public:
    HttpReply perform(const HttpRequest &request) override;
    bool probe(const QString &url, const HttpOptions &options) override;
};

HttpTransport &httpTransport();
void setHttpTransport(HttpTransport *transport); // not owned; nullptr: the libcurl one

// The address fit for a log line: scheme, host, port and path, without user, password,
// query or fragment.
QString addressForLog(const QString &url);
// The body decoded by the charset of its content type (UTF-8 when none or unknown).
QString replyText(const HttpReply &reply);
// name=value pairs joined by "&", each name and value UTF-8 and percent-encoded
// (letters, digits and "-._~" stay as they are).
QByteArray formEncode(const std::vector<HttpField> &fields);

} // namespace plat
