/*
 * Packs plain bytes into a comma-separated text of four fields and unpacks it again, leaving the
 * result in FDesStream. Encryption stores the CRC of the plain bytes in the header, enciphers the
 * body under PW and the header under the header password, and puts a CRC of both in front.
 * Decryption checks from the outside in: first the outer CRC, then the header, then the deciphered
 * bytes against the header's CRC. Input for the block-chaining cipher is passed to the base class.
 */
#include "AESEncrypt.h"

#include "Base64.h"
#include "CRC32.h"
#include "Clock.h"
#include "Exceptions.h"
#include "ProtectionSettings.h"
#include "ProtectionStreams.h"
#include "TextCompat.h"

#include <QBuffer>

namespace {
// Matches the accessors, which use indexes 0 to 6. ReadHeader rejects another count, so a change
// here makes existing containers unreadable.
constexpr int HeaderValueCount = 7;

[[noreturn]] void Fail(const char *utf8)
{
    throw EStreamError(QString::fromUtf8(utf8));
}
[[noreturn]] void FormatError()
{
    Fail("格式錯誤，解密失敗！");
}
[[noreturn]] void PasswordError()
{
    Fail("密碼錯誤，解密失敗！");
}

// Values with a comma or a double quote go between double quotes with inner quotes doubled;
// all others, blanks and empty values included, are written as they are.
QString JoinCommaText(const QStringList &values)
{
    // The value a,"b is written as "a,""b", which SplitCommaText turns back into the same value.
    QStringList parts;
    for (const QString &value : values) {
        if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))) {
            QString quoted = value;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << value;
        }
    }
    return parts.join(QLatin1Char(','));
}

// Only commas separate; a field that starts with a double quote runs to its closing quote,
// a doubled quote inside standing for one; text after the closing quote is kept.
QStringList SplitCommaText(const QString &text)
{
    QStringList fields;
    QString field;
    bool atStart = true;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes in a row stand for one and the field goes on; a single one ends the
                // quoted part, after which a comma separates again.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
            atStart = true;
            continue;
        }
        if (atStart && c == QLatin1Char('"'))
            quoted = true;
        else
            field += c;
        atStart = false;
    }
    // The last field has no comma after it. Empty text thus gives one empty field, and "a," gives
    // two.
    fields << field;
    return fields;
}

QString WithoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}
} // namespace

TAESHeader::TAESHeader() : FValues(HeaderValueCount)
{
    FValues[0] = QStringLiteral("1.0");
}

void TAESHeader::ClearValues()
{
    for (qsizetype i = 1; i < FValues.size(); ++i)
        FValues[i].clear();
}

QString TAESHeader::GetHeader()
{
    SetCreateDate(plat::clock().now().toString(QStringLiteral("yyyyMMddHHmmss")));
    FAES.SetPassword(TProtectionSettings::AESHeaderPassword());
    const QString header = FAES.EncryptStrToB64(JoinCommaText(FValues));
    FAES.Clear();
    return header;
}

void TAESHeader::ReadHeader(const QString &data)
{
    // Filled apart from FValues, which is replaced only after the count has been checked.
    QStringList values;
    try {
        FAES.SetPassword(TProtectionSettings::AESHeaderPassword());
        const QByteArray plain = FAES.DecryptB64ToBytes(data.toLatin1());
        FAES.Clear();
        values = SplitCommaText(plat::decodeUtf8Strict(plain));
    } catch (const Exception &) {
        FAES.Clear();
        Fail("Data is error!!");
    }
    if (values.size() != HeaderValueCount)
        Fail("Data Header is error!!");
    FValues = values;
}

TAESEncrypt::TAESEncrypt(TComponent *Owner) : TCBCEncrypt(Owner) {}

bool TAESEncrypt::CheckAESHeader(QIODevice &Source) const
{
    const qint64 pos = Source.pos();
    if (!Source.seek(0))
        return false;
    const QByteArray head = Source.read(3);
    Source.seek(pos);
    return head == "AES";
}

void TAESEncrypt::CheckPassword() const
{
    if (PW().size() < 6)
        Fail("Password of length must At least 6 !!");
}

void TAESEncrypt::EncryptStream(QIODevice &Input)
{
    if (FFixedCBC) {
        TCBCEncrypt::EncryptStream(Input);
        return;
    }
    // Wiped before the password check, so a rejected password does not leave the previous result
    // behind.
    ProtectionStreams::Wipe(FDesStream);
    CheckPassword();
    FAES.SetPassword(plat::fromAnsi(PW()));
    ProtectionStreams::Wipe(FSurStream);
    FSurStream = ProtectionStreams::ReadAllFromStart(Input);
    QBuffer plain(&FSurStream);
    plain.open(QIODevice::ReadOnly);

    // Has to come before GetHeader, which enciphers the values as they stand at that moment.
    FEncryptHeader.SetPlainCRC(TCRC32::OfBytes(FSurStream));
    const QByteArray cipher = FAES.EncryptStreamToB64(plain);
    FAES.Clear();
    const QByteArray header = FEncryptHeader.GetHeader().toLatin1();
    const QByteArray body = header + ',' + cipher;
    FDesStream = "AES," + TCRC32::OfBytes(body).toLatin1() + ',' + body;
    Input.seek(0);
}

void TAESEncrypt::DecryptStream(QIODevice &Input)
{
    // With AllowCBC off, input stays on the container path whatever its first bytes are.
    if (FFixedCBC || (!CheckAESHeader(Input) && FAllowCBC)) {
        TCBCEncrypt::DecryptStream(Input);
        return;
    }
    ProtectionStreams::Wipe(FDesStream);
    FDecryptHeader.ClearValues();
    CheckPassword();

    const QString text = QString::fromLatin1(ProtectionStreams::ReadAllFromStart(Input));
    Input.seek(0);
    if (!text.contains(QLatin1Char(',')))
        FormatError();
    const QStringList fields = SplitCommaText(text);
    if (fields.size() != 4)
        FormatError();
    const QString crc = WithoutLineBreaks(fields[1]);
    const QString header = WithoutLineBreaks(fields[2]);
    const QString cipher = WithoutLineBreaks(fields[3]);
    // The CRC is taken over the fields without line breaks, so a container that was wrapped into
    // lines still matches what EncryptStream summed.
    if (TCRC32::OfBytes((header + QLatin1Char(',') + cipher).toLatin1()) != crc)
        FormatError();

    // Stands outside the try block below, so header errors keep their own messages. It also
    // supplies the PlainCRC that the last check needs.
    FDecryptHeader.ReadHeader(header);

    QByteArray plain;
    try {
        FAES.SetPassword(plat::fromAnsi(PW()));
        QBuffer out(&plain);
        out.open(QIODevice::WriteOnly);
        FAES.DecryptB64ToStream(cipher, out);
        FAES.Clear();
    } catch (const Exception &) {
        FAES.Clear();
        ProtectionStreams::Wipe(plain);
        PasswordError();
    }
    // AES reports no wrong key; the plain text's CRC is where a wrong password shows.
    if (TCRC32::OfBytes(plain) != FDecryptHeader.PlainCRC()) {
        ProtectionStreams::Wipe(plain);
        PasswordError();
    }
    // Assigned last, so after a failure above FDesStream does not receive the deciphered bytes.
    FDesStream = plain;
}
