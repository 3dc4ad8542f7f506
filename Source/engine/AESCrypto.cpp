/*
 * Derives an AES-256 key and vector from a password and runs byte arrays, texts, streams and files
 * through CBC encryption and decryption. Every route ends in EncryptStream or DecryptStream: byte
 * arrays get there through RunOnBytes and its memory buffers, files through TransformFile and its
 * safe writer, while the text forms wrap Encrypt and Decrypt in a text encoding plus Base64 or
 * hexadecimal. SetPassword has to come first, since the const methods work with whatever key and
 * vector it left.
 */
#include "AESCrypto.h"

#include "Base64.h"
#include "Exceptions.h"
#include "MD5Digest.h"
#include "ProtectionSettings.h"
#include "ProtectionStreams.h"
#include "SafeFile.h"
#include "TextCompat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <functional>

namespace {
QByteArray RunOnBytes(const QByteArray &data, const std::function<void(QIODevice &, QIODevice &)> &run)
{
    QBuffer in;
    // QBuffer takes new data only while it is closed, so setData comes before open.
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    run(in, out);
    return out.data();
}

// Streams InFile through run into OutFile by way of a safe write: OutFile is replaced only
// when the whole output is on disk. A write that failed is raised with its own cause.
bool TransformFile(const QString &InFile, const QString &OutFile,
                   const std::function<void(QIODevice &, QIODevice &)> &run)
{
    // Tested ahead of the open so that a missing path gets its own message; a file that exists but
    // cannot be opened raises the EStreamError below.
    if (!QFileInfo::exists(InFile))
        throw Exception(QStringLiteral("File not found:") + InFile);
    QFile in(InFile);
    if (!in.open(QIODevice::ReadOnly))
        throw EStreamError(
            QStringLiteral("無法開啟檔案 %1 (%2)").arg(QDir::toNativeSeparators(InFile), in.errorString()));
    // Created once the input is open, so a missing or unreadable input leaves before anything is
    // done about OutFile.
    plat::SafeFileWriter out(OutFile);
    try {
        run(in, out);
    } catch (const EStreamError &) {
        // Here commit is called for the exception it raises, not to finish the file. When reading
        // or deciphering failed instead, out has not failed and the first exception goes on
        // unchanged.
        if (out.failed())
            out.commit(); // raises the failed write's cause
        throw;
    }
    // Closed before the commit because both paths may name one file, and Windows does not replace
    // a file that is still open.
    in.close();
    out.commit();
    return QFileInfo::exists(OutFile);
}
} // namespace

TAESCrypto::TAESCrypto() = default;

TAESCrypto::~TAESCrypto()
{
    Clear();
}

void TAESCrypto::Clear()
{
    ProtectionStreams::Wipe(FPassword);
    ProtectionStreams::Wipe(FAesKey.data(), FAesKey.size());
    ProtectionStreams::Wipe(FAesIV.data(), FAesIV.size());
}

void TAESCrypto::SetPassword(const QString &Value)
{
    // Has to precede the derivation, since it also wipes the key and vector that the lines below
    // fill.
    Clear();
    FPassword = Value;
    const QString saltText = TProtectionSettings::AESKeySalt();
    const QByteArray salt = plat::toAnsi(saltText);

    QByteArray joined = plat::toAnsi(Value + saltText);
    // The 16 digest bytes give 32 characters, just enough for a 256-bit key. The case matters
    // because the character codes are the key: a digest byte 0xAB supplies 'A' and 'B', that is
    // 0x41 and 0x42.
    QByteArray keyText = MD5Digest(joined).toHex().toUpper();
    std::copy_n(reinterpret_cast<const quint8 *>(keyText.constData()), FAesKey.size(), FAesKey.begin());

    QByteArray reversed = plat::toAnsi(Value);
    // Reverses ANSI bytes, not characters, so a double-byte character has its two bytes swapped as
    // well. Reversing the QString instead would give such passwords another vector and garble the
    // first 16 bytes of existing files.
    std::reverse(reversed.begin(), reversed.end());
    QByteArray ivSource = reversed + salt;
    const QByteArray iv = MD5Digest(ivSource);
    std::copy_n(reinterpret_cast<const quint8 *>(iv.constData()), FAesIV.size(), FAesIV.begin());

    // These working copies hold the password or the key text, so they are wiped once the key and
    // vector are filled.
    ProtectionStreams::Wipe(joined);
    ProtectionStreams::Wipe(keyText);
    ProtectionStreams::Wipe(reversed);
    ProtectionStreams::Wipe(ivSource);
}

QByteArray TAESCrypto::Encrypt(const QByteArray &Data) const
{
    return RunOnBytes(Data, [this](QIODevice &in, QIODevice &out) { EncryptStream(in, out); });
}

QByteArray TAESCrypto::Decrypt(const QByteArray &Data) const
{
    return RunOnBytes(Data, [this](QIODevice &in, QIODevice &out) { DecryptStream(in, out); });
}

QByteArray TAESCrypto::EncryptStrToBytes(const QString &Data) const
{
    QStringEncoder encoder(FEncoding);
    QByteArray plain = encoder.encode(Data);
    QByteArray cipher = Encrypt(plain);
    ProtectionStreams::Wipe(plain);
    return cipher;
}

QString TAESCrypto::EncryptStrToB64(const QString &Data) const
{
    return TBase64::Encode(EncryptStrToBytes(Data), true);
}

QString TAESCrypto::EncryptStrToHex(const QString &Data) const
{
    return QString::fromLatin1(EncryptStrToBytes(Data).toHex().toUpper());
}

QByteArray TAESCrypto::EncryptStreamToB64(QIODevice &InStream) const
{
    // The whole cipher is gathered in memory before it becomes Base64, so memory use grows with
    // the input.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EncryptStream(InStream, out);
    return TBase64::Encode(out.data(), true).toLatin1();
}

void TAESCrypto::EncryptStream(QIODevice &InStream, QIODevice &OutStream) const
{
    // Unlike DecryptStream, which passes the count of bytes left, this enciphers a prefix that the
    // caller has already read as well.
    AesCbcEncryptStream(InStream, 0, FAesKey, FAesIV, OutStream);
}

bool TAESCrypto::EncryptFile(const QString &InFile, const QString &OutFile) const
{
    return TransformFile(InFile, OutFile, [this](QIODevice &in, QIODevice &out) { EncryptStream(in, out); });
}

QByteArray TAESCrypto::DecryptB64ToBytes(const QByteArray &Data) const
{
    // Latin-1 maps each byte to one character, so a byte outside the Base64 alphabet reaches
    // Decode as such and is rejected there.
    return Decrypt(TBase64::Decode(QString::fromLatin1(Data)));
}

QString TAESCrypto::DecryptB64ToStr(const QByteArray &Data) const
{
    QByteArray plain = DecryptB64ToBytes(Data);
    QStringDecoder decoder(FEncoding, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(plain);
    ProtectionStreams::Wipe(plain);
    return text;
}

void TAESCrypto::DecryptB64ToStream(const QString &Data, QIODevice &OutStream) const
{
    // Deciphered in memory first, so bad Base64 raises before OutStream receives a byte.
    QByteArray plain = Decrypt(TBase64::Decode(Data));
    ProtectionStreams::WriteExact(OutStream, plain);
    ProtectionStreams::Wipe(plain);
}

QString TAESCrypto::DecryptHexToStr(const QByteArray &Data) const
{
    // A pair that is not hexadecimal would otherwise leave zero bytes that decipher into
    // garbage without any error.
    if (Data.size() % 2 != 0)
        throw Exception(QStringLiteral("Wrong character in hexadecimal message"));
    QByteArray cipher(Data.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < cipher.size(); ++i) {
        const int hi = plat::hexDigitValue(Data.at(2 * i));
        const int lo = plat::hexDigitValue(Data.at(2 * i + 1));
        if (hi < 0 || lo < 0)
            throw Exception(QStringLiteral("Wrong character in hexadecimal message"));
        // "4F" gives hi 4 and lo 15, so 4 << 4 | 15 is 0x4F.
        cipher[i] = char(hi << 4 | lo);
    }
    QByteArray plain = Decrypt(cipher);
    QStringDecoder decoder(FEncoding);
    // Cut off by hand, so the mark goes whatever FEncoding is: with UTF-8, the plain bytes EF BB
    // BF 41 give "A".
    qsizetype skip = plain.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QString text = decoder.decode(QByteArrayView(plain).sliced(skip));
    ProtectionStreams::Wipe(plain);
    return text;
}

void TAESCrypto::DecryptStream(QIODevice &InStream, QIODevice &OutStream) const
{
    // A count of 0 would mean the whole stream from its start.
    const qint64 left = InStream.size() - InStream.pos();
    // An empty or fully read input is no error: nothing is written, and Decrypt of no bytes
    // returns no bytes.
    if (left <= 0)
        return;
    AesCbcDecryptStream(InStream, left, FAesKey, FAesIV, OutStream);
}

bool TAESCrypto::DecryptFile(const QString &InFile, const QString &OutFile) const
{
    return TransformFile(InFile, OutFile, [this](QIODevice &in, QIODevice &out) { DecryptStream(in, out); });
}
