#pragma once

#include <QString>

#include <optional>

// The system's proxy settings as the program sees them: the Internet settings of the
// registry stand-in (ProxyEnable, ProxyServer, ProxyOverride, AutoConfigURL, AutoDetect
// under Software\Microsoft\Windows\CurrentVersion\Internet Settings), and, where those ask
// for automatic detection or are absent, the https_proxy and no_proxy environment.

struct TProxyInfo
{
    QString ProxyURL;    // "host:port", or entries such as "http=h1:80;https=h2:8443"
    QString ProxyBypass; // hosts reached directly, separated by ";"
    bool ProxyAutoDetected = false;
};

constexpr unsigned long ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT = 12166;
constexpr unsigned long ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT = 12167;
constexpr unsigned long ERROR_WINHTTP_AUTODETECTION_FAILED = 12180;

// The proxy for URL; 0 on success, else one of the error codes above. A configuration
// script is never fetched or run: only a proxy the environment names stands for it.
unsigned long GetIEProxyInfo(const QString &URL, TProxyInfo &ProxyInfo);

// The server and port a proxy text gives for https: its "https=" entry when it has entries
// per scheme (none: false), else the whole text. Port 0 when it is not a number.
bool ProxyServerForHttps(const QString &ProxyText, QString &Server, int &Port);
// Whether host matches an entry of a bypass list ("*.example.com;<local>;10.1.2.3").
bool ProxyBypassed(const QString &Host, const QString &BypassList);
// The proxy a request to URL takes under the system settings: nullopt when the
// environment decides, "" for none, otherwise "host:port".
std::optional<QString> SystemProxyFor(const QString &URL);
