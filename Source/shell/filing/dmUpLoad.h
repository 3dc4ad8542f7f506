#pragma once

#include "Component.h"
#include "HttpTransport.h"
#include "Presenter.h"

#include <QMap>
#include <QString>

#include <vector>

class QIODevice;
class TCRC32;
class TINetCheck;
class TVersionControl;
class TZLBArchive;

// The parameters of a request to the filing service: name and value pairs in the order they
// are sent. Every value travels form-encoded, so no value can add or change a field.
using TRequestParams = std::vector<plat::HttpField>;

// The upload data module: the archive component, the settings of UpLoad.Ini, the request
// parameters of the query and of the upload's common part, and the archive of the filing.
// The first instance made becomes dmUploadCtrls.
class TdmUploadCtrls final : public TComponent
{
public:
    explicit TdmUploadCtrls(TComponent *AOwner = nullptr); // runs dmUploadCtrlsCreate
    ~TdmUploadCtrls() override;

    TZLBArchive *ZLB;
    // Placed on the module, used by no road.
    TCRC32 *crcCheck;
    TINetCheck *INetCheck1;
    TVersionControl *VerControl;
    plat::FileDialogRequest odCert;
    plat::FileDialogRequest odPVK;

    // Settings, read once from UpLoad.Ini in the grandparent of the program folder. Missing
    // keys are empty (DEBUG off).
    QString UploadUserDir; // with a final "/"
    bool UploadDebugFlag = false;
    QString ProxyIP;
    QString ProxyPort;
    QString SSLIP;
    QMap<QString, QString> SSLProg; // SSL_PROG by section name

    void dmUploadCtrlsCreate();
    void LoadUploadIni();
    // UpLoad.Ini as found in UploadUserDir (any letter case), else the name to create.
    QString UploadIniFileName() const;

    // The parameters of the query (tp 1) or of the upload's common part (tp 2). Empty for any
    // other tp, and for a query of the certificate card (upCertType "2") whose signature was
    // not made.
    TRequestParams insertVar(int tp, const QString &MediaTP, const QString &upYR, const QString &upBan,
                             const QString &upCertType, const QString &upCertPassWd, const QString &upCertBan,
                             const QString &upSerial);
    // Writes FileName with the extension ".arc" as a one-entry archive (name without path).
    // False, and no archive left, on any failure.
    bool PrepareZipFile(const QString &FileName);
    // The Base64 of the whole file, in lines of 76 characters, written to destFilename.
    bool base64Encoder(const QString &srcFilename, const QString &destFilename);
};

extern TdmUploadCtrls *dmUploadCtrls;

// The address as the upload routines write it, with the extension changed (".arc", ".b64").
QString ChangeFileExt(const QString &FileName, const QString &Extension);

// One HTTPS form post of the fields to Address (the text before its first "?" is used), with
// the file as the form part "uploadFile" when FileName is given. The reply body, or empty when
// the request failed (no connection, TLS, a status other than 2xx, a reply beyond the bound).
// The UI thread keeps painting meanwhile but takes no input. No parameter reaches a log.
void PostQuery(const QString &Address, const TRequestParams &Params, const QString &FileName, QString &Reply);
// The same for an address that carries its parameters: the text after "?" split at every "&"
// into name=value pairs, each value percent-decoded ("+" stays "+").
void PostQuery(const QString &Address, const QString &FileName, QString &Reply);
// The pairs of an address text as PostQuery reads them.
TRequestParams ParamsOfAddress(const QString &Address);

// The machine's local address; Result is set only when one is found.
void GetLocalIP(QString &Result);

// Base64 (RFC 4648, "=" fill) of the whole stream in lines of 76 characters separated by
// CR LF, and back (line breaks ignored). Raise Exception on a read, write or decoding error.
void Base64EncodeStream(QIODevice &Input, QIODevice &Output);
void Base64DecodeStream(QIODevice &Input, QIODevice &Output);
// The same for texts (their UTF-8 bytes).
void Base64EncodeText(const QString &Input, QString &Output);
void Base64DecodeText(const QString &Input, QString &Output);
// Base64 of a file or a text (mode 0, one unbroken line) or its decoded bytes as UTF-8 text
// (mode 1), into Dest (a text file ending with CR LF, result its name) or into the result.
// The source file is deleted afterwards when asked (not under DebugFlag, and never when it is
// the destination). A missing source file leaves Result untouched.
void Base64File(const QString &Source, const QString &Dest, int Mode, bool SourceIsText, bool DeleteSource,
                QString &Result);
