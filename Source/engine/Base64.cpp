/*
 * Converts bytes to Base64 text and back by regrouping three bytes of eight bits as four
 * characters of six. Both directions rest on one alphabet, from which the decoding table is built
 * at compile time. Decode checks the length before the characters and raises an exception rather
 * than return part of the bytes.
 */
#include "Base64.h"

#include "Exceptions.h"
#include "TextCompat.h"

#include <array>

namespace {
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 128 entries cover ASCII; -1 marks what is not in the alphabet, "=" included, so a pad in the
// middle of a text is refused by Sextet.
constexpr std::array<qint8, 128> MakeDecodeTable()
{
    std::array<qint8, 128> table{};
    for (auto &v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[size_t(Alphabet[i])] = qint8(i);
    return table;
}

constexpr std::array<qint8, 128> DecodeTable = MakeDecodeTable();

[[noreturn]] void WrongLength()
{
    throw Exception(QStringLiteral("Wrong decoded message length"));
}
[[noreturn]] void WrongCharacter()
{
    throw Exception(QStringLiteral("Wrong character in decoded message"));
}

int Sextet(QChar c)
{
    const char16_t u = c.unicode();
    const int v = u < 128 ? DecodeTable[u] : -1;
    if (v < 0)
        WrongCharacter();
    return v;
}
} // namespace

QString TBase64::Encode(const QByteArray &Bytes, bool TerminateWithEqualSigns)
{
    const qsizetype n = Bytes.size();
    QString out;
    out.reserve((n + 2) / 3 * 4);
    const auto *b = reinterpret_cast<const quint8 *>(Bytes.constData());
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        // Bytes 77, 97 and 110 ("Man") give the indexes 19, 22, 5 and 46, hence "TWFu".
        out += QLatin1Char(Alphabet[b[i] >> 2]);
        out += QLatin1Char(Alphabet[((b[i] & 3) << 4) | (b[i + 1] >> 4)]);
        out += QLatin1Char(Alphabet[((b[i + 1] & 15) << 2) | (b[i + 2] >> 6)]);
        out += QLatin1Char(Alphabet[b[i + 2] & 63]);
    }
    const qsizetype left = n - i;
    // One byte fills two characters, the second with four zero bits at its end: 77 gives "TQ",
    // with the pad "TQ==".
    if (left == 1) {
        out += QLatin1Char(Alphabet[b[i] >> 2]);
        out += QLatin1Char(Alphabet[(b[i] & 3) << 4]);
        if (TerminateWithEqualSigns)
            out += QStringLiteral("==");
    } else if (left == 2) {
        out += QLatin1Char(Alphabet[b[i] >> 2]);
        out += QLatin1Char(Alphabet[((b[i] & 3) << 4) | (b[i + 1] >> 4)]);
        out += QLatin1Char(Alphabet[(b[i + 1] & 15) << 2]);
        if (TerminateWithEqualSigns)
            out += QLatin1Char('=');
    }
    return out;
}

QByteArray TBase64::Decode(const QString &EncodedText)
{
    QString text = plat::trim(EncodedText);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    if (text.isEmpty())
        return {};

    // Length rules first, then the characters; the pad is taken off so that only the
    // alphabet remains to be decoded.
    qsizetype pad = 0;
    if (text.endsWith(QLatin1String("==")))
        pad = 2;
    else if (text.endsWith(QLatin1Char('=')))
        pad = 1;
    // Padded text has to fill whole groups of four; unpadded text may end in a shorter group.
    if (pad > 0 && text.size() % 4 != 0)
        WrongLength();
    const qsizetype body = text.size() - pad;
    const qsizetype rest = body % 4;
    // One character left over carries six bits, too few for a byte.
    if (rest == 1)
        WrongLength();

    QByteArray out;
    out.reserve(body / 4 * 3 + (rest ? rest - 1 : 0));
    const QChar *c = text.constData();
    qsizetype i = 0;
    for (; i + 4 <= body; i += 4) {
        const int v =
            (Sextet(c[i]) << 18) | (Sextet(c[i + 1]) << 12) | (Sextet(c[i + 2]) << 6) | Sextet(c[i + 3]);
        out += char(v >> 16);
        out += char((v >> 8) & 0xFF);
        out += char(v & 0xFF);
    }
    if (rest >= 2) {
        const int v0 = Sextet(c[i]);
        const int v1 = Sextet(c[i + 1]);
        // For "TQ" v0 is 19 and v1 is 16, so the byte is 76 + 1 = 77.
        out += char((v0 << 2) | (v1 >> 4));
        if (rest == 3) {
            const int v2 = Sextet(c[i + 2]);
            out += char(((v1 & 15) << 4) | (v2 >> 2));
        }
    }
    return out;
}

QString TBase64::NewLineAfterColumn(const QString &EncodedText, int Column)
{
    if (Column <= 0 || EncodedText.isEmpty())
        return EncodedText;
    QString out;
    out.reserve(EncodedText.size() + EncodedText.size() / Column * 2);
    // Ten characters with Column 4 give lines of 4, 4 and 2; no break follows the last line.
    for (qsizetype pos = 0; pos < EncodedText.size(); pos += Column) {
        if (pos > 0)
            out += QStringLiteral("\r\n");
        out += EncodedText.mid(pos, Column);
    }
    return out;
}
