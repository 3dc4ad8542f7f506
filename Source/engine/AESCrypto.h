#pragma once

#include "ElAES.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>

class QIODevice;

// AES-256-CBC under a key and vector derived from a password: the key is the upper-case
// hexadecimal text of MD5(password + salt), the vector MD5(reversed password + salt), both
// over the ANSI code page; the salt is a setting. Every message under one password shares
// the vector, which is the format of the files made with it. Texts are encoded with
// Encoding (UTF-8).
class TAESCrypto final
{
public:
    TAESCrypto();
    ~TAESCrypto();
    TAESCrypto(const TAESCrypto &) = delete;
    TAESCrypto &operator=(const TAESCrypto &) = delete;

    QStringConverter::Encoding Encoding() const { return FEncoding; }
    void SetEncoding(QStringConverter::Encoding Value) { FEncoding = Value; }
    const QString &Password() const { return FPassword; }
    // Derives the key and the vector.
    void SetPassword(const QString &Value);
    // Forgets the password, the key and the vector (all zero, as before the first password).
    void Clear();

    QByteArray Encrypt(const QByteArray &Data) const;
    QByteArray Decrypt(const QByteArray &Data) const;
    QByteArray EncryptStrToBytes(const QString &Data) const;
    QString EncryptStrToB64(const QString &Data) const;
    QString EncryptStrToHex(const QString &Data) const;
    // The whole stream from position 0, whatever its position.
    QByteArray EncryptStreamToB64(QIODevice &InStream) const;
    void EncryptStream(QIODevice &InStream, QIODevice &OutStream) const;
    // Raises Exception "File not found:" + path for a missing input. The output is written
    // to a temporary file beside it and renamed over it at the end, so a failure leaves no
    // partial output and the same path may be given for both. True when OutFile exists.
    bool EncryptFile(const QString &InFile, const QString &OutFile) const;

    QByteArray DecryptB64ToBytes(const QByteArray &Data) const;
    // All plain bytes decoded with Encoding (a byte-order mark becomes U+FEFF).
    QString DecryptB64ToStr(const QByteArray &Data) const;
    void DecryptB64ToStream(const QString &Data, QIODevice &OutStream) const;
    // Two hexadecimal digits per byte, either case; anything else raises Exception. A
    // leading UTF-8 byte-order mark of the plain bytes is skipped.
    QString DecryptHexToStr(const QByteArray &Data) const;
    // From InStream's position to its end.
    void DecryptStream(QIODevice &InStream, QIODevice &OutStream) const;
    bool DecryptFile(const QString &InFile, const QString &OutFile) const;

private:
    QStringConverter::Encoding FEncoding = QStringConverter::Utf8;
    QString FPassword;
    TAESKey256 FAesKey{};
    TAESBuffer FAesIV{};
};
