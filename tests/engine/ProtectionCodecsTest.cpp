/*
 * Checks the CRC-32 texts for strings, streams and files, and the Base64 coder with its padding,
 * line wrapping and refusals. Fixed answers come first; round trips over generated data then cover
 * the lengths between them. Decoding errors are compared by message, so the difference between a
 * bad length and a bad character is part of what the tests hold fixed.
 */
#include "Base64.h"
#include "CRC32.h"
#include "ProtectionTestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

using namespace prot;

TEST(CRC32, TextsOfStringStreamAndFile)
{
    TCRC32 crc;
    EXPECT_EQ(crc.Version(), u("2010008-001"));
    EXPECT_EQ(crc.GetCRC32ByStr(u("123456789")), vec("crc.123456789"));
    EXPECT_EQ(crc.GetCRC32ByStr(u("abc")), vec("crc.abc"));
    EXPECT_EQ(crc.GetCRC32ByStr(QString()), u("00000000"));
    // The well-known CRC-32 check value for these nine digits, written as eight upper-case
    // hexadecimal digits.
    EXPECT_EQ(TCRC32::OfBytes("123456789"), u("CBF43926"));

    QByteArray data("123456789");
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    // The position is ignored: the sum covers the stream from its start, and afterwards the stream
    // stands at its end.
    stream.seek(4);
    EXPECT_EQ(crc.GetCRC32ByStream(stream), u("CBF43926"));
    EXPECT_EQ(stream.pos(), stream.size());
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    EXPECT_EQ(crc.GetCRC32ByStream(empty), u("00000000"));
}

TEST(CRC32, FilesAcrossTheBlockBoundary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TCRC32 crc;
    // The QFile closes when the lambda returns, so the data is written out before the caller opens
    // the path.
    auto write = [&](const QString &name, const QByteArray &data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    // Two lengths one byte apart: a byte lost or read twice at the end of a block would change one
    // of the sums.
    EXPECT_EQ(crc.CalcFileByName(write(u("a"), pattern(65521, 7, 3))), vec("crc.pattern65521"));
    EXPECT_EQ(crc.CalcFileByName(write(u("b"), pattern(65522, 7, 3))), vec("crc.pattern65522"));
    EXPECT_EQ(crc.CalcFileByName(write(u("e"), QByteArray())), u("00000000"));
    // A missing file gives the same text as an empty one and raises nothing.
    EXPECT_EQ(crc.CalcFileByName(dir.filePath(u("missing"))), u("00000000"));
    // A folder cannot be read as a file: the failure value.
    EXPECT_EQ(crc.CalcFileByName(dir.path()), u("00000000"));
}

TEST(Base64, Encode)
{
    const struct
    {
        // One byte needs two letters: a is 01100001, split into 011000 (Y) and 010000 (Q). Padding
        // fills the group to four.
        const char *bytes, *padded, *bare;
    } cases[] = {{"", "", ""}, {"a", "YQ==", "YQ"}, {"ab", "YWI=", "YWI"}, {"abc", "YWJj", "YWJj"}};
    for (const auto &c : cases) {
        EXPECT_EQ(TBase64::Encode(c.bytes, true), u(c.padded));
        EXPECT_EQ(TBase64::Encode(c.bytes, false), u(c.bare));
    }
}

TEST(Base64, DecodeAcceptsPaddedUnpaddedWrappedAndTrimmed)
{
    // Line breaks are dropped anywhere, but spaces and tabs only at the ends.
    const std::pair<const char *, const char *> cases[] = {
        {"YWI", "ab"}, {"YWI=", "ab"},         {"YQ", "a"},         {"YQ==", "a"},
        {"", ""},      {" \tYWJj\r\n", "abc"}, {"YW\r\nJj", "abc"}, {"\r\n", ""},
    };
    for (const auto &[text, bytes] : cases)
        EXPECT_EQ(TBase64::Decode(u(text)), QByteArray(bytes)) << text;

    const QByteArray data = pattern(300, 11, 1);
    const QString plain = TBase64::Encode(data, true);
    EXPECT_EQ(TBase64::Decode(TBase64::NewLineAfterColumn(plain, 76)), data);
    EXPECT_EQ(TBase64::Decode(u("  ") + plain + u("\r\n ")), data);
}

TEST(Base64, DecodeErrors)
{
    // YWJjZ leaves one letter over, whose six bits cannot make a byte. Y=== has a valid length but
    // the same shortage, so it counts as a character error. The three UTF-8 bytes are the single
    // character U+4E00, whose low byte is zero; it must not be cut down to that byte.
    const std::pair<const char *, const char *> cases[] = {
        {"YWJjZ", "Wrong decoded message length"},
        {"YQ=", "Wrong decoded message length"},
        {"YW*j", "Wrong character in decoded message"},
        {"YW J", "Wrong character in decoded message"},
        {"Y===", "Wrong character in decoded message"},
        {"====", "Wrong character in decoded message"},
        {"YW\xE4\xB8\x80j", "Wrong character in decoded message"},
        // "=" in a group before the last would shift every later byte.
        {"YQ==YWJj", "Wrong character in decoded message"},
        {"YW=jYWJj", "Wrong character in decoded message"},
    };
    for (const auto &[text, message] : cases)
        EXPECT_EQ(errorOf([&] { TBase64::Decode(u(text)); }), u(message)) << text;
}

TEST(Base64, RoundTripsEveryRemainder)
{
    for (int n = 0; n <= 70; ++n) {
        const QByteArray data = pattern(n, 37, n);
        EXPECT_EQ(TBase64::Decode(TBase64::Encode(data, true)), data) << n;
        EXPECT_EQ(TBase64::Decode(TBase64::Encode(data, false)), data) << n;
        EXPECT_EQ(TBase64::Encode(data, true).size() % 4, 0) << n;
    }
}

TEST(Base64, NewLineAfterColumn)
{
    EXPECT_EQ(TBase64::NewLineAfterColumn(u("abcdefgh"), 3), u("abc\r\ndef\r\ngh"));
    // A break goes between lines only, so text that ends exactly on a column gets none after it.
    EXPECT_EQ(TBase64::NewLineAfterColumn(u("abcdef"), 3), u("abc\r\ndef"));
    EXPECT_EQ(TBase64::NewLineAfterColumn(u("abcdefgh"), 0), u("abcdefgh"));
    EXPECT_EQ(TBase64::NewLineAfterColumn(u("abcdefgh"), -2), u("abcdefgh"));
    EXPECT_EQ(TBase64::NewLineAfterColumn(QString(), 3), QString());
}
