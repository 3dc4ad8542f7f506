/*
 * Receives the service's replies and runs file and stream encryption through one shared Encrypt
 * component. A requester sets ReplyMode first; the HTTP handlers then sort the reply into
 * ReplyText, ReplyList or ReplyXML, and errors into ReplyError. These globals hold one reply at a
 * time, so a result must be used before the next request replaces it. The encryption routines set
 * password and tax type anew on each accepted call, because Encrypt keeps the values of the last
 * one.
 */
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
#include "TAXFunSys.h"
#include "TAXVar.h"
#include "VerCtrls.h"
#include "ZLIBArchive.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

int ReplyMode = 0;
QString ReplyText;
QStringList ReplyList;
IXMLTAXTypePtr ReplyXML;
QString ReplyError;

TdmTAXCom *dmTAXCom = nullptr;

namespace {

constexpr int kTraceLevel = 1;

// The reply document when no communication module exists (tools, tests of the parsers).
QDomDocument &ReplyDocument()
{
    static QDomDocument spare;
    return dmTAXCom ? dmTAXCom->XMLDoc : spare;
}

// Canonical paths see through links and relative parts, but exist only for existing files;
// otherwise the absolute paths are compared as text.
bool SameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

} // namespace

void ClearReplyGlobals()
{
    ReplyMode = 0;
    ReplyText.clear();
    ReplyList.clear();
    ReplyXML.reset();
    ReplyError.clear();
}

void LoadXMLReply(const QString &reply)
{
    if (DebugFlag)
        DebugTrace(u"isResult := "_s + reply, kTraceLevel);
    QDomDocument &doc = ReplyDocument();
    QString message;
    try {
        // Emptied before parsing, so a refused reply cannot leave the previous document in place.
        // A binding still held elsewhere keeps its own reference to the old one.
        doc.clear();
        // Refusals by the parser and by GetTAX both arrive in the catch block as exceptions, so
        // they share one way of cleaning up and reporting.
        if (!ParseReplyDocument(reply, doc, message))
            throw Exception(message);
        ReplyXML = GetTAX(doc);
        return;
    } catch (const Exception &e) {
        message = e.message();
    }
    // Binding and document are cleared before the message is shown, so code that runs while it is
    // open finds no half-loaded reply.
    ReplyXML.reset();
    doc.clear();
    ShowMsgById(u"TAXX0000"_s, {message}, plat::Ok, plat::MsgIcon::Error);
}

namespace {
// The result is a view into text, so the caller's string must outlive it. The search matches
// prefixes: "data" also finds "<datalist", which is why ParseTagReply cuts out the list's content
// first.
QStringView TagTextIn(const QString &tag, QStringView text)
{
    const qsizetype p1 = text.indexOf(QString(u'<' + tag));
    const qsizetype p2 = text.indexOf(QString(u"</"_s + tag));
    if (p1 < 0 || p2 < 0)
        return {};
    // Points at the last character of the opening match, not past it, so that the ">" of a tag
    // such as "code>" stays in the piece. For "<code>0</code>" from is 5 and p2 is 7, the piece is
    // ">0" and the result "0".
    const qsizetype from = p1 + tag.size();
    // A closing tag that stands before the opening one gives an empty result.
    if (p2 < from)
        return {};
    const QStringView piece = text.mid(from, p2 - from);
    return piece.mid(piece.indexOf(u'>') + 1);
}
} // namespace

QString ExtractTagText(const QString &tag, const QString &text)
{
    return TagTextIn(tag, text).toString();
}

void ParseTagReply(const QString &reply)
{
    ReplyList = QStringList();
    // The first three lines are added even when their tags are missing, with an empty value, so
    // the data items start at index 3.
    ReplyList << u"code="_s + ExtractTagText(u"code>"_s, reply);
    ReplyList << u"msg="_s + ExtractTagText(u"msg>"_s, reply);
    ReplyList << u"date="_s + ExtractTagText(u"date>"_s, reply);
    const QString closing = u"</data>"_s;
    const QString list = ExtractTagText(u"datalist>"_s, reply);
    // A view that moves on: a copy of the rest per item made long lists quadratic.
    QStringView rest(list);
    while (rest.contains(closing)) {
        const qsizetype name = rest.indexOf(u"name="_s);
        const qsizetype gt = rest.indexOf(u'>');
        // Stops at an item without a name attribute, and keeps the key length below from going
        // negative.
        if (name < 0 || gt < name + 7)
            break;
        // For <data name="k1">v</data> name is 6 and gt is 15, so the key is the 2 characters from
        // position 12, "k1". The fixed offsets assume one quote on each side and the name as the
        // last attribute.
        const QStringView key = rest.mid(name + 6, gt - name - 7);
        ReplyList << key.toString() + u'=' + TagTextIn(u"data"_s, rest).toString();
        // The next item starts right after the closing tag, whatever separates the items.
        rest = rest.mid(rest.indexOf(closing) + closing.size());
    }
    if (DebugFlag)
        DebugTrace(u"isResult    := "_s + reply + u"\r\n"_s + u"vslResponse := "_s +
                       ReplyList.join(u"\r\n"_s),
                   kTraceLevel);
}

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
    // A later instance does not take over the global pointer.
    if (!dmTAXCom)
        dmTAXCom = this;
}

TdmTAXCom::~TdmTAXCom()
{
    // Each global is cleared only if it points to this instance, so destroying a second module
    // leaves the first in use.
    if (MessageCatalog == MsgManager)
        MessageCatalog = nullptr;
    if (dmTAXCom == this)
        dmTAXCom = nullptr;
}

void TdmTAXCom::HTTPGetResult(TComponent *, const QString &Reply)
{
    if (DebugFlag)
        DebugTrace(u"HTTPGetResult.Result := "_s + Reply, kTraceLevel);
    // Cleared in every mode, so the raw text of an earlier request is not mistaken for this reply.
    // ReplyError is not touched here.
    ReplyText.clear();
    switch (ReplyMode) {
    case 0:
        ReplyText = Reply;
        break;
    case 1:
        ParseTagReply(Reply);
        break;
    case 2:
        LoadXMLReply(Reply);
        break;
    default:
        break;
    }
}

void TdmTAXCom::HTTPGetError(TComponent *, const QString &Reply)
{
    if (DebugFlag)
        DebugTrace(u"HTTPGetError.Result := "_s + Reply, kTraceLevel);
    ReplyError.clear();
    // Skips the "<?" of an XML declaration. Any other text is kept whole as the error; an XML
    // reply in modes 1 and 2 is read as tags, its code and message going to ReplyList while
    // ReplyError stays empty.
    if (Reply.mid(2, 3) != u"xml"_s)
        ReplyError = Reply;
    else if (ReplyMode == 1 || ReplyMode == 2)
        ParseTagReply(Reply);
}

void TdmTAXCom::IdHTTPGetError(TComponent *Sender, const QString &Reply)
{
    ReplyXML.reset();
    HTTPGetError(Sender, Reply);
}

bool TdmTAXCom::CryptStreamWithKey(QIODevice &Source, QIODevice &Dest, const QString &Password, TTaxType Tax,
                                   int Mode)
{
    // Checked first, so a refused mode leaves the settings of Encrypt as they were.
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
    // The whole output is collected in memory, so the destination is not touched until the pass
    // has succeeded. Large inputs need the memory for it.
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
    // Mode -1 takes this path even without a destination, since the recovery works only between
    // files.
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
        // The file is closed at the end of this block, before the source may be deleted below.
        QFile file(Source);
        if (!file.open(QIODevice::ReadOnly))
            throw EStreamError(u"無法開啟檔案 "_s + Source + u" ("_s + file.errorString() + u')');
        result = CryptStreamToTarget(file, Password, Tax, Mode, QString());
    }
    // Reached only when nothing above has thrown, so a failed encryption keeps its source. If
    // source and destination are one file, it already holds the enciphered output and must stay.
    if (Mode == 0 && !DebugFlag && QFileInfo::exists(Source) && !(!Dest.isEmpty() && SameFile(Source, Dest)))
        QFile::remove(Source);
    return result;
}
