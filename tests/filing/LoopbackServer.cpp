/*
 * Runs an HTTPS server inside the test process, so client code can be driven through real TLS, odd
 * certificates and stalled replies. Pki makes the authority and the server certificates on first
 * use, and every Server shares them. The constructor writes the authority's PEM file, sets up TLS,
 * sends GET and POST through record, readBody and answer, and then listens on a thread of its own.
 * The handler map and the request log are used by the test and by the server's threads, so both
 * are guarded by Impl::mutex. The destructor raises stopping before it stops the server and joins
 * the thread, which lets a stalled reply end early.
 */
#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <httplib.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace loopback {
namespace {

// One deleter with two overloads serves both pointer aliases; the pointer type picks the matching
// OpenSSL free function.
struct X509Free
{
    void operator()(X509 *x) const { X509_free(x); }
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, X509Free>;

// Turns a failed OpenSSL step into an exception. Thrown while pki() builds its static instance, it
// leaves that instance unbuilt, so the next call to pki() tries again.
void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr newKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// Builds an extension from OpenSSL's configuration syntax, for example "critical,CA:TRUE". The
// context names issuer and subject because "hash" is computed from the key of cert and
// "keyid:always" is read from the issuer; cert must therefore have its public key before this is
// called.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy at the end of the list (-1), so ext is freed here in either case,
    // before check can throw.
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(added == 1, "add extension");
}

struct CertProfile
{
    const char *commonName;
    const char *altNames; // nullptr for the authority
    // Both limits are day offsets from now, negative for the past: -30 and -1 give a certificate
    // that ended yesterday.
    long notBeforeDays;
    long notAfterDays;
    bool authority;
};

// Makes a certificate for key, signed by issuerKey (issuer nullptr: self-signed).
CertPtr makeCert(const CertProfile &profile, EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuerKey)
{
    // Counts up across all certificates, so no two from the same authority share a serial number.
    // The first one gets 1001.
    static std::atomic<long> serial{1000};
    CertPtr cert(X509_new());
    check(cert != nullptr, "allocation");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial) == 1, "serial");
    // X509_gmtime_adj takes seconds from now, so -1 day becomes -86400.
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), profile.notBeforeDays * 86400) != nullptr,
          "not before");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), profile.notAfterDays * 86400) != nullptr,
          "not after");
    check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    X509_NAME *name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char *>("K01 loopback tests"), -1, -1,
                                     0) == 1,
          "organisation");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char *>(profile.commonName), -1, -1,
                                     0) == 1,
          "common name");
    // Without an issuer the certificate is its own signer, and its issuer name is copied from its
    // own subject. The subject entries must be in place by now, or the two names would differ.
    X509 *signer = issuer ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (profile.authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, profile.altNames);
    }
    // The value comes from the issuer's subject key identifier, which the authority received when
    // it went through this same function.
    if (issuer)
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers everything set above; a later change would
    // invalidate it. X509_sign returns the signature's length, hence the test for more than zero.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

// The throwaway authority and the server certificates, made once per test binary.
struct Pki
{
    KeyPtr caKey;
    CertPtr ca;
    // One key pair serves all four server certificates, so setupContext can load the same private
    // key whichever CertKind is chosen.
    KeyPtr serverKey;
    CertPtr valid;
    CertPtr expired;
    CertPtr wrongHost;
    CertPtr selfSigned;
    std::string caPem;

    // The authority and its key come first, since three of the four server certificates are signed
    // with them.
    Pki()
    {
        caKey = newKey();
        ca = makeCert({"K01 loopback test authority", nullptr, -1, 30, true}, caKey.get(), nullptr, nullptr);
        serverKey = newKey();
        const char *loopbackNames = "IP:127.0.0.1,DNS:localhost";
        valid = makeCert({"127.0.0.1", loopbackNames, -1, 30, false}, serverKey.get(), ca.get(), caKey.get());
        expired =
            makeCert({"127.0.0.1", loopbackNames, -30, -1, false}, serverKey.get(), ca.get(), caKey.get());
        // Signed by the authority and within its dates, so the name is the one thing that does not
        // fit 127.0.0.1.
        wrongHost = makeCert({"wrong.invalid", "DNS:wrong.invalid", -1, 30, false}, serverKey.get(), ca.get(),
                             caKey.get());
        selfSigned = makeCert({"127.0.0.1", loopbackNames, -1, 30, false}, serverKey.get(), nullptr, nullptr);
        BIO *bio = BIO_new(BIO_s_mem());
        check(bio != nullptr && PEM_write_bio_X509(bio, ca.get()) == 1, "PEM");
        char *data = nullptr;
        // data points into the BIO's own buffer, so the text is copied to caPem before the BIO is
        // freed.
        const long size = BIO_get_mem_data(bio, &data);
        caPem.assign(data, size_t(size));
        BIO_free(bio);
    }

    // The pointer stays owned by Pki; callers must not free it.
    X509 *cert(CertKind kind) const
    {
        switch (kind) {
        case CertKind::Valid:
            return valid.get();
        case CertKind::SelfSigned:
            return selfSigned.get();
        case CertKind::Expired:
            return expired.get();
        case CertKind::WrongHost:
            return wrongHost.get();
        }
        return valid.get();
    }
};

// The static is built on the first call, and the language makes concurrent first calls wait for
// it. Servers in the same process thus share one authority.
const Pki &pki()
{
    static const Pki instance;
    return instance;
}

// A form value as sent: "+" is a blank, "%" and two hexadecimal digits a byte.
std::string formDecode(const std::string &text)
{
    // Blanks must be put in before the percent decoding: "a%2Bb+c" becomes "a%2Bb c" and then "a+b
    // c". The other way round, the encoded plus would turn into a blank as well.
    QByteArray bytes = QByteArray::fromStdString(text);
    bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes).toStdString();
}

// Splits at "&", then each piece at its first "=", so "a=1&b=x=y" gives a → "1" and b → "x=y". A
// piece without "=" becomes a name with an empty value. An empty body gives no fields, while a
// trailing "&" adds one with an empty name.
std::vector<std::pair<std::string, std::string>> parseForm(const std::string &body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t begin = 0;
    while (begin <= body.size() && !body.empty()) {
        size_t end = body.find('&', begin);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(begin, end - begin);
        const size_t eq = pair.find('=');
        if (eq == std::string::npos)
            fields.emplace_back(formDecode(pair), std::string());
        else
            fields.emplace_back(formDecode(pair.substr(0, eq)), formDecode(pair.substr(eq + 1)));
        begin = end + 1;
    }
    return fields;
}

bool lowerEquals(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, so each char goes through
        // unsigned char first.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

std::string Request::header(const std::string &name) const
{
    for (const auto &[key, value] : headers) {
        if (lowerEquals(key, name))
            return value;
    }
    return {};
}

// Names are compared exactly here, unlike header names. A missing field and an empty one both give
// ""; fieldNames() tells them apart.
std::string Request::field(const std::string &name) const
{
    for (const auto &[key, value] : fields) {
        if (key == name)
            return value;
    }
    return {};
}

std::vector<std::string> Request::fieldNames() const
{
    std::vector<std::string> names;
    for (const auto &field : fields)
        names.push_back(field.first);
    return names;
}

Reply Reply::text(std::string body, std::string contentType)
{
    Reply r;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

Reply Reply::withStatus(int status, std::string body)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = "text/plain; charset=UTF-8";
    return r;
}

Reply Reply::redirect(std::string location, int status)
{
    Reply r;
    r.status = status;
    r.contentType = "text/plain; charset=UTF-8";
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

Reply Reply::stalled()
{
    Reply r;
    r.stall = true;
    r.contentType = "text/plain; charset=UTF-8";
    return r;
}

// The server's callbacks hold a plain pointer to this object, so it has to outlive the listening
// thread; ~Server joins that thread before d is released.
struct Server::Impl
{
    Options options;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    std::atomic<bool> stopping{false};
    int port = -1;
    QTemporaryDir dir;
    QString caFile;
    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Handler> handlers;
    std::vector<Request> requests;

    // Runs while the SSLServer is being constructed. Returning false leaves that server invalid,
    // which the Server constructor then sees through is_valid().
    bool setupContext(SSL_CTX &ctx) const
    {
        const Pki &p = pki();
        if (SSL_CTX_use_certificate(&ctx, p.cert(options.cert)) != 1 ||
            SSL_CTX_use_PrivateKey(&ctx, p.serverKey.get()) != 1 || SSL_CTX_check_private_key(&ctx) != 1)
            return false;
        if (options.legacyTlsOnly) {
            // OpenSSL's higher security levels can refuse TLS 1.0 and 1.1 even when the version
            // range allows them, so the level is lowered for the context and in the cipher list.
            SSL_CTX_set_security_level(&ctx, 0);
            return SSL_CTX_set_min_proto_version(&ctx, TLS1_VERSION) == 1 &&
                   SSL_CTX_set_max_proto_version(&ctx, TLS1_1_VERSION) == 1 &&
                   SSL_CTX_set_cipher_list(&ctx, "DEFAULT:@SECLEVEL=0") == 1;
        }
        return SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) == 1;
    }

    Request record(const httplib::Request &req)
    {
        Request r;
        r.method = req.method;
        r.path = req.path;
        r.version = req.version;
        for (const auto &[key, value] : req.headers)
            r.headers.emplace_back(key, value);
        return r;
    }

    // Logs the request before looking for a handler, so paths that end in 404 are counted too. The
    // handler is copied under the lock but called outside it: it may call requests() or on()
    // without a deadlock, and a slow one does not hold up other requests.
    void answer(Request request, httplib::Response &res)
    {
        Handler handler;
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            const auto it = handlers.find({request.method, request.path});
            if (it != handlers.end())
                handler = it->second;
        }
        if (!handler) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        Reply reply;
        try {
            reply = handler(request);
        } catch (const std::exception &e) {
            reply = Reply::withStatus(500, e.what());
        }
        res.status = reply.status;
        for (const auto &[key, value] : reply.headers)
            res.set_header(key.c_str(), value);
        if (reply.stall) {
            // The fixed length announces 1000 bytes, and httplib keeps calling the provider until
            // they are sent or it returns false. At one byte a second the full reply would take
            // about 1000 seconds.
            res.set_content_provider(
                1000, reply.contentType,
                [this](size_t, size_t, httplib::DataSink &sink) { return stallOneByte(sink); });
            return;
        }
        res.set_content(reply.body, reply.contentType.c_str());
    }

    // One byte, then a second's pause cut short when the server stops.
    bool stallOneByte(httplib::DataSink &sink)
    {
        // 20 slices of 50 ms make the second, and stopping is looked at before each one, so a stop
        // is noticed within about 50 ms. Returning false ends the reply.
        for (int slice = 0; slice < 20; ++slice) {
            if (stopping)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return !stopping && sink.write("x", 1);
    }

    // Reads the body to its end and fills either parts or body. For multipart forms the first
    // callback opens a part and the second appends data to the newest one, as content may come in
    // several chunks.
    void readBody(const httplib::Request &req, const httplib::ContentReader &reader, Request &r)
    {
        if (req.is_multipart_form_data()) {
            reader(
                [&r](const httplib::MultipartFormData &part) {
                    r.parts.push_back({part.name, part.filename, part.content_type, {}});
                    return true;
                },
                [&r](const char *data, size_t size) {
                    if (!r.parts.empty())
                        r.parts.back().content.append(data, size);
                    return true;
                });
            // Parts without a file name are also entered as fields, so field() works alike for
            // multipart and URL-encoded forms.
            for (const Part &part : r.parts) {
                if (part.fileName.empty())
                    r.fields.emplace_back(part.name, part.content);
            }
            return;
        }
        reader([&r](const char *data, size_t size) {
            r.body.append(data, size);
            return true;
        });
        const std::string type = req.get_header_value("Content-Type");
        // Compares the beginning only, so a parameter such as "; charset=UTF-8" after the type is
        // accepted.
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0)
            r.fields = parseForm(r.body);
    }
};

// Each step that fails returns early and leaves port at -1 or the server not running; no exception
// marks it, so callers must ask isValid(). The options are stored first because setupContext reads
// them.
Server::Server(Options options) : d(std::make_unique<Impl>())
{
    d->options = options;
    if (!d->dir.isValid())
        return;
    d->caFile = d->dir.filePath(QStringLiteral("loopback-ca.pem"));
    QFile pem(d->caFile);
    const std::string &caPem = pki().caPem;
    if (!pem.open(QIODevice::WriteOnly) ||
        pem.write(caPem.data(), qint64(caPem.size())) != qint64(caPem.size()))
        return;
    pem.close();

    Impl *impl = d.get();
    d->server =
        std::make_unique<httplib::SSLServer>([impl](SSL_CTX &ctx) { return impl->setupContext(ctx); });
    if (!d->server->is_valid())
        return;
    d->server->set_keep_alive_timeout(1);
    d->server->set_read_timeout(5, 0);
    d->server->Get(".*", [impl](const httplib::Request &req, httplib::Response &res) {
        impl->answer(impl->record(req), res);
    });
    // This overload hands over a reader instead of a finished body, so readBody must run before
    // answer records the request.
    d->server->Post(".*", [impl](const httplib::Request &req, httplib::Response &res,
                                 const httplib::ContentReader &reader) {
        Request r = impl->record(req);
        impl->readBody(req, reader, r);
        impl->answer(std::move(r), res);
    });
    d->port = d->server->bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        return;
    d->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // Waits at most 200 × 5 ms, one second, for the thread to start serving, so that a test can
    // connect as soon as the constructor returns.
    for (int i = 0; i < 200 && !d->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The flag goes up first so that stalled replies give up, then the listener is stopped and its
// thread joined. Joining before the stop would wait forever.
Server::~Server()
{
    d->stopping = true;
    if (d->server)
        d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
}

bool Server::isValid() const
{
    return d->server && d->server->is_running() && d->port > 0;
}

int Server::port() const
{
    return d->port;
}

QString Server::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(d->port);
}

QString Server::url(const QString &path) const
{
    return baseUrl() + path;
}

QString Server::caFile() const
{
    return d->caFile;
}

// May be called while the server runs; a second handler for the same method and path replaces the
// first.
void Server::on(const std::string &method, const std::string &path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    d->handlers[{method, path}] = std::move(handler);
}

// Returns a copy made under the lock, so the caller can walk through it while further requests
// arrive.
std::vector<Request> Server::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

size_t Server::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return d->requests.size();
}

namespace {
// Port 0 lets the kernel choose a free port, and getsockname then tells which one. Returns it in
// host byte order, or -1 on failure.
int bindLoopback(int socketFd)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return -1;
    socklen_t length = sizeof address;
    if (getsockname(socketFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}
} // namespace

int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int port = bindLoopback(fd);
    close(fd);
    return port;
}

// Never calls accept: the kernel completes the TCP connection by itself, so a client connects and
// then gets no answer to its TLS handshake. On failure port() is 0.
SilentListener::SilentListener()
{
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    if (m_socket < 0)
        return;
    m_port = bindLoopback(m_socket);
    if (m_port <= 0 || listen(m_socket, 16) != 0)
        m_port = 0;
}

SilentListener::~SilentListener()
{
    if (m_socket >= 0)
        close(m_socket);
}

} // namespace loopback
