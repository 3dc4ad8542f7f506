#include "TAXCom.h"

#include "Barcodes.h"
#include "CBCEncrypt.h"
#include "CRC32.h"
#include "Exceptions.h"
#include "FileUpload.h"
#include "HTTPGets.h"
#include "InetCheck.h"
#include "QuendraMessages.h"
#include "SafeFile.h"
#include "TAXVar.h"
#include "VerCtrls.h"
#include "ZLIBArchive.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

TdmTAXCom *dmTAXCom = nullptr;

namespace {

bool SameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

} // namespace

// ---- The module

TdmTAXCom::TdmTAXCom(TComponent *AOwner)
    : TComponent(AOwner), Encrypt(new TEncrypt(this)), CRC32(new TCRC32(this)),
      MsgManager(new TMessagesManager(this)), VerControl(new TVersionControl(this)),
      Barcode(new TBarcode(this)), psBarcode(new TBarcode(this)), HTTPGet(new THTTPGet(this)),
      FileUpload(new TFileUpload(this)), INetCheck(new TINetCheck(this)), ZLBArchive(new TZLBArchive(this)),
      CBCEncrypt(new TCBCEncrypt(this))
{
    SetName(u"dmTAXCom"_s);
    Encrypt->SetName(u"Encrypt"_s);
    CRC32->SetName(u"CRC32"_s);
    MsgManager->SetName(u"MsgManager"_s);
    VerControl->SetName(u"VerControl"_s);
    VerControl->BeginLoading();
    VerControl->EndLoading();
    Barcode->SetName(u"Barcode"_s);
    Barcode->SetText(u"123456789"_s);
    Barcode->SetFontSize(8);
    Barcode->SetLineHeight(45);
    Barcode->SetLineWidth(1);
    psBarcode->SetName(u"psBarcode"_s);
    HTTPGet->SetName(u"HTTPGet"_s);
    HTTPGet->UseProxy = false;
    HTTPGet->AcceptTypes = u"*/*"_s;
    HTTPGet->Agent = u"HTTPGet"_s;
    HTTPGet->WaitThread = true;
    HTTPGet->OnDoneString = [this](TComponent *sender, const QString &reply) {
        HTTPGetResult(sender, reply);
    };
    HTTPGet->OnError = [this](TComponent *sender, const QString &reply) { HTTPGetError(sender, reply); };
    FileUpload->SetName(u"FileUpload"_s);
    FileUpload->TimerInterval = 180000;
    FileUpload->OnDoneString = [this](TComponent *sender, const QString &reply) {
        HTTPGetResult(sender, reply);
    };
    INetCheck->SetName(u"INetCheck"_s);
    ZLBArchive->SetName(u"ZLBArchive"_s);
    CBCEncrypt->SetName(u"CBCEncrypt"_s);
    SaveDialog.kind = plat::FileDialogRequest::Save;
    SaveDialog1.kind = plat::FileDialogRequest::Save;
    SelectDir.kind = plat::FileDialogRequest::Folder;
    if (!dmTAXCom) {
        dmTAXCom = this;
        SetReplyDocument(&XMLDoc);
    }
}

TdmTAXCom::~TdmTAXCom()
{
    if (MessageCatalog == MsgManager)
        MessageCatalog = nullptr;
    if (dmTAXCom == this) {
        dmTAXCom = nullptr;
        SetReplyDocument(nullptr);
    }
}

void TdmTAXCom::HTTPGetResult(TComponent *, const QString &Reply)
{
    TakeReply(Reply);
}

void TdmTAXCom::HTTPGetError(TComponent *, const QString &Reply)
{
    TakeErrorReply(Reply);
}

void TdmTAXCom::IdHTTPGetError(TComponent *Sender, const QString &Reply)
{
    ReplyXML.reset();
    HTTPGetError(Sender, Reply);
}

bool TdmTAXCom::CryptStreamWithKey(QIODevice &Source, QIODevice &Dest, const QString &Password, TTaxType Tax,
                                   int Mode)
{
    if (Mode != 0 && Mode != 1)
        return false;
    Encrypt->SetPW(Password);
    Encrypt->SetTax(Tax);
    if (Mode == 0)
        Encrypt->EncryptByStream(Source, Dest);
    else
        Encrypt->DecryptByStream(Source, Dest);
    return true;
}

QString TdmTAXCom::CryptStreamToTarget(QIODevice &Source, const QString &Password, TTaxType Tax, int Mode,
                                       const QString &DestFileName)
{
    QBuffer output;
    output.open(QIODevice::ReadWrite);
    if (!CryptStreamWithKey(Source, output, Password, Tax, Mode))
        return {};
    if (DestFileName.isEmpty())
        return QString::fromUtf8(output.data());
    plat::writeFileSafely(DestFileName, output.data());
    return DestFileName;
}

QString TdmTAXCom::CryptFileWithKey(const QString &Source, const QString &Dest, const QString &Password,
                                    TTaxType Tax, int Mode)
{
    QString result = Dest;
    if (!Dest.isEmpty() || Mode == -1) {
        // TEncrypt writes the destination through a temporary file: a failure keeps the old one.
        Encrypt->SetFileSource(Source);
        Encrypt->SetFileDestination(Dest);
        Encrypt->SetPW(Password);
        Encrypt->SetTax(Tax);
        if (Mode == -1)
            Encrypt->DecryptByNoPw();
        else if (Mode == 0)
            Encrypt->Encrypt();
        else if (Mode == 1)
            Encrypt->Decrypt();
    } else if (Mode == 0 || Mode == 1) {
        QFile file(Source);
        if (!file.open(QIODevice::ReadOnly))
            throw EStreamError(u"無法開啟檔案 "_s + Source + u" ("_s + file.errorString() + u')');
        result = CryptStreamToTarget(file, Password, Tax, Mode, QString());
    }
    if (Mode == 0 && !DebugFlag && QFileInfo::exists(Source) && !(!Dest.isEmpty() && SameFile(Source, Dest)))
        QFile::remove(Source);
    return result;
}
