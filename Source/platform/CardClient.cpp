/*
 * Chooses the card client in use, reads the PKCS#11 client's settings and turns status codes into
 * text. A client set through setCardClient takes precedence over the built-in one until null is
 * set. The settings are looked up again at each call rather than kept here.
 */
#include "CardClient.h"

#include "AppPaths.h"
#include "Pkcs11CardClient.h"
#include "Settings.h"

#include <atomic>

namespace plat {
namespace {
// Not owned: an installed client must outlive its use, and setCardClient(nullptr) should come
// before its destruction.
std::atomic<CardClient *> g_client{nullptr};

// One status code with its text in both languages. The literals are held as UTF-8 bytes and become
// a QString only when looked up.
struct StatusText
{
    qint32 status;
    const char *chinese;
    const char *english;
};

// clang-format off
const StatusText kTexts[] = {
    {cardstatus::GeneralError, "憑證卡作業失敗", "The card operation failed"},
    {cardstatus::FunctionFailed, "憑證卡作業失敗", "The card operation failed"},
    {cardstatus::DeviceError, "讀卡機或憑證卡發生錯誤", "The card or the reader failed"},
    {cardstatus::DeviceRemoved, "憑證卡已被移除", "The card was removed"},
    {cardstatus::KeyFunctionNotPermitted, "憑證卡的金鑰不允許簽章", "The card's key may not sign"},
    {cardstatus::PinIncorrect, "PIN 碼錯誤", "Incorrect PIN"},
    {cardstatus::PinInvalid, "PIN 碼含有無效的字元", "The PIN holds characters the card does not accept"},
    {cardstatus::PinLenRange, "PIN 碼長度不正確", "The PIN has a wrong length"},
    {cardstatus::PinExpired, "PIN 碼已過期,請先變更 PIN 碼", "The PIN has expired; change it first"},
    {cardstatus::PinLocked, "憑證卡 PIN 碼已鎖住,請向發證機構申請解鎖", "The card's PIN is locked; ask the issuer to unlock it"},
    {cardstatus::TokenNotPresent, "讀卡機內沒有憑證卡", "No card in the reader"},
    {cardstatus::TokenNotRecognized, "無法辨識讀卡機內的卡片", "The card in the reader is not recognised"},
    {cardstatus::UserNotLoggedIn, "憑證卡尚未登入", "Not logged in to the card"},
    {cardstatus::UserPinNotInitialized, "憑證卡尚未設定 PIN 碼", "The card has no PIN set"},
    {cardstatus::PinFinalTry,
     "憑證卡 PIN 碼僅剩最後一次嘗試機會,為避免鎖卡,本系統不以此卡登入;請以憑證卡管理工具確認 PIN 碼後再試",
     "The card's PIN has one try left; to keep the card from locking, the program does not log in with it. "
     "Check the PIN with the card's own tool first"},
    {cardstatus::NoCertificate, "憑證卡內沒有可用的憑證", "The card holds no usable certificate"},
    {cardstatus::NoPrivateKey, "憑證卡內找不到憑證的私密金鑰", "The card holds no key for its certificate"},
    {cardstatus::CertExpired, "憑證已過期", "The certificate has expired"},
    {cardstatus::CertNotYetValid, "憑證尚未生效", "The certificate is not valid yet"},
    {cardstatus::CertUntrusted, "無法驗證憑證的發證機構", "The certificate's issuer cannot be verified"},
    {cardstatus::CertInvalid, "憑證驗證失敗", "The certificate failed verification"},
    {cardstatus::CertUnreadable, "無法讀取憑證", "The certificate cannot be read"},
    {cardstatus::CaFolderMissing, "找不到發證機構的憑證,無法驗證憑證", "No certificate of the issuer was found to verify the certificate"},
    {cardstatus::SignFailed, "簽章失敗", "Signing failed"},
    {cardstatus::ClientFailure, "憑證卡元件發生錯誤", "The card client failed"},
    {cardstatus::UserCancelled, "使用者取消", "Cancelled by the user"},
};
// clang-format on
} // namespace

CardClient &cardClient()
{
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread swaps the client in between. The returned reference does not follow a later swap.
    CardClient *client = g_client.load();
    return client ? *client : pkcs11CardClient();
}

void setCardClient(CardClient *client)
{
    g_client = client;
}

QString cardModulePath()
{
    // The default is the path of the OpenSC module on 64-bit x86 Debian-style systems; other
    // layouts need the setting.
    return appSetting(QStringLiteral("CardModulePath"),
                      QStringLiteral("/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so"))
        .toString();
}

QString cardCaFolder()
{
    // The default follows programDir, so a program folder override also moves the CA folder.
    return appSetting(QStringLiteral("CardCaFolder"), joinPath(programDir(), QStringLiteral("CA")))
        .toString();
}

QString cardSubjectAttribute()
{
    return appSetting(QStringLiteral("CardSubjectAttribute"), QStringLiteral("serialNumber")).toString();
}

// Searches the table in order and takes the first match. For PinExpired, language 0 gives the
// Chinese text, while 1 or any other value gives the English one.
QString cardStatusText(qint32 status, int language)
{
    for (const StatusText &t : kTexts) {
        if (t.status == status)
            return QString::fromUtf8(language == 0 ? t.chinese : t.english);
    }
    // Returned in English whatever the language. Codes without a row end here, among them Ok and
    // UserAlreadyLoggedIn, so callers should test for success before asking for a text.
    return QStringLiteral("Unknown Error Message");
}
} // namespace plat
