#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include <openssl/types.h>

// The one place that speaks to libp11 (which offers only its OpenSSL ENGINE-era interface on
// this platform): it loads a PKCS#11 module, finds the card, reads its certificates, logs in
// and hands out the private key of a certificate as an EVP_PKEY for OpenSSL to sign with.
// Swapping libp11 for another PKCS#11 binding means rewriting this file and nothing else.
namespace plat::p11 {

struct TokenState
{
    bool present = false;  // a slot holds an initialised token
    bool anyToken = false; // a slot holds a token, initialised or not
    bool pinLocked = false;
    bool pinFinalTry = false;
    bool secureLogin = false; // the reader has its own PIN pad
};

struct TokenCertificate
{
    QByteArray der;
    QByteArray id;
};

class Adapter
{
public:
    // Loads the module; raises Exception when it cannot be loaded or initialised.
    explicit Adapter(const QString &modulePath);
    ~Adapter();
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;

    // Reads the slot list again (token flags change after a login attempt) and picks the
    // first slot with an initialised token.
    TokenState refresh();
    std::vector<TokenCertificate> certificates();
    // 0 or the PKCS#11 return value; an already logged-in token counts as logged in.
    qint32 login(const QByteArray &pin);
    void logout();
    // The private key whose ID is that of the certificate; nullptr when there is none.
    // Owned by the adapter. Signing with it may ask for the PIN again (a key that needs a
    // login for every use): the PIN set by setContextPin is handed over then.
    EVP_PKEY *privateKey(const QByteArray &certId);
    void setContextPin(const QByteArray *pin);

    // The PKCS#11 return value among the queued OpenSSL errors (0 when none); clears the queue.
    static qint32 takeCkrError();

private:
    void releaseSlots();

    struct Impl;
    Impl *d;
};

} // namespace plat::p11
