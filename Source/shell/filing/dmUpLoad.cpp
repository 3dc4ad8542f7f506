#include "dmUpLoad.h"

#include "AppPaths.h"
#include "Base64.h"
#include "CRC32.h"
#include "Clock.h"
#include "DebugOutput.h"
#include "Exceptions.h"
#include "InetCheck.h"
#include "IniFile.h"
#include "LocalAddress.h"
#include "ProtectionStreams.h"
#include "SafeFile.h"
#include "TAXCardSecurityClientLib.h"
#include "TAXFunSys.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "TfmInputPIN.h"
#include "VerCtrls.h"
#include "ZLIBArchive.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

TdmUploadCtrls *dmUploadCtrls = nullptr;

namespace {

constexpr int kBase64Column = 76;
const QString kCrLf = u"\r\n"_s;

QByteArray ReadWholeFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(u"無法讀取檔案 "_s + fileName + u" ("_s + file.errorString() + u')');
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(u"無法讀取檔案 "_s + fileName + u" ("_s + file.errorString() + u')');
    return data;
}

QByteArray ReadWholeStream(QIODevice &input)
{
    if (!input.isSequential())
        input.seek(0);
    if (!input.isReadable())
        throw Exception(u"Stream read error"_s);
    return input.readAll();
}

void WriteAll(QIODevice &output, const QByteArray &data)
{
    if (output.write(data) != data.size())
        throw Exception(u"Stream write error"_s);
}

QString Base64Lines(const QByteArray &data)
{
    return TBase64::NewLineAfterColumn(TBase64::Encode(data, true), kBase64Column);
}

bool SameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// Runs the request on a worker thread while the UI thread paints (no input reaches it), or
// directly when called off the UI thread or without an application.
plat::HttpReply Perform(const plat::HttpRequest &request)
{
    auto run = [&request]() -> plat::HttpReply {
        try {
            return plat::httpTransport().perform(request);
        } catch (const std::exception &e) {
            plat::HttpReply failed;
            failed.error = plat::HttpError::Other;
            failed.errorText = QString::fromUtf8(e.what());
            return failed;
        }
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return run();
    plat::HttpReply reply;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] { reply = run(); }));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    return reply;
}

void WipeFields(std::vector<plat::HttpField> &fields)
{
    for (plat::HttpField &f : fields)
        ProtectionStreams::Wipe(f.value);
    fields.clear();
}

QString PercentDecoded(const QString &value)
{
    if (!value.contains(u'%'))
        return value;
    return plat::decodeUtf8(QByteArray::fromPercentEncoding(value.toUtf8()));
}

} // namespace

// ---- The module

TdmUploadCtrls::TdmUploadCtrls(TComponent *AOwner)
    : TComponent(AOwner), ZLB(new TZLBArchive(this)), crcCheck(new TCRC32(this)),
      INetCheck1(new TINetCheck(this)), VerControl(new TVersionControl(this))
{
    SetName(u"dmUploadCtrls"_s);
    ZLB->SetName(u"ZLB"_s);
    crcCheck->SetName(u"crcCheck"_s);
    INetCheck1->SetName(u"INetCheck1"_s);
    VerControl->SetName(u"VerControl"_s);
    VerControl->BeginLoading();
    VerControl->EndLoading();
    odCert.filters = QStringList{u"*.cer (*.cer)"_s};
    odPVK.filters = QStringList{u"*.pvk (*.pvk)"_s};
    if (!dmUploadCtrls)
        dmUploadCtrls = this;
    dmUploadCtrlsCreate();
}

TdmUploadCtrls::~TdmUploadCtrls()
{
    if (dmUploadCtrls == this)
        dmUploadCtrls = nullptr;
}

void TdmUploadCtrls::dmUploadCtrlsCreate()
{
    LoadUploadIni();
}

QString TdmUploadCtrls::UploadIniFileName() const
{
    return plat::findFileCaseInsensitive(UploadUserDir, u"UpLoad.Ini"_s);
}

void TdmUploadCtrls::LoadUploadIni()
{
    try {
        UploadUserDir = AddTrailingBackslash(plat::programGrandparentDir());
    } catch (const std::exception &e) {
        ShowErrorMsg(u"建立使用者資料夾失敗: "_s + QString::fromUtf8(e.what()) + kCrLf +
                     u"請聯絡網路報稅客服中心。"_s);
    }
    UploadDebugFlag = false;
    ProxyIP.clear();
    ProxyPort.clear();
    SSLIP.clear();
    SSLProg.clear();
    const QString fileName = UploadIniFileName();
    if (!QFileInfo(fileName).isFile())
        return;
    try {
        const plat::IniFile ini(fileName);
        UploadDebugFlag = ini.readInteger(u"DEBUG"_s, u"DEBUG"_s, 0) == 1;
        ProxyIP = ini.readString(u"SSL"_s, u"PROXY_IP"_s);
        ProxyPort = ini.readString(u"SSL"_s, u"PROXY_PORT"_s);
        SSLIP = ini.readString(u"SSL"_s, u"SSL_IP"_s);
        for (const QString &section : {u"SSLFirstUpload"_s, u"SSLFirstUploadB"_s, u"SSLFirstUploadC"_s,
                                       u"SSLSecondUpload"_s, u"RegTaxUpLoad"_s, u"BHUpLoad"_s})
            SSLProg.insert(section, ini.readString(section, u"SSL_PROG"_s));
    } catch (const Exception &e) {
        // An unreadable file counts as a missing one.
        plat::debugOutput(u"UpLoad.Ini: "_s + e.message());
    }
}

TRequestParams TdmUploadCtrls::insertVar(int tp, const QString &MediaTP, const QString &upYR,
                                         const QString &upBan, const QString &upCertType,
                                         const QString &upCertPassWd, const QString &upCertBan,
                                         const QString &upSerial)
{
    if (tp != 1 && tp != 2)
        return {};
    const QString dataYr = upYR;
    const QString ban = upBan;
    QString passwd;
    QString agentBan;
    if (upCertType == u"1"_s) {
        passwd = upCertPassWd;
    } else if (upCertType == u"9"_s) {
        passwd = upCertPassWd;
        agentBan = upCertBan;
    }
    QString clientIp;
    GetLocalIP(clientIp);
    const QString osTp = GetOSVersionName(1);

    TRequestParams params{
        {u"ban"_s, ban},           {u"agentBan"_s, agentBan},  {u"certtp"_s, upCertType},
        {u"passwd"_s, passwd},     {u"version"_s, TaxVersion}, {u"versionDate"_s, TaxVerDate},
        {u"clientIp"_s, clientIp}, {u"osTp"_s, osTp}};
    ProtectionStreams::Wipe(passwd);
    if (tp == 2) {
        // The upload's common part carries no seal of its own; each piece brings its own.
        params.push_back({u"dataYr"_s, dataYr});
        params.push_back({u"updSerial"_s, upSerial});
        params.push_back({u"fileNo"_s, u"1"_s});
        params.push_back({u"fileTotal"_s, u"1"_s});
        params.push_back({u"fileCd"_s, MediaTP + u"01"_s});
        return params;
    }

    const QString sealSource = dataYr + u',' + ban + u',' + agentBan + u',' +
                               plat::formatDateTime(u"yyyymmddhhnnss"_s, plat::clock().now());
    QString seal;
    if (upCertType == u"2"_s) {
        seal = EnteredPin.isEmpty() ? CertSignWithPinPrompt(sealSource, 0, nullptr)
                                    : CertSignData(sealSource, EnteredPin);
        if (seal.isEmpty()) {
            WipeFields(params);
            return {};
        }
    } else {
        seal = TBase64::Encode(sealSource.toUtf8(), true);
    }
    params.push_back({u"isNew"_s, u"Y"_s});
    params.push_back({u"dataYr"_s, dataYr});
    params.push_back({u"seal"_s, seal});
    return params;
}

bool TdmUploadCtrls::PrepareZipFile(const QString &FileName)
{
    const QString archive = ChangeFileExt(FileName, u".arc"_s);
    try {
        if (QFileInfo::exists(archive) && !QFile::remove(archive))
            return false;
        // AddFile reports its failures only through LastError.
        ZLB->CreateArchive(archive);
        ZLB->AddFile(FileName);
        const QString error = ZLB->LastError();
        ZLB->CloseArchive();
        if (error.isEmpty() && QFileInfo(archive).isFile() && ZLB->OpenArchive(archive)) {
            const int count = ZLB->FileCount();
            ZLB->CloseArchive();
            if (count == 1)
                return true;
        }
    } catch (const std::exception &e) {
        plat::debugOutput(u"PrepareZipFile: "_s + QString::fromUtf8(e.what()));
    }
    try {
        ZLB->CloseArchive();
    } catch (...) {
    }
    QFile::remove(archive);
    return false;
}

bool TdmUploadCtrls::base64Encoder(const QString &srcFilename, const QString &destFilename)
{
    if (!QFileInfo(srcFilename).isFile())
        return false;
    QFile source(srcFilename);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray encoded = Base64Lines(source.readAll()).toLatin1();
    plat::writeFileSafely(destFilename, encoded);
    return true;
}

// ---- Free routines

QString ChangeFileExt(const QString &FileName, const QString &Extension)
{
    const qsizetype slash = qMax(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    const qsizetype dot = FileName.lastIndexOf(u'.');
    if (dot > slash && dot >= 0)
        return FileName.left(dot) + Extension;
    return FileName + Extension;
}

TRequestParams ParamsOfAddress(const QString &Address)
{
    TRequestParams params;
    const qsizetype question = Address.indexOf(u'?');
    if (question < 0)
        return params;
    const QStringList pairs = Address.mid(question + 1).split(u'&');
    for (const QString &pair : pairs) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            params.push_back({pair, QString()});
        else
            params.push_back({pair.left(eq), PercentDecoded(pair.mid(eq + 1))});
    }
    return params;
}

void PostQuery(const QString &Address, const TRequestParams &Params, const QString &FileName, QString &Reply)
{
    Reply.clear();
    const qsizetype question = Address.indexOf(u'?');
    const QString base = question < 0 ? Address : Address.left(question);
    plat::HttpRequest request;
    request.method = plat::HttpRequest::Post;
    request.url = base;
    if (FileName.isEmpty()) {
        request.fields = Params;
    } else {
        for (const plat::HttpField &f : Params)
            request.parts.push_back({f.name, f.value.toUtf8(), QString(), QString(), QByteArray()});
        request.parts.push_back({u"uploadFile"_s, QByteArray(), FileName, QString(), QByteArray()});
    }
    const plat::HttpReply reply = Perform(request);
    WipeFields(request.fields);
    for (plat::HttpPart &p : request.parts)
        ProtectionStreams::Wipe(p.data);
    if (!reply.ok()) {
        plat::debugOutput(
            u"Exception happened when trying to get info from "_s + plat::addressForLog(base) + u": "_s +
            (reply.error != plat::HttpError::None ? reply.errorText
                                                  : u"HTTP "_s + QString::number(reply.status)));
        return;
    }
    Reply = plat::replyText(reply);
    plat::debugOutput(u"Got Upload attachment query result :"_s + Reply);
}

void PostQuery(const QString &Address, const QString &FileName, QString &Reply)
{
    TRequestParams params = ParamsOfAddress(Address);
    PostQuery(Address, params, FileName, Reply);
    WipeFields(params);
}

void GetLocalIP(QString &Result)
{
    const QString address = plat::localIpAddress();
    if (!address.isEmpty())
        Result = address;
}

void Base64EncodeStream(QIODevice &Input, QIODevice &Output)
{
    WriteAll(Output, Base64Lines(ReadWholeStream(Input)).toLatin1());
}

void Base64DecodeStream(QIODevice &Input, QIODevice &Output)
{
    WriteAll(Output, TBase64::Decode(QString::fromLatin1(ReadWholeStream(Input))));
}

void Base64EncodeText(const QString &Input, QString &Output)
{
    Output = Base64Lines(Input.toUtf8());
}

void Base64DecodeText(const QString &Input, QString &Output)
{
    Output = QString::fromUtf8(TBase64::Decode(Input));
}

void Base64File(const QString &Source, const QString &Dest, int Mode, bool SourceIsText, bool DeleteSource,
                QString &Result)
{
    if (!SourceIsText && !QFileInfo(Source).isFile())
        return;
    if (Mode != 0 && Mode != 1)
        return;
    const QByteArray data = SourceIsText ? Source.toUtf8() : ReadWholeFile(Source);
    const QString text = Mode == 0 ? TBase64::Encode(data, true)
                                   : QString::fromUtf8(TBase64::Decode(QString::fromLatin1(data)));
    if (!Dest.isEmpty()) {
        plat::writeFileSafely(Dest, plat::toAnsi(text) + "\r\n");
        Result = Dest;
    } else {
        Result = text;
    }
    if (!SourceIsText && !DebugFlag && DeleteSource && !SameFile(Source, Dest))
        QFile::remove(Source);
    if (DebugFlag)
        DebugTrace(u"Base64File source="_s + (SourceIsText ? u"(text)"_s : Source) + u" dest="_s + Dest +
                       u" mode="_s + QString::number(Mode) + u" result="_s +
                       (Dest.isEmpty() ? u"(text)"_s : Result),
                   1);
}
