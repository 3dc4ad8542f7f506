#pragma once

#include "Component.h"

#include <QFlags>
#include <QString>
#include <QStringList>

enum TNetResult
{
    nrMediaReady = 0x1,
    nrNetworkReady = 0x2,
    nrInternetConnected = 0x4,
    nrTargetURLConnected = 0x8,
};
Q_DECLARE_FLAGS(TNetResults, TNetResult)
Q_DECLARE_OPERATORS_FOR_FLAGS(TNetResults)

// The connectivity check: whether a connection to an address can be made (nothing is
// sent), trying a target first and then the addresses of CheckURLList.
class TINetCheck : public TComponent
{
public:
    explicit TINetCheck(TComponent *AOwner = nullptr);

    QStringList CheckURLList;
    TNetResults CheckResult() const { return FCheckResult; }

    // True when TargetURL answers, or, without a TargetURL, when an address of the list
    // does. Raises when there is neither a TargetURL nor an address in the list.
    bool Check(const QString &TargetURL = QString());
    bool TestURL(const QString &TargetURL);

private:
    TNetResults FCheckResult;
};
