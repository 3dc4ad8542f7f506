#pragma once

#include "Component.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QObject;

enum TConnectionLayer
{
    clWinInet, // the worker thread; the result comes through the events
    clIndy,    // a request on the calling thread; the reply is the function's result
};

// The request settings a worker copies when it starts.
struct THTTPGetSettings
{
    bool UseProxy = false;
    QString ProxyURL;
    QString ProxyPort;
    QString HTTPPort;
    QString AcceptTypes;
    QString Agent;
    bool BinaryData = false;
    QString URL;
    bool UseCache = false;
    QString FileName;
    QString UserName;
    QString Password;
    QString PostQuery;
    QString Referer;
};

// One request on a thread of its own. Progress and the end are handed to the callbacks on
// the worker; THTTPGet carries them over to the UI thread.
class THTTPGetThread
{
public:
    using TProgress = std::function<void(qint64 TotalSize, qint64 Readed)>;

    THTTPGetThread(const THTTPGetSettings &Settings, bool ToFile, TProgress OnProgress,
                   std::function<void()> OnEnd);
    ~THTTPGetThread(); // asks the worker to stop and waits for it
    THTTPGetThread(const THTTPGetThread &) = delete;
    THTTPGetThread &operator=(const THTTPGetThread &) = delete;

    void Start();
    void Terminate() { FTerminated = true; }
    void WaitFor();

    // Read once the worker has ended (after WaitFor).
    bool ResultFlag() const { return FResultFlag; }
    const QString &Result() const { return FResult; }
    const QString &Error() const { return FError; }
    qint64 FileSize() const { return FFileSize; }
    qint64 BytesRead() const { return FBytesRead; }
    bool ToFile() const { return FToFile; }
    const QString &FileName() const { return FSettings.FileName; }

private:
    void Execute();
    bool Stopped();

    THTTPGetSettings FSettings;
    bool FToFile;
    TProgress FOnProgress;
    std::function<void()> FOnEnd;
    std::atomic<bool> FTerminated{false};
    bool FResultFlag = false;
    QString FResult;
    QString FError;
    qint64 FFileSize = 0;
    qint64 FBytesRead = 0;
    std::thread FThread;
};

// A GET or form POST over HTTPS, to a text or a file, on a worker thread (clWinInet) or on
// the calling thread (clIndy). At most one worker runs at a time.
class THTTPGet : public TComponent
{
public:
    using TProgressEvent = std::function<void(TComponent *Sender, int TotalSize, int Readed)>;
    using TDoneFileEvent = std::function<void(TComponent *Sender, const QString &FileName, int FileSize)>;
    using TDoneStringEvent = std::function<void(TComponent *Sender, const QString &Result)>;

    explicit THTTPGet(TComponent *AOwner = nullptr);
    ~THTTPGet() override;

    bool UseProxy = false;
    QString ProxyURL;
    QString ProxyPort;
    QString HTTPPort;
    QString AcceptTypes = QStringLiteral("*/*");
    QString Agent = QStringLiteral("HTTPGet");
    bool BinaryData = false;
    QString URL;
    bool UseCache = false;
    QString FileName;
    QString UserName;
    QString Password;
    QString PostQuery;
    QString Referer;
    bool WaitThread = false;

    TProgressEvent OnProgress;
    TDoneFileEvent OnDoneFile;
    TDoneStringEvent OnDoneString;
    TDoneStringEvent OnError;

    QString GetFile(TConnectionLayer aConnectionLayer = clWinInet);
    QString GetString(TConnectionLayer aConnectionLayer = clWinInet);
    void Abort();
    bool Busy() const { return FThread != nullptr; }
    bool LastResult() const { return FResult; }

private:
    QString Start(bool ToFile);
    QString Synchronous();
    void ThreadDone();
    THTTPGetSettings Settings() const;

    std::unique_ptr<THTTPGetThread> FThread;
    std::unique_ptr<QObject> FNotifier; // lives on the UI thread; the worker posts to it
    std::shared_ptr<bool> FAlive;
    bool FResult = false;
};
