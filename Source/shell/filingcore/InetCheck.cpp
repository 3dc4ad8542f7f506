#include "InetCheck.h"

#include "Exceptions.h"
#include "HttpTransport.h"
#include "NetState.h"
#include "TextCompat.h"

TINetCheck::TINetCheck(TComponent *AOwner) : TComponent(AOwner) {}

bool TINetCheck::TestURL(const QString &TargetURL)
{
    plat::HttpOptions options = plat::HttpOptions::fromSettings();
    options.proxy = QString(); // a connection check goes straight to the address
    return plat::httpTransport().probe(plat::trim(TargetURL), options);
}

bool TINetCheck::Check(const QString &TargetURL)
{
    FCheckResult = {};
    QStringList urls;
    for (const QString &url : std::as_const(CheckURLList)) {
        if (!plat::trim(url).isEmpty())
            urls << plat::trim(url);
    }
    if (TargetURL.isEmpty() && urls.isEmpty())
        throw Exception(QStringLiteral("您必須設定CheckURLList."));

    const TNetResults online = TNetResults(nrMediaReady) | nrNetworkReady | nrInternetConnected;
    if (!TargetURL.isEmpty() && TestURL(TargetURL)) {
        FCheckResult = online | nrTargetURLConnected;
        return true;
    }
    for (const QString &url : std::as_const(urls)) {
        if (TestURL(url)) {
            FCheckResult = online;
            return TargetURL.isEmpty();
        }
    }
    // No address answered: only the machine's own network can still be told.
    if (plat::hasLanConnection())
        FCheckResult = TNetResults(nrMediaReady) | nrNetworkReady;
    return false;
}
