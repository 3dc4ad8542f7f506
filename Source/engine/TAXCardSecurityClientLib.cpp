#include "TAXCardSecurityClientLib.h"

#include "ProtectionStreams.h"

#include <memory>

QString EnteredPin;
qint32 CertLastStatus = 0;
bool PinEntryCancelled = false;
QStringList CertErrorTexts{QStringLiteral("FFFF=使用者取消|User cancels")};

namespace {
// Overwrites the PIN when the process ends; defined after EnteredPin, so it runs before
// EnteredPin's own destructor frees the buffer.
struct TPinWipeAtExit
{
    TPinWipeAtExit() = default;
    TPinWipeAtExit(const TPinWipeAtExit &) = delete;
    TPinWipeAtExit &operator=(const TPinWipeAtExit &) = delete;
    ~TPinWipeAtExit() { ForgetEnteredPin(); }
} g_pinWipeAtExit;

std::unique_ptr<plat::CardSigner> g_signedData;
std::unique_ptr<plat::CardCertTool> g_certTool;
std::unique_ptr<plat::CardMessages> g_utility;
bool g_authUser = false;
// Whether the last CertCheckCard passed: the certificate information is given only then.
bool g_cardChecked = false;

constexpr int kMaxMessage = 300;
} // namespace

void CertCreateSignedData()
{
    g_signedData = plat::cardClient().createSigner();
}
// The PKCS#11 client needs no object of its own for the login; the pair is kept for callers.
void CertCreateAuthUser()
{
    g_authUser = true;
}
void CertCreateUtility()
{
    g_utility = plat::cardClient().createMessages();
}
void CertCreateCertTool()
{
    g_certTool = plat::cardClient().createCertTool();
}

void CertReleaseSignedData()
{
    g_signedData.reset();
}
void CertReleaseAuthUser()
{
    g_authUser = false;
}
void CertReleaseUtility()
{
    g_utility.reset();
}
void CertReleaseCertTool()
{
    g_certTool.reset();
    g_cardChecked = false;
}

void CertCheckCard()
{
    g_cardChecked = false;
    CertCreateSignedData();
    CertCreateCertTool();
    try {
        CertLastStatus = g_signedData->checkCard();
        if (CertLastStatus == 0)
            CertLastStatus = g_certTool->verifyCertificate(g_signedData->certificate());
        g_cardChecked = CertLastStatus == 0;
    } catch (...) {
        CertReleaseSignedData();
        CertReleaseCertTool();
        // A failure inside the client must not leave an earlier success standing.
        CertLastStatus = plat::cardstatus::ClientFailure;
    }
}

QString CertGetInfo()
{
    if (!g_cardChecked || !g_certTool)
        return {};
    try {
        return g_certTool->certificateInfo();
    } catch (...) {
        return {};
    }
}

void CertReleaseAll()
{
    CertReleaseSignedData();
    CertReleaseCertTool();
}

QString CertSignData(const QString &text, const QString &pin)
{
    CertLastStatus = 0;
    // Objects of its own, so that a pair held between CertCheckCard and CertReleaseAll stays.
    std::unique_ptr<plat::CardSigner> signer = plat::cardClient().createSigner();
    QString result;
    try {
        signer->setData(text);
        CertLastStatus = signer->sign(pin);
        result = signer->signedData();
    } catch (...) {
        result.clear();
        if (CertLastStatus == 0)
            CertLastStatus = plat::cardstatus::ClientFailure;
    }
    if (CertLastStatus != 0) {
        result.clear();
        // A PIN that failed must not be tried again by later seals: each try spends one of
        // the card's attempts.
        if (!EnteredPin.isEmpty() && pin == EnteredPin)
            ForgetEnteredPin();
    }
    return result;
}

QString CertLastErrorCode()
{
    return QString::number(quint32(CertLastStatus), 16).toUpper();
}

QString CertLastErrorMessage(int language)
{
    if (CertLastStatus == 0)
        return {};
    const QString code = CertLastErrorCode();
    QString text;
    for (const QString &entry : std::as_const(CertErrorTexts)) {
        if (!entry.contains(code))
            continue;
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        text = entry.mid(eq + 1).left(kMaxMessage);
    }
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (language == 0)
        text = bar < 0 ? text : text.left(bar);
    else
        text = bar < 0 ? QString() : text.mid(bar + 1).left(kMaxMessage);
    if (text.isEmpty()) {
        CertCreateUtility();
        try {
            g_utility->setLanguage(language);
            text = g_utility->message(CertLastStatus);
        } catch (...) {
            text.clear();
        }
        CertReleaseUtility();
    }
    if (text.isEmpty() || text == QLatin1String("Unknown Error Message"))
        text = QLatin1Char('[') + code + QLatin1Char(']') + text;
    return text;
}

void CertResetState()
{
    CertReleaseAll();
    CertReleaseUtility();
    CertReleaseAuthUser();
    ForgetEnteredPin();
    CertLastStatus = 0;
    PinEntryCancelled = false;
}

void KeepEnteredPin(const QString &pin)
{
    ForgetEnteredPin();
    EnteredPin = pin;
}

void ForgetEnteredPin()
{
    ProtectionStreams::Wipe(EnteredPin);
}
