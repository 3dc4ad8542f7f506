#pragma once

#include "Component.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

class QIODevice;
class TAESCrypto;

// Body kind written by encryption: XOR with an MD5 digest, or AES-256-CBC. Decryption finds
// the kind by itself.
enum TCryptoType
{
    ctCBC,
    ctAES
};

// Selects the password and the head that enter the check block.
enum class TTaxType
{
    ZEL,
    QOV,
    WEM,
    YTH,
    KUD,
    JAF,
    OBR,
    DEF
};

// The protected-file component of the program's own data files (k01.dat, TaxAdd.dat):
// optional 8-character CRC-32 text of the rest, a 16-byte check block proving password and
// head, then the body. Every failure raises EStreamError with a user-facing text; nothing is
// written to FileDestination unless the operation succeeds (the result is built in memory
// and saved through a temporary file, so source and destination may be the same file).
// The digests and the effective head are secrets: never log or show them.
class TEncrypt final : public TComponent
{
public:
    explicit TEncrypt(TComponent *Owner = nullptr);
    ~TEncrypt() override;

    const QString &FileSource() const { return FFileSource; }
    void SetFileSource(const QString &Value) { FFileSource = Value; }
    const QString &FileDestination() const { return FFileDestination; }
    void SetFileDestination(const QString &Value) { FFileDestination = Value; }
    const QString &PW() const { return FPW; }
    void SetPW(const QString &Value) { FPW = Value; }
    TTaxType Tax() const { return FTax; }
    void SetTax(TTaxType Value) { FTax = Value; }
    // The CRC-32 text of the last operation.
    const QString &CRC() const { return FCRC; }
    // Wipe password, head and digests after each operation (default True).
    bool ClearPw() const { return FClearPw; }
    void SetClearPw(bool Value) { FClearPw = Value; }
    const QString &Version() const { return FVersion; }
    // The head of tax type DEF.
    const QString &HeadPw() const { return FHeadPw; }
    void SetHeadPw(const QString &Value) { FHeadPw = Value; }
    // Write and demand the CRC text (default True).
    bool CheckCRC() const { return FCheckCRC; }
    void SetCheckCRC(bool Value) { FCheckCRC = Value; }
    TCryptoType CryptoType() const { return FCryptoType; }
    void SetCryptoType(TCryptoType Value) { FCryptoType = Value; }

    // FileSource into FileDestination, after the parameter checks.
    void Encrypt();
    void Decrypt();
    // The whole Source, whatever its position; no parameter checks. Decryption, and
    // encryption with CheckCRC, write from the start of Dest; encryption without CheckCRC
    // at Dest's position.
    void EncryptByStream(QIODevice &Source, QIODevice &Dest);
    void DecryptByStream(QIODevice &Source, QIODevice &Dest);
    // Recovers an XOR-body file from the head alone; refuses while CryptoType is ctAES.
    void DecryptByNoPw();
    // FileSource as hexadecimal pairs, each followed by a blank, into FileDestination, and
    // back.
    void AsciiToHex();
    void HexToAscii();

    QString getMD5(const QString &S) const;
    QString getPwOfMd5() const;
    QString getHeadofMd5() const;
    const QString &getDataHead() const { return FDataHead; }

private:
    using Digest = std::array<quint8, 16>;

    void CheckFileParameters() const;
    void CheckPasswordParameters() const;
    void PasswordFromSourceFile();
    void ApplyTaxRules();
    void ComputeXorDigests();
    void ComputeAesDigests();
    QByteArray BuildImage(const QByteArray &Plain);
    QByteArray ProtectedData(const QByteArray &Source);
    QByteArray Recover(const QByteArray &Source);
    QByteArray XorBody(const QByteArray &Data, qsizetype From) const;
    void Wipe();

    QString FFileSource;
    QString FFileDestination;
    QString FPW;
    TTaxType FTax = TTaxType::ZEL;
    QString FCRC;
    bool FClearPw = true;
    QString FVersion;
    QString FHeadPw;
    bool FCheckCRC = true;
    TCryptoType FCryptoType = ctAES;

    Digest PwOfMD5{};
    Digest HeadOfMD5{};
    QString FDataHead;
    std::unique_ptr<TAESCrypto> FAES;
};
