#include "UpLoadSteps.h"

#include "CRC32.h"
#include "DebugOutput.h"
#include "Exceptions.h"
#include "ProtectionStreams.h"
#include "SafeFile.h"
#include "Settings.h"
#include "TAXCardSecurityClientLib.h"
#include "TAXCom.h"
#include "TAXFunSys.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "TfmInputPIN.h"
#include "WaitIndicator.h"
#include "unitCertSelect.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kNetworkFailure = u"上傳失敗，請確認網路連線"_s;
const QString kReceiptFailure = u"報表檔產出失敗"_s;
// The receipt fields of the last piece's reply, besides Date.
const QStringList kReceiptKeys{u"corporation"_s, u"org"_s,        u"pfn"_s,
                               u"datayr"_s,      u"securityid"_s, u"flgtms"_s};

QString SettingText(const QString &name, const QString &defaultValue)
{
    return plat::appSetting(name, defaultValue).toString();
}

QString DefaultPath(const QString &mediaType, bool upload)
{
    if (mediaType == u"K"_s)
        return upload ? u"/zel/k01Upload?"_s : u"/zel/k01Query?"_s;
    if (mediaType == u"A"_s)
        return upload ? u"/zel/a01Upload?"_s : u"/zel/a01Query?"_s;
    return {};
}

QString ServiceAddress(const QString &mediaType, bool upload)
{
    const QString path = DefaultPath(mediaType, upload);
    if (path.isEmpty())
        return FilingHost();
    const QString name = (upload ? u"FilingUploadPath"_s : u"FilingQueryPath"_s) + mediaType;
    return FilingHost() + SettingText(name, path);
}

QString CrcOfFile(const QString &fileName)
{
    if (dmTAXCom)
        return dmTAXCom->CRC32->CalcFileByName(fileName);
    return TCRC32().CalcFileByName(fileName);
}

void WipeParams(TRequestParams &params)
{
    for (plat::HttpField &f : params)
        ProtectionStreams::Wipe(f.value);
    params.clear();
}

// The card's signature of text: with the PIN of this run, else with the PIN prompt.
QString CardSeal(const QString &text)
{
    return EnteredPin.isEmpty() ? CertSignWithPinPrompt(text, 0, nullptr) : CertSignData(text, EnteredPin);
}

bool HasReceiptFields(const QString &reply)
{
    for (const QString &key : kReceiptKeys) {
        if (!reply.contains(u"<Data Name=\""_s + key + u'"'))
            return false;
    }
    return true;
}

// Writes the receipt file of the last piece's reply; "報表檔產出失敗" when it cannot.
void WriteReceiptFile(const QString &folder, const QString &ban, const QString &reply,
                      const QString &recordCount)
{
    if (!HasReceiptFields(reply)) {
        ShowErrorMsg(kReceiptFailure);
        return;
    }
    const QString work = folder + SafeNamePart(ban) + u".tmp"_s;
    const QString target = folder + ReceiptFileName(ban, GetDataNameValue(reply, u"corporation"_s));
    auto removeWork = qScopeGuard([&] { QFile::remove(work); });
    try {
        plat::writeFileSafely(work, (ReceiptLine(ban, reply, recordCount) + u"\r\n"_s).toUtf8());
        QString result;
        Base64File(work, target, 0, false, true, result);
        if (!result.isEmpty())
            return;
    } catch (const std::exception &e) {
        plat::debugOutput(u"Receipt file: "_s + QString::fromUtf8(e.what()));
    }
    ShowErrorMsg(kReceiptFailure);
}

QByteArray ReadFileOrRaise(const QString &fileName, const QString &failure)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(failure);
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(failure);
    return data;
}

} // namespace

// ---- Addresses

QString FilingHost()
{
    QString host = DebugFlag ? SettingText(u"FilingTestHost"_s, u"https://test.filing.tax.example"_s)
                             : SettingText(u"FilingHost"_s, u"https://filing.tax.example"_s);
    while (host.endsWith(u'/'))
        host.chop(1);
    return host;
}

QString FilingQueryAddress(const QString &MediaType)
{
    return ServiceAddress(MediaType, false);
}

QString FilingUploadAddress(const QString &MediaType)
{
    return ServiceAddress(MediaType, true);
}

// ---- The road

void UploadFiling(const QString &MediaType, const QString &FileName, const QString &BAN,
                  const QString &DataYear, const QString &RecordCount)
{
    const QString queryAddress = FilingQueryAddress(MediaType);
    const QString uploadAddress = FilingUploadAddress(MediaType);

    TfrmCertSelect select(nullptr);
    select.myBAN = BAN;
    plat::presenter().execDialog(&select);
    WriteActionLog(u"憑證種類: "_s + select.CertType);
    if (!select.doUpLoad)
        return;

    std::unique_ptr<TdmUploadCtrls> ownCtrls;
    if (!dmUploadCtrls)
        ownCtrls = std::make_unique<TdmUploadCtrls>();
    TdmUploadCtrls &ctrls = *dmUploadCtrls;

    TRequestParams query = ctrls.insertVar(1, MediaType, DataYear, BAN, select.CertType, select.BANPasswd,
                                           select.agentBan, QString());
    auto forget = qScopeGuard([&] { WipeParams(query); });
    if (query.empty()) {
        // The card signature of the query was not made: nothing goes out without its seal.
        ShowErrorMsg(kNetworkFailure);
        return;
    }
    try {
        ShowWait(UploadWaitText);
        QString reply;
        PostQuery(queryAddress, query, QString(), reply);
        WipeParams(query);
        if (reply.isEmpty()) {
            CloseWait();
            ShowErrorMsg(kNetworkFailure);
            return;
        }
        LoadXMLReply(reply);
        if (ReplyError.isEmpty() && ReplyXML) {
            if (ReplyXML->Code() != 0) {
                ShowErrorMsg(GetXmlTagValue(reply, u"Msg"_s));
            } else {
                const QString orgntp = GetDataNameValue(reply, u"orgntp"_s);
                if (orgntp == u"5"_s || orgntp == u"6"_s) {
                    ShowInfoMsg(u"獨資合夥組織請併001檔網路申報或另採媒體申報"_s);
                } else {
                    TRequestParams common =
                        ctrls.insertVar(2, MediaType, DataYear, BAN, select.CertType, select.BANPasswd,
                                        select.agentBan, GetDataNameValue(reply, u"updserial"_s));
                    auto forgetCommon = qScopeGuard([&] { WipeParams(common); });
                    if (UploadFileInPieces(uploadAddress, common, FileName, select.CertType, BAN, MediaType,
                                           RecordCount))
                        ShowInfoMsg(u"上傳成功，請列印成功書表"_s);
                }
            }
        }
        CloseWait();
    } catch (const std::exception &e) {
        plat::debugOutput(u"UploadFiling: "_s + QString::fromUtf8(e.what()));
        ShowErrorMsg(kNetworkFailure);
        CloseWait();
    }
}

bool UploadFileInPieces(const QString &Address, const TRequestParams &Common, const QString &FileName,
                        const QString &CertType, const QString &BAN, const QString &MediaType,
                        const QString &RecordCount)
{
    const QString folder = ReceiptFolder(MediaType);
    MakeDirTree(folder);
    if (!QFileInfo(folder).isDir())
        throw Exception(plat::format(u"無法產生申報成功報表檔案存放目錄:%s"_s, {folder}));

    const QString fileSize = QString::number(FileSizeByName(FileName));
    const QString crc = CrcOfFile(FileName);
    const QString archive = ChangeFileExt(FileName, u".arc"_s);
    const QString base64File = ChangeFileExt(FileName, u".b64"_s);
    int count = 0;
    // The archive and everything made from it hold the filing: none of it stays behind.
    auto cleanup = qScopeGuard([&] {
        QFile::remove(archive);
        for (int i = 1; i <= count; ++i)
            QFile::remove(archive + u'.' + QString::number(i));
        QFile::remove(base64File);
    });

    std::unique_ptr<TdmUploadCtrls> ownCtrls;
    if (!dmUploadCtrls)
        ownCtrls = std::make_unique<TdmUploadCtrls>();
    if (!dmUploadCtrls->PrepareZipFile(FileName)) {
        ShowErrorMsg(u"無法產生上傳壓縮檔"_s);
        return false;
    }
    count = PieceCount(FileSizeByName(archive), UploadPieceSize);
    WriteActionLog(FileName + u':' + u"&fileSize="_s + fileSize + u"&crc="_s + crc);
    const bool split = count > 1;
    if (split)
        SplitFileInPieces(archive, UploadPieceSize);

    for (int i = 1; i <= count; ++i) {
        const QString number = QString::number(i);
        const QString piece = split ? archive + u'.' + number : archive;
        QString text;
        Base64ConvertFile(piece, base64File, 0, text);
        const QString uploadSize = QString::number(FileSizeByName(base64File));
        QString seal = text;
        if (CertType == u"2"_s) {
            seal = CardSeal(text);
            if (seal.isEmpty()) {
                ShowErrorMsg(u"檔案加密失敗"_s);
                return false;
            }
        }
        TRequestParams params = Common;
        params.push_back({u"fileSize"_s, fileSize});
        params.push_back({u"crc"_s, crc});
        params.push_back({u"isSplitFile"_s, split ? u"Y"_s : u"N"_s});
        params.push_back({u"splitTotal"_s, split ? QString::number(count) : u"0"_s + QString::number(count)});
        params.push_back({u"splitNo"_s, split ? number : u"0"_s});
        params.push_back({u"uploadSize"_s, uploadSize});
        params.push_back({u"seal"_s, seal});
        text.clear();
        seal.clear();
        QString reply;
        PostQuery(Address, params, QString(), reply);
        WipeParams(params);
        if (reply.isEmpty()) {
            ShowErrorMsg(kNetworkFailure);
            return false;
        }
        LoadXMLReply(reply);
        if (!ReplyXML)
            return false; // LoadXMLReply has shown why
        if (!ReplyError.isEmpty()) {
            ShowErrorMsg(kNetworkFailure);
            return false;
        }
        if (ReplyXML->Code() != 0) {
            ShowErrorMsg(GetXmlTagValue(reply, u"Msg"_s));
            return false;
        }
        if (i == count) {
            // The service has taken the filing: a receipt that cannot be written is told, and
            // the upload is done all the same.
            WriteReceiptFile(folder, BAN, reply, RecordCount);
            return true;
        }
    }
    return false;
}

// ---- Files

int PieceCount(qint64 FileSize, qint64 PieceSize)
{
    if (PieceSize <= 0)
        return 1;
    return int(qMax<qint64>(1, (FileSize + PieceSize - 1) / PieceSize));
}

void SplitFileInPieces(const QString &FileName, qint64 PieceSize)
{
    if (PieceSize <= 0)
        throw Exception(u"分割大小錯誤"_s);
    const QByteArray data = ReadFileOrRaise(FileName, u"無法讀取檔案 "_s + FileName);
    int n = 0;
    for (qsizetype at = 0; at < data.size(); at += PieceSize)
        plat::writeFileSafely(FileName + u'.' + QString::number(++n), data.mid(at, PieceSize));
}

void Base64ConvertFile(const QString &Source, const QString &Dest, int Mode, QString &Text)
{
    const QString failure = u"檔案加／解密失敗"_s;
    Text.clear();
    const QString defaultDest = ChangeFileExt(Source, u".sb"_s);
    const QString dest = plat::trim(Dest).isEmpty() ? defaultDest : Dest;
    try {
        QFile input(Source);
        if (!input.open(QIODevice::ReadOnly))
            throw Exception(failure);
        QBuffer output;
        output.open(QIODevice::WriteOnly);
        if (Mode == 0)
            Base64EncodeStream(input, output);
        else
            Base64DecodeStream(input, output);
        plat::writeFileSafely(dest, output.data());
    } catch (const std::exception &) {
        throw Exception(failure);
    }
    Text = QString::fromLatin1(ReadFileOrRaise(dest, failure));
    if (defaultDest != Source)
        QFile::remove(defaultDest);
}

qint64 FileSizeByName(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(u"無法開啟檔案 "_s + FileName + u" ("_s + file.errorString() + u')');
    return file.size();
}
