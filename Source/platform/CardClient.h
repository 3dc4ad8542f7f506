#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The certificate-card client: checks that a card with a valid certificate is present, reads
// the business number from the certificate, signs a text with the card's key, and gives the
// message for a status code. The program reaches the card only through these interfaces; the
// real client speaks PKCS#11, tests install a fake.
namespace plat {

// Status codes. 0 is success; PKCS#11 return values (CKR_*) pass unchanged; the client's own
// codes lie in the vendor range of PKCS#11.
namespace cardstatus {
constexpr qint32 Ok = 0;
constexpr qint32 GeneralError = 0x05;   // CKR_GENERAL_ERROR
constexpr qint32 FunctionFailed = 0x06; // CKR_FUNCTION_FAILED
constexpr qint32 DeviceError = 0x30;    // CKR_DEVICE_ERROR
constexpr qint32 DeviceRemoved = 0x32;  // CKR_DEVICE_REMOVED
constexpr qint32 KeyFunctionNotPermitted = 0x68;
constexpr qint32 PinIncorrect = 0xA0; // CKR_PIN_INCORRECT
constexpr qint32 PinInvalid = 0xA1;
constexpr qint32 PinLenRange = 0xA2;
constexpr qint32 PinExpired = 0xA3;
constexpr qint32 PinLocked = 0xA4;          // CKR_PIN_LOCKED
constexpr qint32 TokenNotPresent = 0xE0;    // CKR_TOKEN_NOT_PRESENT
constexpr qint32 TokenNotRecognized = 0xE1; // CKR_TOKEN_NOT_RECOGNIZED
constexpr qint32 UserAlreadyLoggedIn = 0x100;
constexpr qint32 UserNotLoggedIn = 0x101;
constexpr qint32 UserPinNotInitialized = 0x102;

constexpr qint32 PinFinalTry = qint32(0x80004B01u);   // the PIN is on its final try: no login
constexpr qint32 NoCertificate = qint32(0x80004B02u); // the card holds no usable certificate
constexpr qint32 NoPrivateKey = qint32(0x80004B03u);  // no key belongs to the certificate
constexpr qint32 CertExpired = qint32(0x80004B11u);
constexpr qint32 CertNotYetValid = qint32(0x80004B12u);
constexpr qint32 CertUntrusted = qint32(0x80004B13u); // no chain to a certificate of the CA folder
constexpr qint32 CertInvalid = qint32(0x80004B14u);   // any other verification failure
constexpr qint32 CertUnreadable = qint32(0x80004B15u);
constexpr qint32 CaFolderMissing = qint32(0x80004B16u); // the CA folder holds no certificate
constexpr qint32 SignFailed = qint32(0x80004B21u);
constexpr qint32 ClientFailure = qint32(0x80004B31u); // the client failed inside an operation
constexpr qint32 UserCancelled = qint32(0x8010006Eu); // the user cancelled the PIN entry
} // namespace cardstatus

// The card: presence, its certificate, and a signature with its key.
class CardSigner
{
public:
    virtual ~CardSigner() = default;
    // 0 when a card with a certificate is present and readable.
    virtual qint32 checkCard() = 0;
    // DER of the card's certificate (the one checkCard found); empty when none.
    virtual QByteArray certificate() = 0;
    // The text the next signature signs (as UTF-8).
    virtual void setData(const QString &text) = 0;
    // Logs in with the PIN and signs; 0 when signed. The PIN is never stored or logged.
    virtual qint32 sign(const QString &pin) = 0;
    // Base64 of a CMS SignedData (SHA-256, content attached); empty when nothing was signed.
    virtual QString signedData() = 0;
};

// Checks a certificate and reads its information.
class CardCertTool
{
public:
    virtual ~CardCertTool() = default;
    // 0 when the certificate is within its validity dates and chains to the CA folder.
    virtual qint32 verifyCertificate(const QByteArray &der) = 0;
    // The business number of the last certificate verified with status 0; empty otherwise.
    virtual QString certificateInfo() = 0;
};

// The client's texts for its status codes.
class CardMessages
{
public:
    virtual ~CardMessages() = default;
    virtual void setLanguage(int language) = 0; // 0 Chinese, any other value English
    // "Unknown Error Message" when the client has no text for the code.
    virtual QString message(qint32 status) = 0;
};

class CardClient
{
public:
    virtual ~CardClient() = default;
    // Each raises Exception when the client cannot be used (for example a module that does not load).
    virtual std::unique_ptr<CardSigner> createSigner() = 0;
    virtual std::unique_ptr<CardCertTool> createCertTool() = 0;
    virtual std::unique_ptr<CardMessages> createMessages() = 0;
};

// The installed client, or the PKCS#11 client when none is installed.
CardClient &cardClient();
void setCardClient(CardClient *client); // not owned; nullptr: back to the PKCS#11 client

// Settings of the PKCS#11 client.
QString cardModulePath();       // CardModulePath, default the OpenSC module
QString cardCaFolder();         // CardCaFolder, default the folder "CA" in the program folder
QString cardSubjectAttribute(); // CardSubjectAttribute, default "serialNumber"

// The client's own text for a status code, "Unknown Error Message" when it has none.
QString cardStatusText(qint32 status, int language);

} // namespace plat
