// The certificate card for real: a SoftHSM2 token made at test time, holding a key and a
// certificate (made with OpenSSL here) whose subject carries a business number.
#include "CardClient.h"
#include "Exceptions.h"
#include "ScriptedPresenter.h"
#include "Settings.h"
#include "TAXCardSecurityClientLib.h"
#include "TAXVar.h"
#include "TestConditions.h"
#include "TfmInputPIN.h"
#include "UtilityTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {
const QString kModule = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");
// The user PIN, given to softhsm2-util when a token is made and later typed by the tests, so both
// sides change together.
const QString kPin = QStringLiteral("123456");
// Equals the serialNumber attribute written into the user certificate in SetUpTestSuite, where the
// digits are spelled out again. Changing one means changing the other, and the OU attribute too.
const QString kBan = QStringLiteral("04595257");

// Owns its keys and certificates through raw pointers, so a copy would free them twice;
// SetUpTestSuite works on it by reference.
struct Pki
{
    EVP_PKEY *caKey = nullptr;
    X509 *ca = nullptr;
    EVP_PKEY *otherCaKey = nullptr;
    X509 *otherCa = nullptr;
    EVP_PKEY *userKey = nullptr;
    X509 *user = nullptr;
    ~Pki()
    {
        // The OpenSSL free functions accept null, so a Pki that was filled only in part is still
        // destroyed correctly.
        for (X509 *x : {ca, otherCa, user})
            X509_free(x);
        for (EVP_PKEY *k : {caKey, otherCaKey, userKey})
            EVP_PKEY_free(k);
    }
};

// Adds one extension, given in OpenSSL's configuration syntax such as "critical,CA:TRUE". It
// returns void because ASSERT_NE needs that, and a failed assertion leaves only this helper:
// makeCert carries on and signs the certificate without the extension.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr);
    // X509_add_ext stores a copy, at the end of the list for -1, so the extension made here still
    // has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Builds and signs an X.509 certificate that the caller owns. A null issuer and issuerKey make it
// self-signed. The two day counts are offsets from now, so -1 and 365 give a certificate valid
// from yesterday until a year ahead.
X509 *makeCert(EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuerKey, long serial,
               const std::vector<std::pair<const char *, const char *>> &subject, bool isCa, long fromDays,
               long toDays)
{
    X509 *cert = X509_new();
    // The field counts from zero, so 2 means version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // This points into the certificate and is not freed here. Entries added through it change the
    // subject directly.
    X509_NAME *name = X509_get_subject_name(cert);
    for (const auto &[field, value] : subject)
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(value),
                                   -1, -1, 0);
    // A self-signed certificate takes its own subject as issuer, so the subject entries must be
    // complete before this copy is made.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    time_t now = time(nullptr);
    X509_time_adj_ex(X509_getm_notBefore(cert), fromDays, 0, &now);
    X509_time_adj_ex(X509_getm_notAfter(cert), toDays, 0, &now);
    X509_set_pubkey(cert, key);
    X509 *signer = issuer ? issuer : cert;
    addExtension(cert, signer, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "CA:FALSE");
    addExtension(cert, signer, NID_key_usage,
                 isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation");
    // Signing comes last because the signature covers all the fields set above; a later change
    // would invalidate it.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

// Opens the file, lets the callback write into it and counts only a return of 1 as success, which
// is what the OpenSSL writers used here give. The BIO is closed before returning, so the tools
// started later read a complete file.
bool writeBio(const QString &path, const std::function<int(BIO *)> &write)
{
    BIO *bio = BIO_new_file(QFile::encodeName(path).constData(), "wb");
    if (!bio)
        return false;
    const bool ok = write(bio) == 1;
    BIO_free(bio);
    return ok;
}

// Runs a tool to its end and tells whether it exited normally with code 0. A tool that does not
// start, or needs more than 120000 ms (two minutes), gives false without a message of its own;
// s_ready then stays false and SetUp fails the test.
bool run(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess process;
    // Puts stderr into the same output, so the failure message below shows what the tool
    // complained about.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(120000))
        return false;
    const QString out = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = out;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << ": "
                      << out.toStdString();
        return false;
    }
    return true;
}

// One SoftHSM2 configuration with its own token folder.
QString writeConf(const QString &dir)
{
    // The token folder is made along with its parent, so the configuration file can be opened in
    // dir just below. An empty path returned from here means that the file could not be written.
    QDir().mkpath(dir + QStringLiteral("/tokens"));
    const QString conf = dir + QStringLiteral("/softhsm2.conf");
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("directories.tokendir = " + QFile::encodeName(dir + QStringLiteral("/tokens")) +
               "\n"
               "objectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n");
    return conf;
}

// Builds its keys, certificates and tokens once for the suite, since making RSA keys and running
// the tools is slow. There are three configurations: "plain" with an ordinary key, "always" whose
// key wants a login per signature, and "empty" with no token. A test chooses one with use(), which
// points SOFTHSM2_CONF at it.
class SoftHsmCard : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_missing.clear();
        if (!QFileInfo::exists(kModule))
            s_missing = "the SoftHSM2 module " + kModule.toStdString() + " is missing (package softhsm2)";
        else if (QStandardPaths::findExecutable(QStringLiteral("softhsm2-util")).isEmpty())
            s_missing = "softhsm2-util is missing (package softhsm2)";
        // Returning here leaves s_dir and s_pki null and s_ready false; TearDownTestSuite can
        // still delete the null pointers.
        if (!s_missing.empty())
            return;
        s_dir = new QTemporaryDir;
        s_pki = new Pki;
        Pki &p = *s_pki;
        p.caKey = EVP_RSA_gen(2048);
        p.otherCaKey = EVP_RSA_gen(2048);
        p.userKey = EVP_RSA_gen(2048);
        p.ca = makeCert(p.caKey, nullptr, nullptr, 1, {{"CN", "K01 Test CA"}}, true, -1, 365);
        p.otherCa = makeCert(p.otherCaKey, nullptr, nullptr, 2, {{"CN", "Other CA"}}, true, -1, 365);
        // The tests pick one of these attributes through CardSubjectAttribute: serialNumber is the
        // plain number, OU the same number behind a U+FEFF, and O the company name. The 30 days
        // end well before the CA's 365, so a clock moved 60 days ahead finds only this certificate
        // expired.
        p.user = makeCert(p.userKey, p.ca, p.caKey, 3,
                          {{"C", "TW"},
                           {"O", "測試股份有限公司"},
                           {"serialNumber", "04595257"},
                           {"OU", "\xEF\xBB\xBF"
                                  "04595257"},
                           {"CN", "測試股份有限公司"}},
                          false, -1, 30);
        const QString root = s_dir->path();
        QDir().mkpath(root + QStringLiteral("/ca"));
        QDir().mkpath(root + QStringLiteral("/otherca"));
        QDir().mkpath(root + QStringLiteral("/emptyca"));
        // These files must exist before makeToken runs, because it imports user.p8 or user.key.der
        // and then user.der. The chain stops at the first failure. The CA folders hold one PEM and
        // one DER certificate, and "emptyca" stays without any.
        s_ready =
            writeBio(root + QStringLiteral("/ca/root.pem"),
                     [&](BIO *b) { return PEM_write_bio_X509(b, p.ca); }) &&
            writeBio(root + QStringLiteral("/otherca/other.crt"),
                     [&](BIO *b) { return i2d_X509_bio(b, p.otherCa); }) &&
            writeBio(root + QStringLiteral("/user.p8"),
                     [&](BIO *b) {
                         // The null cipher writes the key unencrypted, so the import needs no
                         // passphrase.
                         return PEM_write_bio_PKCS8PrivateKey(b, p.userKey, nullptr, nullptr, 0, nullptr,
                                                              nullptr);
                     }) &&
            writeBio(root + QStringLiteral("/user.key.der"),
                     [&](BIO *b) {
                         return i2d_PKCS8PrivateKey_bio(b, p.userKey, nullptr, nullptr, 0, nullptr, nullptr);
                     }) &&
            writeBio(root + QStringLiteral("/user.der"), [&](BIO *b) { return i2d_X509_bio(b, p.user); });
        s_ready = s_ready && makeToken(QStringLiteral("plain"), false) &&
                  makeToken(QStringLiteral("always"), true) &&
                  !writeConf(root + QStringLiteral("/empty")).isEmpty();
    }

    static void TearDownTestSuite()
    {
        delete s_pki;
        s_pki = nullptr;
        delete s_dir;
        s_dir = nullptr;
        // The environment and the setting belong to the whole process, so they are put back for
        // the tests that run after this suite.
        qunsetenv("SOFTHSM2_CONF");
        plat::setAppSetting(QStringLiteral("CardModulePath"),
                            QStringLiteral("/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so"));
    }

    // A token holding the user's key and certificate; with alwaysAuth the key asks for the
    // PIN again before every signature.
    static bool makeToken(const QString &name, bool alwaysAuth)
    {
        const QString dir = s_dir->path() + QLatin1Char('/') + name;
        const QString conf = writeConf(dir);
        if (conf.isEmpty())
            return false;
        // The tools started below inherit this variable and so write into this token's folder.
        // That is why both tokens can carry the label K01. The value stays set afterwards, and
        // SetUp selects "plain" again.
        qputenv("SOFTHSM2_CONF", QFile::encodeName(conf));
        const QString root = s_dir->path();
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pkcs11-tool"));
        if (tool.isEmpty()) {
            ADD_FAILURE() << "pkcs11-tool (package opensc) is missing";
            return false;
        }
        const QStringList login{QStringLiteral("--module"),
                                kModule,
                                QStringLiteral("--token-label"),
                                QStringLiteral("K01"),
                                QStringLiteral("--login"),
                                QStringLiteral("--pin"),
                                kPin};
        bool ok = run(QStringLiteral("softhsm2-util"),
                      {QStringLiteral("--init-token"), QStringLiteral("--free"), QStringLiteral("--label"),
                       QStringLiteral("K01"), QStringLiteral("--so-pin"), QStringLiteral("87654321"),
                       QStringLiteral("--pin"), kPin});
        // The two branches load the same key from different files: pkcs11-tool takes the DER form
        // and can mark the key with --always-auth, while softhsm2-util imports the PKCS#8 PEM
        // file.
        if (alwaysAuth)
            ok = ok && run(tool, login + QStringList{QStringLiteral("--write-object"),
                                                     root + QStringLiteral("/user.key.der"),
                                                     QStringLiteral("--type"), QStringLiteral("privkey"),
                                                     QStringLiteral("--id"), QStringLiteral("01"),
                                                     QStringLiteral("--label"), QStringLiteral("card"),
                                                     QStringLiteral("--always-auth")});
        else
            ok = ok && run(QStringLiteral("softhsm2-util"),
                           {QStringLiteral("--import"), root + QStringLiteral("/user.p8"),
                            QStringLiteral("--token"), QStringLiteral("K01"), QStringLiteral("--label"),
                            QStringLiteral("card"), QStringLiteral("--id"), QStringLiteral("01"),
                            QStringLiteral("--pin"), kPin});
        // The certificate gets the key's id 01 and label, since a shared id is how PKCS#11
        // software pairs a certificate with its private key.
        ok = ok && run(tool, login + QStringList{QStringLiteral("--write-object"),
                                                 root + QStringLiteral("/user.der"), QStringLiteral("--type"),
                                                 QStringLiteral("cert"), QStringLiteral("--id"),
                                                 QStringLiteral("01"), QStringLiteral("--label"),
                                                 QStringLiteral("card")});
        return ok;
    }

    void SetUp() override
    {
        if (!s_missing.empty())
            K01_SKIP_OR_FAIL_IN_CI(s_missing);
        ASSERT_TRUE(s_ready) << "the test token could not be made";
        // Each test starts from the plain token, the right CA folder and the serialNumber
        // attribute, whatever the previous one changed. CertResetState runs after the settings are
        // in place.
        use(QStringLiteral("plain"));
        plat::setAppSetting(QStringLiteral("CardModulePath"), kModule);
        plat::setAppSetting(QStringLiteral("CardCaFolder"), s_dir->path() + QStringLiteral("/ca"));
        plat::setAppSetting(QStringLiteral("CardSubjectAttribute"), QStringLiteral("serialNumber"));
        CertResetState();
    }

    void TearDown() override { CertResetState(); }

    static void use(const QString &token)
    {
        qputenv("SOFTHSM2_CONF", QFile::encodeName(s_dir->path() + QLatin1Char('/') + token +
                                                   QStringLiteral("/softhsm2.conf")));
    }

    // Decodes the base64 CMS, verifies it against the test CA alone and returns the content it
    // carries, or nothing when verification fails. *sha256 tells whether there is exactly one
    // signer and it used SHA-256. It is left untouched when the data does not parse, so callers
    // set it to false first.
    static QByteArray verifiedContent(const QString &signedText, bool *sha256)
    {
        const QByteArray der = QByteArray::fromBase64(signedText.toLatin1());
        // d2i_CMS_ContentInfo moves the pointer it is given, so it gets a separate one.
        const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
        CMS_ContentInfo *cms = d2i_CMS_ContentInfo(nullptr, &p, long(der.size()));
        if (!cms)
            return {};
        X509_STORE *store = X509_STORE_new();
        X509_STORE_add_cert(store, s_pki->ca);
        BIO *out = BIO_new(BIO_s_mem());
        QByteArray content;
        // No separate content is passed in, so a detached signature fails here. CMS_BINARY keeps
        // line ends from being translated.
        if (CMS_verify(cms, nullptr, store, nullptr, out, CMS_BINARY) == 1) {
            char *data = nullptr;
            const long len = BIO_get_mem_data(out, &data);
            // The data belongs to the BIO and has to be copied before BIO_free below.
            content = QByteArray(data, len);
        }
        STACK_OF(CMS_SignerInfo) *signers = CMS_get0_SignerInfos(cms);
        *sha256 = false;
        if (sk_CMS_SignerInfo_num(signers) == 1) {
            X509_ALGOR *digest = nullptr;
            CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, 0), nullptr, nullptr, &digest, nullptr);
            const ASN1_OBJECT *oid = nullptr;
            X509_ALGOR_get0(&oid, nullptr, nullptr, digest);
            *sha256 = OBJ_obj2nid(oid) == NID_sha256;
        }
        BIO_free(out);
        X509_STORE_free(store);
        CMS_ContentInfo_free(cms);
        return content;
    }

    static inline QTemporaryDir *s_dir = nullptr;
    static inline Pki *s_pki = nullptr;
    static inline bool s_ready = false;
    static inline std::string s_missing; // what the token needs and this machine lacks
};

TEST_F(SoftHsmCard, CardPresentGivesTheBusinessNumber)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    EXPECT_EQ(CheckBusinessCert(), kBan);
    EXPECT_TRUE(presenter.boxes().empty());
}

// Regression: a U+FEFF that began the attribute vanished, and the number passed as the
// filer's.
TEST_F(SoftHsmCard, TheAttributeKeepsALeadingFeff)
{
    plat::setAppSetting(QStringLiteral("CardSubjectAttribute"), QStringLiteral("OU"));
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    EXPECT_EQ(CheckBusinessCert(), QChar(0xFEFF) + kBan);
}

TEST_F(SoftHsmCard, GoodPinSignsAttachedSha256Cms)
{
    // The CR and LF at the end show that the signed content comes back byte for byte.
    const QString text = QStringLiteral("UEsDBBQAAAAIAA==\r\n");
    const QString signedText = CertSignData(text, kPin);
    ASSERT_EQ(CertLastStatus, 0) << CertLastErrorCode().toStdString();
    ASSERT_FALSE(signedText.isEmpty());
    bool sha256 = false;
    EXPECT_EQ(verifiedContent(signedText, &sha256), text.toUtf8());
    EXPECT_TRUE(sha256);
}

TEST_F(SoftHsmCard, WrongPinIsReportedAndSignsNothing)
{
    EXPECT_EQ(CertSignData(QStringLiteral("x"), QStringLiteral("654321")), QString());
    EXPECT_EQ(CertLastStatus, plat::cardstatus::PinIncorrect);
    EXPECT_EQ(CertLastErrorCode(), QStringLiteral("A0"));
    EXPECT_EQ(CertLastErrorMessage(0), QStringLiteral("PIN 碼錯誤"));
    // A right PIN straight after the wrong one must still sign, so the failed login may leave
    // nothing behind that blocks the next.
    EXPECT_FALSE(CertSignData(QStringLiteral("x"), kPin).isEmpty());
}

TEST_F(SoftHsmCard, NoTokenInTheReader)
{
    use(QStringLiteral("empty")); // SoftHSM2 then offers only its free, uninitialised slot
    CertCheckCard();
    EXPECT_EQ(CertLastStatus, plat::cardstatus::TokenNotRecognized);
    EXPECT_EQ(CertGetInfo(), QString());
    // Released so that CertSignData has to find the missing token by itself and not lean on the
    // check above.
    CertReleaseAll();
    EXPECT_EQ(CertSignData(QStringLiteral("x"), kPin), QString());
    EXPECT_EQ(CertLastStatus, plat::cardstatus::TokenNotRecognized);
    // The presenter comes in only for CheckBusinessCert, which reports the problem in a message
    // box; the calls above are judged by CertLastStatus.
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    EXPECT_EQ(CheckBusinessCert(), QString());
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text,
              QStringLiteral("工商憑證驗證時,發生錯誤 : E1無法辨識讀卡機內的卡片"));
}

TEST_F(SoftHsmCard, CertificateDatesAndChainAreChecked)
{
    {
        // The certificate runs from one day ago to 30 days ahead, so 60 days ahead is past its end
        // and 10 days back is before its start. The block keeps the moved clock away from the CA
        // checks below, which need valid dates to reach their own status.
        FixedClock later(QDateTime::currentDateTime().addDays(60));
        CertCheckCard();
        EXPECT_EQ(CertLastStatus, plat::cardstatus::CertExpired);
        EXPECT_EQ(CertGetInfo(), QString());
        CertReleaseAll();
        later.set(QDateTime::currentDateTime().addDays(-10));
        CertCheckCard();
        EXPECT_EQ(CertLastStatus, plat::cardstatus::CertNotYetValid);
        CertReleaseAll();
    }
    // This folder holds a valid CA that did not issue the user's certificate, so the chain fails
    // although a CA was found.
    plat::setAppSetting(QStringLiteral("CardCaFolder"), s_dir->path() + QStringLiteral("/otherca"));
    CertCheckCard();
    EXPECT_EQ(CertLastStatus, plat::cardstatus::CertUntrusted);
    EXPECT_EQ(CertGetInfo(), QString());
    CertReleaseAll();
    // The folder exists but has no certificate in it, and that is reported with the same status as
    // a missing one.
    plat::setAppSetting(QStringLiteral("CardCaFolder"), s_dir->path() + QStringLiteral("/emptyca"));
    CertCheckCard();
    EXPECT_EQ(CertLastStatus, plat::cardstatus::CaFolderMissing);
    CertReleaseAll();
}

TEST_F(SoftHsmCard, SubjectAttributeIsASetting)
{
    plat::setAppSetting(QStringLiteral("CardSubjectAttribute"), QStringLiteral("O"));
    CertCheckCard();
    EXPECT_EQ(CertGetInfo(), QStringLiteral("測試股份有限公司"));
    CertReleaseAll();
}

TEST_F(SoftHsmCard, KeyThatNeedsALoginForEverySignature)
{
    use(QStringLiteral("always"));
    const QString signedText = CertSignData(QStringLiteral("seal"), kPin);
    EXPECT_EQ(CertLastStatus, 0) << CertLastErrorCode().toStdString();
    bool sha256 = false;
    EXPECT_EQ(verifiedContent(signedText, &sha256), QByteArray("seal"));
}

TEST_F(SoftHsmCard, PromptLoopWithTheRealCard)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // Makes a dialog script that types the PIN, clicks the confirm button and hands back the
    // dialog's result. The PIN is captured by value because the script runs after enter has
    // returned.
    auto enter = [](const QString &pin) {
        return [pin](QObject *object) {
            auto *dialog = qobject_cast<TfmInputPIN *>(object);
            dialog->findChild<QLineEdit *>(QStringLiteral("edPIN"))->setText(pin);
            dialog->findChild<QPushButton *>(QStringLiteral("btConfirm"))->click();
            return dialog->result();
        };
    };
    // The expected order is a wrong PIN, a box with the error, then a second dialog with the right
    // PIN, after which signing succeeds and EnteredPin holds the PIN that worked.
    presenter.expectDialog(enter(QStringLiteral("111111")));
    presenter.expectBox(plat::Ok);
    presenter.expectDialog(enter(kPin));
    EXPECT_FALSE(CertSignWithPinPrompt(QStringLiteral("query"), 0).isEmpty());
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, QStringLiteral("[A0]PIN 碼錯誤"));
    EXPECT_EQ(EnteredPin, kPin);
}

TEST_F(SoftHsmCard, ModuleThatDoesNotLoadIsAClientThatCannotBeCreated)
{
    plat::setAppSetting(QStringLiteral("CardModulePath"),
                        s_dir->path() + QStringLiteral("/missing-pkcs11.so"));
    // A module that cannot be loaded is raised as an exception, unlike the card problems above,
    // which are left in CertLastStatus. After a release, signing must throw as well.
    EXPECT_THROW(CertCheckCard(), Exception);
    CertReleaseAll();
    EXPECT_THROW(CertSignData(QStringLiteral("x"), kPin), Exception);
}
} // namespace
