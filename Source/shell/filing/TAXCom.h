#pragma once

#include "Component.h"
#include "Encrypts.h"
#include "Presenter.h"
#include "ServiceReplies.h"

#include <QDomDocument>
#include <QString>
#include <QStringList>

class QIODevice;
class TBarcode;
class TCBCEncrypt;
class TCRC32;
class TFileUpload;
class THTTPGet;
class TINetCheck;
class TMessagesManager;
class TVersionControl;
class TZLBArchive;

// The communication data module: the shelf of shared non-visual components (the protected
// file component of the shipped data files, the CRC-32, the message catalogue, the reply
// document), the handlers of the HTTP components and the file and stream encryption routines.
// The first instance made becomes dmTAXCom.
class TdmTAXCom final : public TComponent
{
public:
    explicit TdmTAXCom(TComponent *AOwner = nullptr);
    ~TdmTAXCom() override;

    TEncrypt *Encrypt;
    TCRC32 *CRC32;
    TMessagesManager *MsgManager; // empty; the start-up loads it
    QDomDocument XMLDoc;          // the current reply document
    plat::FileDialogRequest SaveDialog;

    // Placed on the module, used by no road.
    TVersionControl *VerControl;
    TBarcode *Barcode;
    TBarcode *psBarcode;
    THTTPGet *HTTPGet;
    TFileUpload *FileUpload;
    TINetCheck *INetCheck;
    TZLBArchive *ZLBArchive;
    TCBCEncrypt *CBCEncrypt;
    plat::FileDialogRequest OpenDialog;
    plat::FileDialogRequest SelectDir;
    plat::FileDialogRequest SaveDialog1;
    plat::PrinterChoice PrintDialog;

    // OnDoneString of HTTPGet and FileUpload.
    void HTTPGetResult(TComponent *Sender, const QString &Reply);
    // OnError of HTTPGet.
    void HTTPGetError(TComponent *Sender, const QString &Reply);
    // The same kind of handler, bound to no event; it also clears ReplyXML.
    void IdHTTPGetError(TComponent *Sender, const QString &Reply);

    // One pass of Encrypt between the streams: mode 0 encrypts, 1 decrypts. The exceptions
    // of TEncrypt pass on; False only for another mode.
    bool CryptStreamWithKey(QIODevice &Source, QIODevice &Dest, const QString &Password, TTaxType Tax,
                            int Mode);
    // CryptStreamWithKey into the file (the result is its name; the file is replaced only on
    // success) or, without a file name, into a text (UTF-8; the result is the text).
    QString CryptStreamToTarget(QIODevice &Source, const QString &Password, TTaxType Tax, int Mode,
                                const QString &DestFileName);
    // Mode -1 recovers without the password, 0 encrypts, 1 decrypts. With a destination (or
    // mode -1) the result is the destination, which is replaced only when the operation
    // succeeds; without one (modes 0 and 1) the result is the output as text. After mode 0 the
    // plain source is deleted unless DebugFlag is on or it is the destination itself.
    QString CryptFileWithKey(const QString &Source, const QString &Dest, const QString &Password,
                             TTaxType Tax, int Mode);
};

extern TdmTAXCom *dmTAXCom;
