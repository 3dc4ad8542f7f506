#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// An HTTPS server on 127.0.0.1 for the tests, on a free port, with a certificate made at
// test time by a throwaway authority (caFile() is the file to trust). Each test sets the
// handlers of the paths it serves; every request is recorded with its form fields in the
// order they came. The server stops when it goes out of scope.
namespace loopback {

// The certificate the server shows. Valid, Expired and WrongHost are signed by the test
// authority; SelfSigned is signed by its own key and leads to no trusted authority.
enum class CertKind
{
    Valid,
    SelfSigned,
    Expired,
    WrongHost
};

struct Options
{
    CertKind cert = CertKind::Valid;
    bool legacyTlsOnly = false; // offers only TLS 1.0 and 1.1
};

struct Part
{
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

struct Request
{
    std::string method;
    std::string path;
    std::string version; // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                                        // the raw body (empty for multipart forms)
    std::vector<std::pair<std::string, std::string>> fields; // form fields, decoded, in order
    std::vector<Part> parts;                                 // multipart parts, in order

    std::string header(const std::string &name) const; // first, case-insensitive; "" when none
    std::string field(const std::string &name) const;  // first; "" when none
    std::vector<std::string> fieldNames() const;
};

struct Reply
{
    int status = 200;
    std::string body;
    std::string contentType = "text/xml; charset=UTF-8";
    std::vector<std::pair<std::string, std::string>> headers;
    bool stall = false; // announces 1000 bytes and sends one a second

    static Reply text(std::string body, std::string contentType = "text/xml; charset=UTF-8");
    static Reply withStatus(int status, std::string body = {});
    static Reply redirect(std::string location, int status = 302);
    static Reply stalled();
};

using Handler = std::function<Reply(const Request &)>;

class Server
{
public:
    explicit Server(Options options = {});
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    bool isValid() const;
    int port() const;
    QString baseUrl() const;                // "https://127.0.0.1:<port>"
    QString url(const QString &path) const; // baseUrl() + path
    QString caFile() const;                 // PEM of the test authority

    // Serves method ("GET" or "POST") on the exact path; other paths answer 404.
    void on(const std::string &method, const std::string &path, Handler handler);

    std::vector<Request> requests() const;
    size_t requestCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A port on 127.0.0.1 on which nothing listens (connections are refused).
int closedPort();

// A socket on 127.0.0.1 that takes connections into its backlog and never answers.
class SilentListener
{
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace loopback
