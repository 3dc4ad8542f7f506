#pragma once

#include "Component.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

// Posts a file with form fields as a multipart form over HTTPS, and checks beforehand that
// the service answers. InitParamData prepares one connection; a check that fails, and
// every upload, release it, so InitParamData runs again before the next one.
class TFileUpload : public TComponent
{
public:
    using TResultEvent = std::function<void(TComponent *Sender, const QString &Result)>;

    explicit TFileUpload(TComponent *AOwner = nullptr);
    ~TFileUpload() override;

    QStringList ParamLists; // lines name=value
    QString CheckURL;
    QString UploadURL;
    QString UploadFile;
    TResultEvent OnError;
    TResultEvent OnDoneString;
    int TimerInterval = 180000; // ms; the longest an upload may take
    int ClientTestTimeOut = 0;  // ms; 0: 30000
    bool ClientUploadTimeOutOpen = true;
    int ClientUploadTimeOut = 0; // ms

    bool IsConnect() const { return FIsConnect; }
    const QString &Response() const { return FResponse; }

    void InitParamData(const QStringList &islParamLists, const QString &isCheckURL,
                       const QString &isUploadURL, const QString &isUploadFile, bool ibUseProxy,
                       const QString &isProxyServer, int iiProxyPort, const QString &isSeal);
    void SetTimeOut(int iiTestTimeOut, bool ibUploadTimeOutOpen, int iiUploadTimeOut);
    void CheckConnectURL();
    void DoUpload();
    void SetProxyInfo();
    // Ends the request under way (callable from any thread).
    void OnTimeOut(TComponent *Sender);

private:
    struct THttpClient;
    std::shared_ptr<THttpClient> Client() const;
    void ReleaseClient();
    void Fire(const TResultEvent &event, const QString &text);
    QString ProxyText() const;

    QString FSeal;
    bool FUseProxy = false;
    QString FProxyServer;
    int FProxyPort = 0;
    QString FResponse;
    bool FIsConnect = false;
    mutable std::mutex FClientMutex;
    std::shared_ptr<THttpClient> FHTTP;
};
