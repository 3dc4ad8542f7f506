#include "Encrypts.h"

#include "AESCrypto.h"
#include "CRC32.h"
#include "Exceptions.h"
#include "MD5Digest.h"
#include "ProtectionSettings.h"
#include "ProtectionStreams.h"
#include "SafeFile.h"
#include "TextCompat.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace {
[[noreturn]] void Fail(const char *utf8)
{
    throw EStreamError(QString::fromUtf8(utf8));
}

bool AllDigits(const QString &text, qsizetype length)
{
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Runs the wipe when the operation ends, whether it succeeded or not.
class WipeGuard
{
public:
    WipeGuard(bool active, std::function<void()> wipe) : FActive(active), FWipe(std::move(wipe)) {}
    ~WipeGuard()
    {
        // This also runs while an exception unwinds, so the wipe must not throw: an exception
        // leaving a destructor ends the program.
        if (FActive)
            FWipe();
    }
    WipeGuard(const WipeGuard &) = delete;
    WipeGuard &operator=(const WipeGuard &) = delete;

private:
    bool FActive;
    std::function<void()> FWipe;
};

std::array<quint8, 16> ToDigest(const QByteArray &md5)
{
    std::array<quint8, 16> d{};
    std::copy_n(reinterpret_cast<const quint8 *>(md5.constData()), 16, d.begin());
    return d;
}

QString HexLower(const std::array<quint8, 16> &d)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(d.data()), 16).toHex());
}
} // namespace

TEncrypt::TEncrypt(TComponent *Owner)
    : TComponent(Owner), FPW(TProtectionSettings::EncryptDefaultPassword()),
      FVersion(QStringLiteral("20210714-001")), FAES(std::make_unique<TAESCrypto>())
{}

TEncrypt::~TEncrypt()
{
    Wipe();
}

void TEncrypt::CheckFileParameters() const
{
    if (FFileSource.isEmpty())
        Fail("來源檔案不可以空白!!");
    if (FFileDestination.isEmpty())
        Fail("目的檔案不可以空白!!");
    if (!QFileInfo::exists(FFileSource))
        Fail("來源檔案不存在!!");
}

void TEncrypt::CheckPasswordParameters() const
{
    if (FTax == TTaxType::DEF && FHeadPw.isEmpty())
        Fail("TAX選擇DEF表示自訂HEAD，HeadPw不可以空白!!");
    if (FPW.isEmpty())
        Fail("密碼不可以空白!!");
}

// The source's first 500 bytes read as 250 two-byte characters: the file number at
// characters 1 to 8, the tax registration number at 206 to 214.
void TEncrypt::PasswordFromSourceFile()
{
    QFile file(FFileSource);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(QStringLiteral("無法開啟檔案 %1 (%2)").arg(FFileSource, file.errorString()));
    const QByteArray head = file.read(500);
    QString chars;
    for (qsizetype i = 0; i + 1 < head.size(); i += 2)
        chars += QChar(char16_t(quint8(head[i]) | quint8(head[i + 1]) << 8));
    const QString fileNo = chars.mid(0, 8);
    if (!AllDigits(fileNo, 8))
        throw EStreamError(QString::fromUtf8("檔案編號錯誤(") + fileNo + QStringLiteral(")!!"));
    // Index 205 is character 206, so the number occupies bytes 410 to 427, and a shorter file
    // fails the digit test.
    const QString taxNo = chars.mid(205, 9);
    if (!AllDigits(taxNo, 9))
        throw EStreamError(QString::fromUtf8("稅籍編號錯誤(") + taxNo + QStringLiteral(")!!"));
    FPW = taxNo;
}

// ZEL and OBR move the given password into the head and put a fixed password in its place, so FPW
// must hold the caller's value on entry; a second call would take the fixed password for the head.
// The other types keep FPW and set only the head.
void TEncrypt::ApplyTaxRules()
{
    switch (FTax) {
    case TTaxType::ZEL:
        FDataHead = FPW;
        FPW = TProtectionSettings::EncryptPasswordZEL();
        break;
    case TTaxType::OBR:
        FDataHead = FPW;
        FPW = TProtectionSettings::EncryptPasswordOBR();
        break;
    case TTaxType::YTH:
        FDataHead = TProtectionSettings::EncryptHeadYTH();
        break;
    case TTaxType::DEF:
        FDataHead = FHeadPw;
        break;
    case TTaxType::QOV:
    case TTaxType::WEM:
    case TTaxType::KUD:
    case TTaxType::JAF:
        FDataHead = TProtectionSettings::EncryptHeadShared();
        break;
    }
}

void TEncrypt::ComputeXorDigests()
{
    PwOfMD5 = ToDigest(MD5Digest(plat::toAnsi(FPW)));
    HeadOfMD5 = ToDigest(MD5Digest(plat::toAnsi(FDataHead)));
}

// The digests cover the hex text of the password and of the head, both encrypted under the
// password itself. SetPassword has to come first, and it leaves FAES keyed for the body that
// BuildImage or Recover handles next.
void TEncrypt::ComputeAesDigests()
{
    FAES->SetPassword(FPW);
    PwOfMD5 = ToDigest(MD5Digest(FAES->EncryptStrToHex(FPW).toLatin1()));
    HeadOfMD5 = ToDigest(MD5Digest(FAES->EncryptStrToHex(FDataHead).toLatin1()));
}

// XOR is its own inverse, so one routine serves both directions. The digest index counts from the
// start of the body, not of Data: byte 16 of a protected image pairs with digest byte 0, just as
// byte 0 of the plain data did.
QByteArray TEncrypt::XorBody(const QByteArray &Data, qsizetype From) const
{
    QByteArray body = Data.mid(From);
    for (qsizetype k = 0; k < body.size(); ++k)
        body[k] = char(quint8(body[k]) ^ PwOfMD5[size_t(k % 16)]);
    return body;
}

// Check block and body.
QByteArray TEncrypt::BuildImage(const QByteArray &Plain)
{
    ApplyTaxRules();
    if (FCryptoType == ctAES)
        ComputeAesDigests();
    else
        ComputeXorDigests();
    if (FCheckCRC && Plain.size() < 9)
        Fail("來源資料資料異常(資料量不足)!!");
    if (Plain.isEmpty())
        Fail("來源資料空白!!");

    QByteArray image(16, Qt::Uninitialized);
    // Stores head digest XOR password digest, so either one gives back the other: head byte 5A and
    // password byte 0F store 55, and 55 XOR 0F is 5A again.
    for (size_t i = 0; i < 16; ++i)
        image[qsizetype(i)] = char(HeadOfMD5[i] ^ PwOfMD5[i]);
    if (FCryptoType == ctAES)
        image += FAES->Encrypt(Plain);
    else
        image += XorBody(Plain, 0);
    // Covers the check block and the body but not the CRC text itself, which the callers put in
    // front.
    FCRC = TCRC32::OfBytes(image);
    return image;
}

// Steps shared by both decryptions: the length and CRC checks. Returns the check block
// and the body.
QByteArray TEncrypt::ProtectedData(const QByteArray &Source)
{
    if (FCheckCRC && Source.size() < 9)
        Fail("來源資料資料異常(資料量不足)!!");
    if (Source.isEmpty())
        Fail("來源資料空白!!");
    QByteArray data = Source;
    if (FCheckCRC) {
        data = Source.mid(8);
        FCRC = TCRC32::OfBytes(data);
        if (Source.left(8) != FCRC.toLatin1())
            Fail("來源資料資料可能毀損(CRC ERROR)!!");
    } else {
        FCRC.clear();
    }
    // At least one body byte must follow the check block; the callers index the first 16 bytes
    // without a test of their own.
    if (data.size() <= 16)
        Fail("來源資料錯誤，資料過短!!");
    return data;
}

// CryptoType is not consulted: the XOR digests are tried first, then the AES ones. A body is
// decoded only with the pair that reproduces the check block, so a wrong password or head raises
// the error.
QByteArray TEncrypt::Recover(const QByteArray &Source)
{
    ApplyTaxRules();
    const QByteArray data = ProtectedData(Source);
    auto matches = [&] {
        for (size_t i = 0; i < 16; ++i) {
            if ((quint8(data[qsizetype(i)]) ^ PwOfMD5[i]) != HeadOfMD5[i])
                return false;
        }
        return true;
    };
    ComputeXorDigests();
    if (matches())
        return XorBody(data, 16);
    ComputeAesDigests();
    if (!matches())
        Fail("密碼錯誤或資料異常");
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    in.seek(16);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    FAES->DecryptStream(in, out);
    return out.data();
}

void TEncrypt::Encrypt()
{
    CheckFileParameters();
    if (FTax == TTaxType::ZEL) {
        // For ZEL the password is optional: when it is empty, the source's tax number takes its
        // place and becomes the head in ApplyTaxRules.
        if (FPW.isEmpty())
            PasswordFromSourceFile();
    } else {
        CheckPasswordParameters();
    }
    // Set up after the checks, so a failed check leaves the password in place for another try.
    WipeGuard guard(FClearPw, [this] { Wipe(); });
    QByteArray plain = ProtectionStreams::ReadWholeFile(FFileSource);
    QByteArray output = BuildImage(plain);
    ProtectionStreams::Wipe(plain);
    if (FCheckCRC)
        output.prepend(FCRC.toLatin1());
    plat::writeFileSafely(FFileDestination, output);
}

void TEncrypt::Decrypt()
{
    CheckFileParameters();
    CheckPasswordParameters();
    WipeGuard guard(FClearPw, [this] { Wipe(); });
    QByteArray plain = Recover(ProtectionStreams::ReadWholeFile(FFileSource));
    plat::writeFileSafely(FFileDestination, plain);
    ProtectionStreams::Wipe(plain);
}

void TEncrypt::EncryptByStream(QIODevice &Source, QIODevice &Dest)
{
    WipeGuard guard(FClearPw, [this] { Wipe(); });
    QByteArray plain = ProtectionStreams::ReadAllFromStart(Source);
    const QByteArray image = BuildImage(plain);
    ProtectionStreams::Wipe(plain);
    // Dest is touched only once the image is complete. The CRC text goes to position 0 and the
    // image follows directly behind it.
    if (FCheckCRC) {
        if (!Dest.seek(0))
            throw EStreamError(QStringLiteral("Stream write error"));
        ProtectionStreams::WriteExact(Dest, FCRC.toLatin1());
    }
    ProtectionStreams::WriteExact(Dest, image);
}

void TEncrypt::DecryptByStream(QIODevice &Source, QIODevice &Dest)
{
    WipeGuard guard(FClearPw, [this] { Wipe(); });
    QByteArray plain = Recover(ProtectionStreams::ReadAllFromStart(Source));
    if (!Dest.seek(0))
        throw EStreamError(QStringLiteral("Stream write error"));
    ProtectionStreams::WriteExact(Dest, plain);
    ProtectionStreams::Wipe(plain);
}

void TEncrypt::DecryptByNoPw()
{
    if (FCryptoType == ctAES)
        Fail("AES256無法提供不需密碼解密!!");
    CheckFileParameters();
    CheckPasswordParameters();
    WipeGuard guard(FClearPw, [this] { Wipe(); });
    ApplyTaxRules();
    ComputeXorDigests();
    const QByteArray data = ProtectedData(ProtectionStreams::ReadWholeFile(FFileSource));
    // For ZEL and OBR the password is fixed, so its digest is already known. For the other types
    // the stored block XOR the head digest yields the password digest: 55 XOR 5A is 0F.
    if (FTax != TTaxType::ZEL && FTax != TTaxType::OBR) {
        for (size_t i = 0; i < 16; ++i)
            PwOfMD5[i] = HeadOfMD5[i] ^ quint8(data[qsizetype(i)]);
    }
    QByteArray plain = XorBody(data, 16);
    plat::writeFileSafely(FFileDestination, plain);
    ProtectionStreams::Wipe(plain);
}

void TEncrypt::AsciiToHex()
{
    CheckFileParameters();
    const QByteArray data = ProtectionStreams::ReadWholeFile(FFileSource);
    QByteArray text;
    text.reserve(data.size() * 3);
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (const char c : data) {
        text += Digits[quint8(c) >> 4];
        text += Digits[quint8(c) & 15];
        text += ' ';
    }
    plat::writeFileSafely(FFileDestination, text);
}

void TEncrypt::HexToAscii()
{
    CheckFileParameters();
    const QByteArray text = ProtectionStreams::ReadWholeFile(FFileSource);
    qsizetype end = text.size();
    while (end > 0 && quint8(text[end - 1]) <= 32)
        --end;
    QByteArray data;
    data.reserve(end / 3 + 1);
    // Each pair is followed by one separator character of any kind.
    for (qsizetype p = 0; p < end; p += 3) {
        const int hi = plat::hexDigitValue(text[p]);
        const int lo = p + 1 < end ? plat::hexDigitValue(text[p + 1]) : -1;
        if (hi < 0 || lo < 0)
            throw EStreamError(QString::fromUtf8("所得資料檔案解密失敗：") + QString::number(p + 1));
        data += char(hi << 4 | lo);
    }
    plat::writeFileSafely(FFileDestination, data);
}

QString TEncrypt::getMD5(const QString &S) const
{
    return QString::fromLatin1(MD5Digest(plat::toAnsi(S)).toHex());
}

QString TEncrypt::getPwOfMd5() const
{
    return HexLower(PwOfMD5);
}

QString TEncrypt::getHeadofMd5() const
{
    return HexLower(HeadOfMD5);
}

void TEncrypt::Wipe()
{
    ProtectionStreams::Wipe(FPW);
    ProtectionStreams::Wipe(FDataHead);
    ProtectionStreams::Wipe(PwOfMD5.data(), PwOfMD5.size());
    ProtectionStreams::Wipe(HeadOfMD5.data(), HeadOfMD5.size());
    FAES->Clear();
}
