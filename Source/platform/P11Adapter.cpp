/*
 * Wraps one libp11 context with a loaded module and holds at most one chosen slot, one noted login
 * and one private key. refresh has to come first: it picks the slot that certificates, login and
 * privateKey work on, and without a slot they give an empty list, TokenNotPresent or nullptr. A
 * further refresh drops the key, the login and the slot list, so whatever was obtained from them
 * has to be fetched again. Failures reach the caller as return values, except in the constructor,
 * which throws.
 */
#include "P11Adapter.h"

#include "CardClient.h"
#include "Exceptions.h"

#include <QFile>

#include <libp11.h>
#include <openssl/err.h>
#include <openssl/ui.h>
#include <openssl/x509.h>

namespace plat::p11 {
namespace {
// Hands the PIN to libp11 when a key asks for a login of its own before a signature.
int readContextPin(UI *ui, UI_STRING *uis)
{
    // Other string types, such as information or error text, need no answer; 1 tells OpenSSL to go
    // on.
    const UI_string_types type = UI_get_string_type(uis);
    if (type != UIT_PROMPT && type != UIT_VERIFY)
        return 1;
    const auto *pin = static_cast<const QByteArray *>(UI_get0_user_data(ui));
    if (!pin)
        return 0; // no PIN to give: the signature fails instead of reading a terminal
    // UI_set_result reports success as 0 but a reader reports it as 1, so the value is turned
    // round.
    return UI_set_result(ui, uis, pin->constData()) == 0 ? 1 : 0;
}
} // namespace

struct Adapter::Impl
{
    PKCS11_CTX *ctx = nullptr;
    UI_METHOD *ui = nullptr;
    PKCS11_SLOT *slots = nullptr;
    unsigned int slotCount = 0;
    PKCS11_SLOT *slot = nullptr; // the chosen one, inside slots
    EVP_PKEY *key = nullptr;
    bool loggedIn = false;
};

Adapter::Adapter(const QString &modulePath) : d(new Impl)
{
    d->ctx = PKCS11_CTX_new();
    if (!d->ctx) {
        // The destructor does not run for an object whose constructor throws, so each failure path
        // frees Impl itself.
        delete d;
        throw Exception(QStringLiteral("無法建立憑證卡元件"));
    }
    const QByteArray path = QFile::encodeName(modulePath);
    if (modulePath.isEmpty() || PKCS11_CTX_load(d->ctx, path.constData()) != 0) {
        ERR_clear_error();
        PKCS11_CTX_free(d->ctx);
        delete d;
        throw Exception(QStringLiteral("無法載入憑證卡模組 %1").arg(modulePath));
    }
    d->ui = UI_create_method("k01 card");
    if (d->ui) {
        UI_method_set_reader(d->ui, readContextPin);
        PKCS11_set_ui_method(d->ctx, d->ui, nullptr);
    }
}

Adapter::~Adapter()
{
    if (d->key)
        EVP_PKEY_free(d->key);
    // Has to come before releaseSlots, which sets d->slot to null: logout would then skip the
    // card.
    logout();
    releaseSlots();
    PKCS11_CTX_unload(d->ctx);
    PKCS11_CTX_free(d->ctx);
    if (d->ui)
        UI_destroy_method(d->ui);
    ERR_clear_error();
    delete d;
}

// Resets the pointers so that a second call does nothing. d->slot points into the list and has to
// fall with it.
void Adapter::releaseSlots()
{
    if (d->slots)
        PKCS11_release_all_slots(d->ctx, d->slots, d->slotCount);
    d->slots = nullptr;
    d->slotCount = 0;
    d->slot = nullptr;
}

TokenState Adapter::refresh()
{
    TokenState state;
    // The key and the login hang on the old slot list, so both end before it is released.
    if (d->key) {
        EVP_PKEY_free(d->key);
        d->key = nullptr;
    }
    logout();
    releaseSlots();
    if (PKCS11_enumerate_slots(d->ctx, &d->slots, &d->slotCount) != 0) {
        d->slots = nullptr;
        d->slotCount = 0;
        ERR_clear_error();
        return state;
    }
    for (unsigned int i = 0; i < d->slotCount; ++i) {
        PKCS11_TOKEN *token = d->slots[i].token;
        if (!token)
            continue;
        // anyToken without present means that a token is there but not initialised; the search
        // goes on to the next slot.
        state.anyToken = true;
        if (!token->initialized)
            continue;
        d->slot = &d->slots[i];
        state.present = true;
        // These flags are a snapshot from the enumeration and do not follow later login attempts
        // until the next refresh.
        state.pinLocked = token->userPinLocked != 0;
        state.pinFinalTry = token->userPinFinalTry != 0;
        state.secureLogin = token->secureLogin != 0;
        break;
    }
    return state;
}

std::vector<TokenCertificate> Adapter::certificates()
{
    std::vector<TokenCertificate> out;
    if (!d->slot)
        return out;
    PKCS11_CERT *certs = nullptr;
    unsigned int count = 0;
    if (PKCS11_enumerate_certs(d->slot->token, &certs, &count) != 0) {
        ERR_clear_error();
        return out;
    }
    for (unsigned int i = 0; i < count; ++i) {
        if (!certs[i].x509)
            continue;
        // The first call only measures. The second one writes and moves p forward, which is why p
        // is a copy of the data pointer.
        const int len = i2d_X509(certs[i].x509, nullptr);
        if (len <= 0)
            continue;
        TokenCertificate cert;
        cert.der.resize(len);
        auto *p = reinterpret_cast<unsigned char *>(cert.der.data());
        if (i2d_X509(certs[i].x509, &p) != len)
            continue;
        cert.id = QByteArray(reinterpret_cast<const char *>(certs[i].id), qsizetype(certs[i].id_len));
        out.push_back(std::move(cert));
    }
    return out;
}

qint32 Adapter::login(const QByteArray &pin)
{
    if (!d->slot)
        return cardstatus::TokenNotPresent;
    int already = 0;
    // The 0 here and in PKCS11_login means the normal user, not the security officer.
    if (PKCS11_is_logged_in(d->slot, 0, &already) == 0 && already) {
        d->loggedIn = true;
        return cardstatus::Ok;
    }
    // Old errors go first, so that takeCkrError below sees only those of PKCS11_login.
    ERR_clear_error();
    // A null PIN sends the login to the reader's own PIN pad.
    const char *secret = d->slot->token->secureLogin ? nullptr : pin.constData();
    if (PKCS11_login(d->slot, 0, secret) != 0) {
        const qint32 ckr = takeCkrError();
        if (ckr == cardstatus::UserAlreadyLoggedIn) {
            d->loggedIn = true;
            return cardstatus::Ok;
        }
        // A failure that queued no PKCS#11 value must still not look like success, hence
        // FunctionFailed.
        return ckr != 0 ? ckr : cardstatus::FunctionFailed;
    }
    d->loggedIn = true;
    return cardstatus::Ok;
}

void Adapter::logout()
{
    if (d->loggedIn && d->slot)
        PKCS11_logout(d->slot);
    d->loggedIn = false;
    ERR_clear_error();
}

EVP_PKEY *Adapter::privateKey(const QByteArray &certId)
{
    if (!d->slot)
        return nullptr;
    // One key is held at a time: a pointer from an earlier call must not be used after this.
    if (d->key) {
        EVP_PKEY_free(d->key);
        d->key = nullptr;
    }
    PKCS11_KEY *keys = nullptr;
    unsigned int count = 0;
    if (PKCS11_enumerate_keys(d->slot->token, &keys, &count) != 0) {
        ERR_clear_error();
        return nullptr;
    }
    for (unsigned int i = 0; i < count; ++i) {
        const QByteArray id(reinterpret_cast<const char *>(keys[i].id), qsizetype(keys[i].id_len));
        // By PKCS#11 convention a key and its certificate carry the same ID, so equal bytes link
        // the two.
        if (!keys[i].isPrivate || id != certId)
            continue;
        d->key = PKCS11_get_private_key(&keys[i]);
        break;
    }
    ERR_clear_error();
    return d->key;
}

void Adapter::setContextPin(const QByteArray *pin)
{
    // Hands over the pointer, not the bytes: the array must live until another pointer or nullptr
    // is set. With nullptr readContextPin refuses to answer.
    if (d->ui)
        PKCS11_set_ui_method(d->ctx, d->ui, const_cast<QByteArray *>(pin));
}

qint32 Adapter::takeCkrError()
{
    const int ckrLib = ERR_get_CKR_code();
    qint32 found = 0;
    unsigned long e = 0;
    // Runs on after a hit so that the queue ends up empty; the oldest matching error is kept.
    // Reason 160 (CKR_PIN_INCORRECT) passes the test, 1025 does not.
    while ((e = ERR_get_error()) != 0) {
        const int reason = ERR_GET_REASON(e);
        // libp11 files its own reasons (1025 and up) under the same library: those are no
        // PKCS#11 return values.
        if (ERR_GET_LIB(e) == ckrLib && found == 0 && (reason < P11_R_LOAD_MODULE_ERROR || reason > 1100))
            found = qint32(reason);
    }
    return found;
}

} // namespace plat::p11
