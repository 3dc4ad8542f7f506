/*
 * Implements the card client over a PKCS#11 adapter and OpenSSL. The signer chooses a certificate
 * in checkCard; sign repeats that check, logs in, fetches the private key by the certificate's ID
 * and signs the text given to setData, which therefore has to be called first. The certificate
 * tool does not touch the card: it checks DER bytes against the CA folder and then reads one
 * subject attribute. Outcomes travel as qint32 status codes, which the messages object turns into
 * text.
 */
#include "Pkcs11CardClient.h"

#include "Clock.h"
#include "P11Adapter.h"
#include "TextCompat.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

namespace plat {
namespace {
struct X509Free
{
    void operator()(X509 *x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Gives null for bytes that are no certificate. The error queue is emptied so that a failed parse
// is not mistaken later for the cause of a signing error.
X509Ptr parseDer(const QByteArray &der)
{
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509Ptr cert(d2i_X509(nullptr, &p, long(der.size())));
    ERR_clear_error();
    return cert;
}

bool canSign(X509 *cert)
{
    const uint32_t usage = X509_get_key_usage(cert); // UINT32_MAX when the extension is absent
    // An absent extension sets both bits, so a certificate without key usage counts as able to
    // sign.
    return (usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
}

// The certificate of the card: not a CA, preferably one whose key may sign.
int chooseCertificate(const std::vector<p11::TokenCertificate> &certs)
{
    // For a CA, an encryption-only and a signing certificate, in that order, the result is 2;
    // without the third it is 1. It stays -1 when there are only CA or unreadable certificates.
    int fallback = -1;
    for (size_t i = 0; i < certs.size(); ++i) {
        X509Ptr cert = parseDer(certs[i].der);
        if (!cert || X509_check_ca(cert.get()) > 0)
            continue;
        if (canSign(cert.get()))
            return int(i);
        if (fallback < 0)
            fallback = int(i);
    }
    return fallback;
}

QByteArray toDer(CMS_ContentInfo *cms)
{
    // The first call only measures. The second writes and moves p forward, which is why it gets a
    // pointer of its own.
    const int len = i2d_CMS_ContentInfo(cms, nullptr);
    if (len <= 0)
        return {};
    QByteArray der(len, Qt::Uninitialized);
    auto *p = reinterpret_cast<unsigned char *>(der.data());
    if (i2d_CMS_ContentInfo(cms, &p) != len)
        return {};
    return der;
}

class Pkcs11Signer final : public CardSigner
{
public:
    // Loading the module happens here, so creating a signer can throw.
    Pkcs11Signer() : m_adapter(cardModulePath()) {}

    qint32 checkCard() override
    {
        // Cleared first, so that certificate() is empty after a failed check.
        m_cert = {};
        const p11::TokenState state = m_adapter.refresh();
        if (!state.present)
            return state.anyToken ? cardstatus::TokenNotRecognized : cardstatus::TokenNotPresent;
        if (state.pinLocked)
            return cardstatus::PinLocked;
        // Returned before any login, so sign does not use up the last PIN attempt.
        if (state.pinFinalTry)
            return cardstatus::PinFinalTry;
        const std::vector<p11::TokenCertificate> certs = m_adapter.certificates();
        const int chosen = chooseCertificate(certs);
        if (chosen < 0)
            return cardstatus::NoCertificate;
        m_cert = certs[size_t(chosen)];
        return cardstatus::Ok;
    }

    QByteArray certificate() override { return m_cert.der; }

    void setData(const QString &text) override { m_data = text.toUtf8(); }

    qint32 sign(const QString &pin) override
    {
        m_signed.clear();
        // Besides testing the card, this fills m_cert, whose ID and DER the steps below rely on.
        const qint32 check = checkCard();
        if (check != cardstatus::Ok)
            return check;
        QByteArray secret = pin.toUtf8();
        // Runs on every return from here on. It is declared after secret, so the PIN bytes still
        // exist when they are overwritten, and the adapter drops its pointer to them first.
        auto wipe = qScopeGuard([&] {
            m_adapter.setContextPin(nullptr);
            std::memset(secret.data(), 0, size_t(secret.size()));
        });
        const qint32 login = m_adapter.login(secret);
        if (login != cardstatus::Ok)
            return afterFailedLogin(login);
        EVP_PKEY *key = m_adapter.privateKey(m_cert.id);
        if (!key)
            return cardstatus::NoPrivateKey;
        // Has to precede signWith, because a key may ask for the PIN in the middle of signing.
        m_adapter.setContextPin(&secret);
        // Kept in a variable so that logout follows a failed signature as well.
        const qint32 status = signWith(key);
        m_adapter.logout();
        return status;
    }

    QString signedData() override { return m_signed; }

private:
    // A wrong PIN may leave the card on its final try or locked: say so at once.
    qint32 afterFailedLogin(qint32 status)
    {
        // The flags read by checkCard predate the attempt. If the wrong PIN left one try,
        // PinFinalTry is returned instead of the login's own code.
        const p11::TokenState state = m_adapter.refresh();
        if (state.pinLocked)
            return cardstatus::PinLocked;
        if (state.pinFinalTry)
            return cardstatus::PinFinalTry;
        return status;
    }

    qint32 signWith(EVP_PKEY *key)
    {
        X509Ptr cert = parseDer(m_cert.der);
        if (!cert)
            return cardstatus::CertUnreadable;
        // The BIO reads m_data in place without copying, so m_data must stay unchanged until the
        // BIO is freed.
        BIO *in = BIO_new_mem_buf(m_data.constData(), int(m_data.size()));
        // CMS_PARTIAL leaves the structure open for the signer added below with SHA-256; CMS_final
        // then digests and signs. Without CMS_DETACHED the text is embedded in the result, and
        // CMS_BINARY keeps its line ends as they are.
        CMS_ContentInfo *cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_PARTIAL | CMS_BINARY);
        auto cleanup = qScopeGuard([&] {
            CMS_ContentInfo_free(cms);
            BIO_free(in);
        });
        if (!in || !cms || !CMS_add1_signer(cms, cert.get(), key, EVP_sha256(), CMS_BINARY) ||
            !CMS_final(cms, in, nullptr, CMS_BINARY)) {
            // The token's own return value says more than SignFailed, which remains for failures
            // that left no such value.
            const qint32 ckr = p11::Adapter::takeCkrError();
            return ckr != 0 ? ckr : cardstatus::SignFailed;
        }
        const QByteArray der = toDer(cms);
        if (der.isEmpty())
            return cardstatus::SignFailed;
        m_signed = QString::fromLatin1(der.toBase64());
        return cardstatus::Ok;
    }

    p11::Adapter m_adapter;
    p11::TokenCertificate m_cert;
    QByteArray m_data;
    QString m_signed;
};

void addCertificates(X509_STORE *store, const QByteArray &bytes, int *added)
{
    // A PEM file may hold several certificates, a DER file is read as one. The store takes its own
    // reference, so the local one is released in both branches.
    if (bytes.contains("-----BEGIN")) {
        BIO *bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
        if (!bio)
            return;
        while (X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            if (X509_STORE_add_cert(store, cert) == 1)
                ++*added;
            X509_free(cert);
        }
        BIO_free(bio);
    } else if (X509Ptr cert = parseDer(bytes)) {
        if (X509_STORE_add_cert(store, cert.get()) == 1)
            ++*added;
    }
    // The PEM loop ends on a failed read, which leaves an error in the queue even when all went
    // well.
    ERR_clear_error();
}

// The CA certificates (PEM or DER files) of the folder; nullptr when it holds none.
X509_STORE *loadCaStore(const QString &folder)
{
    X509_STORE *store = X509_STORE_new();
    if (!store)
        return nullptr;
    int added = 0;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        // Files over 1 MiB are skipped unopened, and an unreadable one does not stop the rest.
        if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        addCertificates(store, file.readAll(), &added);
    }
    // A folder without a usable certificate gives null, as a missing folder does, and the caller
    // reports CaFolderMissing for both.
    if (added == 0) {
        X509_STORE_free(store);
        return nullptr;
    }
    return store;
}

qint32 mapVerifyError(int error)
{
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return cardstatus::CertExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return cardstatus::CertNotYetValid;
    // In this group no chain to a CA of the folder could be built, or a signature in it does not
    // match. Errors not listed fall to CertInvalid.
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return cardstatus::CertUntrusted;
    default:
        return cardstatus::CertInvalid;
    }
}

QString subjectAttribute(X509 *cert, const QString &attribute)
{
    const int nid = OBJ_txt2nid(attribute.toLatin1().constData());
    if (nid == NID_undef)
        return {};
    X509_NAME *name = X509_get_subject_name(cert);
    // Starting at -1 searches from the beginning, so the first of several equal attributes is
    // taken.
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return {};
    ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char *utf8 = nullptr;
    // Converts from whichever ASN.1 string type the entry uses, into a buffer OpenSSL allocates
    // and this function must free.
    const int len = ASN1_STRING_to_UTF8(&utf8, data);
    if (len < 0)
        return {};
    const QString value = decodeUtf8(QByteArrayView(reinterpret_cast<const char *>(utf8), len));
    OPENSSL_free(utf8);
    return trim(value);
}

class Pkcs11CertTool final : public CardCertTool
{
public:
    qint32 verifyCertificate(const QByteArray &der) override
    {
        m_info.clear();
        X509Ptr cert = parseDer(der);
        if (!cert)
            return cardstatus::CertUnreadable;
        X509_STORE *store = loadCaStore(cardCaFolder());
        if (!store)
            return cardstatus::CaFolderMissing;
        X509_STORE_CTX *ctx = X509_STORE_CTX_new();
        // The context uses the store without owning it, so both are freed, the context first.
        // Either free accepts null.
        auto cleanup = qScopeGuard([&] {
            X509_STORE_CTX_free(ctx);
            X509_STORE_free(store);
            ERR_clear_error();
        });
        // No extra certificates are passed along, so intermediate CAs have to be in the folder
        // too.
        if (!ctx || X509_STORE_CTX_init(ctx, store, cert.get(), nullptr) != 1)
            return cardstatus::CertInvalid;
        // Validity is judged by the program's clock() instead of the system time. Init sets up the
        // parameters, so this comes after it and before the verification.
        X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx), time_t(clock().now().toSecsSinceEpoch()));
        if (X509_verify_cert(ctx) != 1)
            return mapVerifyError(X509_STORE_CTX_get_error(ctx));
        // May be empty although the result is Ok, when the subject lacks the attribute.
        m_info = subjectAttribute(cert.get(), cardSubjectAttribute());
        return cardstatus::Ok;
    }

    QString certificateInfo() override { return m_info; }

private:
    QString m_info;
};

class Pkcs11Messages final : public CardMessages
{
public:
    void setLanguage(int language) override { m_language = language; }
    QString message(qint32 status) override { return cardStatusText(status, m_language); }

private:
    int m_language = 0;
};

class Pkcs11Client final : public CardClient
{
public:
    // Each call makes a new object owned by the caller, so two signers share neither adapter nor
    // data.
    std::unique_ptr<CardSigner> createSigner() override { return std::make_unique<Pkcs11Signer>(); }
    std::unique_ptr<CardCertTool> createCertTool() override { return std::make_unique<Pkcs11CertTool>(); }
    std::unique_ptr<CardMessages> createMessages() override { return std::make_unique<Pkcs11Messages>(); }
};
} // namespace

CardClient &pkcs11CardClient()
{
    // Built on the first call and kept until the program ends, so the reference stays valid.
    static Pkcs11Client client;
    return client;
}
} // namespace plat
