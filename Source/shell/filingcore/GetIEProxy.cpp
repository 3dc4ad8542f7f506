/*
 * Finds the proxy for a request from the Internet Settings values or, where these are absent or
 * ask for automatic detection, from the environment variables. GetIEProxyInfo collects the raw
 * proxy and bypass texts, ProxyServerForHttps picks server and port out of the first, and
 * ProxyBypassed tests a host against the second. SystemProxyFor runs all three in that order and
 * returns one "host:port" text.
 */
#include "GetIEProxy.h"

#include "Settings.h"
#include "TextCompat.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

const QString InternetSettingsKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

// "host:port" of the environment's https proxy, without scheme, user or path.
QString environmentProxy()
{
    // The lower-case variable wins; the upper-case one is read only if the first is unset or
    // blank.
    QString text = QString::fromLocal8Bit(qgetenv("https_proxy"));
    if (text.trimmed().isEmpty())
        text = QString::fromLocal8Bit(qgetenv("HTTPS_PROXY"));
    text = text.trimmed();
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        text.remove(0, scheme + 3);
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        text.remove(0, at + 1);
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        text.truncate(slash);
    return text;
}

QString environmentBypass()
{
    QString text = QString::fromLocal8Bit(qgetenv("no_proxy"));
    if (text.trimmed().isEmpty())
        text = QString::fromLocal8Bit(qgetenv("NO_PROXY"));
    return text.trimmed().replace(QLatin1Char(','), QLatin1Char(';'));
}

QString readText(const QString &name)
{
    return plat::registryValue(InternetSettingsKey, name).toString();
}

} // namespace

unsigned long GetIEProxyInfo(const QString &URL, TProxyInfo &ProxyInfo)
{
    (void)URL;
    ProxyInfo = TProxyInfo();
    const bool configured = plat::registryKeyExists(InternetSettingsKey);
    const bool autoDetect = configured && plat::strToIntDef(readText(QStringLiteral("AutoDetect")), 0) == 1;
    const bool autoScript = configured && !plat::trim(readText(QStringLiteral("AutoConfigURL"))).isEmpty();
    // No detection or script is run here: the environment stands in for both. If the settings ask
    // for either and the environment names no proxy, the lookup fails; without any settings an
    // empty proxy is a valid result and returns 0.
    if (!configured || autoDetect || autoScript) {
        const QString proxy = environmentProxy();
        if (configured && proxy.isEmpty())
            return autoScript ? ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT : ERROR_WINHTTP_AUTODETECTION_FAILED;
        ProxyInfo.ProxyURL = proxy;
        ProxyInfo.ProxyBypass = environmentBypass();
        ProxyInfo.ProxyAutoDetected = true;
        return 0;
    }
    // With ProxyEnable off both texts stay empty and the result is still 0, which means a direct
    // connection.
    if (plat::strToIntDef(readText(QStringLiteral("ProxyEnable")), 0) != 0) {
        ProxyInfo.ProxyURL = readText(QStringLiteral("ProxyServer"));
        ProxyInfo.ProxyBypass = readText(QStringLiteral("ProxyOverride"));
    }
    return 0;
}

bool ProxyServerForHttps(const QString &ProxyText, QString &Server, int &Port)
{
    Server.clear();
    Port = 0;
    QString value = plat::trim(ProxyText);
    if (value.isEmpty())
        return false;
    if (value.contains(QLatin1Char('='))) {
        // Entries per scheme: only the one for https counts.
        const qsizetype at = value.indexOf(QLatin1String("https="), 0, Qt::CaseInsensitive);
        // "https=" must open an entry, so it has to stand first or follow ";" or a space. In
        // "http=a:80;https=b:8080" it is found at 10 after the ";", and the text from 16 on gives
        // server "b" and port 8080. A list without an https entry yields no proxy.
        if (at < 0 || (at > 0 && value.at(at - 1) != QLatin1Char(';') && !value.at(at - 1).isSpace()))
            return false;
        value = value.mid(at + 6);
    }
    const qsizetype end = value.indexOf(QRegularExpression(QStringLiteral("[;\\s]")));
    if (end >= 0)
        value.truncate(end);
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    Server = colon < 0 ? value : value.left(colon);
    // A missing or unreadable port stays 0, and callers then pass on the server name alone.
    if (colon >= 0)
        Port = plat::strToIntDef(value.mid(colon + 1), 0);
    return !Server.isEmpty();
}

bool ProxyBypassed(const QString &Host, const QString &BypassList)
{
    const QString host = Host.toLower();
    if (host.isEmpty())
        return false;
    const QStringList entries =
        BypassList.toLower().split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (entry == QLatin1String("<local>")) {
            if (!host.contains(QLatin1Char('.')))
                return true;
            continue;
        }
        if (entry.startsWith(QLatin1Char('.')) && (host.endsWith(entry) || host == entry.mid(1)))
            return true;
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(entry),
                                         QRegularExpression::CaseInsensitiveOption);
        if (pattern.match(host).hasMatch())
            return true;
    }
    return false;
}

// Keeps two results apart: nullopt when the settings are absent or the answer came from the
// environment, and an empty text when the lookup failed, no https proxy is set or the host is
// bypassed.
std::optional<QString> SystemProxyFor(const QString &URL)
{
    if (!plat::registryKeyExists(InternetSettingsKey))
        return std::nullopt;
    TProxyInfo info;
    if (GetIEProxyInfo(URL, info) != 0)
        return QString();
    if (info.ProxyAutoDetected)
        return std::nullopt;
    QString server;
    int port = 0;
    if (!ProxyServerForHttps(info.ProxyURL, server, port) ||
        ProxyBypassed(QUrl(URL).host(), info.ProxyBypass))
        return QString();
    return port > 0 ? server + QLatin1Char(':') + QString::number(port) : server;
}
