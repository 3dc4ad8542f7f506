/*
 * Pins down the text helpers of plat: trimming, printf-like formatting, date patterns, integer
 * reading, strict and lenient UTF-8 decoding, code page conversion and line splitting. Larger sets
 * of inputs stand in tables which a loop runs through; the rest are single calls with a written
 * result. The ANSI code page is state shared by the whole process, so a test that switches it to
 * UTF-8 sets CP950 again before it ends.
 */
#include "TextCompat.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace Qt::StringLiterals;

TEST(Trim, RemovesControlsAndBlanksButKeepsIdeographicBlank)
{
    EXPECT_EQ(trim(QStringLiteral(" \t\r\nA B\x01 ")), QStringLiteral("A B"));
    // QString::trimmed() would strip U+3000 as white space too, so it cannot stand in for this
    // trim.
    EXPECT_EQ(trim(QStringLiteral("\u3000A\u3000")), QStringLiteral("\u3000A\u3000"));
    EXPECT_EQ(trimLeft(QStringLiteral("  A ")), QStringLiteral("A "));
    EXPECT_EQ(trimRight(QStringLiteral("  A ")), QStringLiteral("  A"));
    EXPECT_EQ(trim(QStringLiteral("   ")), QString());
}

struct FormatCase
{
    const char *pattern;
    // One to three arguments; the switch below has no branch for another count, and out would stay
    // empty.
    std::vector<FormatArg> args;
    const char *expected;
};

TEST(Format, DirectivesWidthsAndPrecision)
{
    // For whole numbers the precision is a minimum of digits: 98, 1 and 5 become 098, 01 and 05,
    // joined to 0980105. An empty text in %13s still gives 13 blanks, and the blank of the pattern
    // makes 14.
    const std::vector<FormatCase> cases = {
        {"%.03d%.02d%.02d", {qint64(98), qint64(1), qint64(5)}, "0980105"},
        {"%13s 第%7s行", {QStringLiteral(""), QStringLiteral("12")}, "              第     12行"},
        {"%-5s|", {QStringLiteral("ab")}, "ab   |"},
        {"%d%%", {qint64(-42)}, "-42%"},
        {"%x", {qint64(255)}, "FF"},
        {"%.2f", {1.005e3}, "1005.00"},
        {"%n", {1234567.5}, "1,234,567.50"},
        {"%.0n", {qint64(1000000)}, "1,000,000"},
        {"%5d", {qint64(42)}, "   42"},
        {"%.3s", {QStringLiteral("abcdef")}, "abc"},
    };
    for (const FormatCase &c : cases) {
        QString out;
        // A braced list has its length fixed in the source, so the number of arguments picks the
        // call.
        switch (c.args.size()) {
        case 1:
            out = format(QString::fromUtf8(c.pattern), {c.args[0]});
            break;
        case 2:
            out = format(QString::fromUtf8(c.pattern), {c.args[0], c.args[1]});
            break;
        case 3:
            out = format(QString::fromUtf8(c.pattern), {c.args[0], c.args[1], c.args[2]});
            break;
        }
        EXPECT_EQ(out, QString::fromUtf8(c.expected)) << c.pattern;
    }
}

TEST(Format, WidthCountsUtf16CodeUnits)
{
    // A character outside the BMP is two code units wide.
    EXPECT_EQ(format(QStringLiteral("%4s"), {QString::fromUtf8("\xF0\xA0\x80\x80")}).size(), 4);
    // Two code units get two blanks to fill four, although the text takes four bytes in Big5.
    EXPECT_EQ(format(QStringLiteral("%4s"), {QStringLiteral("中文")}), QStringLiteral("  中文"));
}

TEST(Format, MissingArgumentRaises)
{
    EXPECT_THROW(format(QStringLiteral("%s %s"), {QStringLiteral("a")}), EConvertError);
    EXPECT_THROW(format(QStringLiteral("%d"), {QStringLiteral("a")}), EConvertError);
}

TEST(FormatDateTime, Tokens)
{
    const QDateTime when(QDate(2025, 3, 7), QTime(9, 5, 2, 7));
    EXPECT_EQ(formatDateTime(QStringLiteral("yyyy/mm/dd-hh:nn:ss"), when),
              QStringLiteral("2025/03/07-09:05:02"));
    EXPECT_EQ(formatDateTime(QStringLiteral("yyyymmdd"), when), QStringLiteral("20250307"));
    // After hh the token mm means minutes, so this gives 05 and not the month 03; zzz pads 7
    // milliseconds to 007.
    EXPECT_EQ(formatDateTime(QStringLiteral("hh:mm 'at' zzz"), when), QStringLiteral("09:05 at 007"));
}

struct ValCase
{
    const char *text;
    qint64 value;
    // 0 when the whole text was read, else the position, counted from 1, where reading stopped;
    // "-" ends too early and gives 2, one past its length.
    int errorPos;
};

TEST(ValInt64, ReadsAsFarAsItReads)
{
    // Of the twenty digits the first 19 make the largest qint64 and the 20th no longer fits, so
    // that value stays and position 20 is reported. A leading blank is skipped, but a trailing one
    // is an error.
    const ValCase cases[] = {
        {"12", 12, 0},
        {"12.50", 12, 3},
        {"1,000", 1, 2},
        {"abc", 0, 1},
        {"-5", -5, 0},
        {"$1F", 31, 0},
        {"0x1F", 31, 0},
        {"x1f", 31, 0},
        {"  7", 7, 0},
        {"", 0, 1},
        {"-", 0, 2},
        {"7 ", 7, 2},
        {"9223372036854775807", 9223372036854775807LL, 0},
        {"92233720368547758070", 9223372036854775807LL, 20},
        {"-9223372036854775808", qint64(-9223372036854775807LL - 1), 0},
    };
    for (const ValCase &c : cases) {
        int err = -1;
        EXPECT_EQ(valInt64(QString::fromLatin1(c.text), &err), c.value) << c.text;
        EXPECT_EQ(err, c.errorPos) << c.text;
        // Over the bytes of an ASCII text the read is the same.
        err = -1;
        EXPECT_EQ(valInt64(QByteArrayView(c.text), &err), c.value) << c.text;
        EXPECT_EQ(err, c.errorPos) << c.text;
    }
    // A character outside ASCII ends the read; over bytes, the position counts bytes.
    int err = -1;
    EXPECT_EQ(valInt64(QStringLiteral("12中3"), &err), 12);
    EXPECT_EQ(err, 3);
    // The literal is split because the 3 would otherwise be read as part of the escape \xAD.
    EXPECT_EQ(valInt64(QByteArrayView("12\xE4\xB8\xAD"
                                      "3"),
                       &err),
              12);
    EXPECT_EQ(err, 3);
    EXPECT_EQ(valInt64(QByteArrayView("\xEF\xBC\x91"), &err), 0); // a full-width 1
    EXPECT_EQ(err, 1);
    // Unlike valInt64, nothing is kept of a partial read: 12x gives the default, as does a number
    // beyond 32 bits.
    EXPECT_EQ(strToIntDef(QStringLiteral("12x"), -1), -1);
    EXPECT_EQ(strToIntDef(QStringLiteral("99999999999"), -1), -1);
    EXPECT_EQ(strToInt64Def(QStringLiteral("-300"), 0), -300);
    EXPECT_THROW(strToInt(QStringLiteral("1 2")), EConvertError);
}

TEST(Utf8, StrictDecoderRaisesOnInvalidInput)
{
    EXPECT_EQ(decodeUtf8Strict(QByteArray("\xE4\xB8\xAD")), QStringLiteral("中"));
    EXPECT_THROW(decodeUtf8Strict(QByteArray("ab\xFF")), EEncodingError);
    EXPECT_THROW(decodeUtf8Strict(QByteArray("\xE4\xB8")), EEncodingError);     // truncated
    EXPECT_THROW(decodeUtf8Strict(QByteArray("\xC0\xAF")), EEncodingError);     // overlong
    EXPECT_THROW(decodeUtf8Strict(QByteArray("\xED\xA0\x80")), EEncodingError); // surrogate
    // These bytes are 中 in CP950, but in UTF-8 they are continuation bytes with no lead byte
    // before them.
    EXPECT_FALSE(isValidUtf8(QByteArray("\xA4\xA4")));
    EXPECT_TRUE(isValidUtf8(QByteArray()));
}

// Regression: Qt's decoders drop a leading U+FEFF of every text, so a value that began with
// one lost its first character.
TEST(Utf8, LeadingFeffOfAValueIsKept)
{
    const QByteArray feff123("\xEF\xBB\xBF"
                             "123");
    const QString expected = QString(QChar(0xFEFF)) + QStringLiteral("123");
    EXPECT_EQ(decodeUtf8Strict(feff123), expected);
    EXPECT_EQ(decodeUtf8(feff123), expected);
    EXPECT_EQ(decodeUtf8(QByteArray("\xEF\xBB\xBF\xFF")), QString(QChar(0xFEFF)) + QChar(0xFFFD));
    EXPECT_THROW(decodeUtf8Strict(QByteArray("\xEF\xBB\xBF\xFF")), EEncodingError);
    setAnsiCodePage(QStringLiteral("UTF-8"));
    EXPECT_EQ(fromAnsi(feff123), expected);
    setAnsiCodePage(QStringLiteral("CP950"));
}

TEST(AnsiCodePage, RoundTripsBig5AndMarksUnmappable)
{
    setAnsiCodePage(QStringLiteral("CP950"));
    const QByteArray big5 = toAnsi(QStringLiteral("中文A"));
    EXPECT_EQ(big5, QByteArray("\xA4\xA4\xA4\xE5"
                               "A"));
    EXPECT_EQ(fromAnsi(big5), QStringLiteral("中文A"));
    // One "?" per UTF-16 code unit that has no mapping.
    EXPECT_EQ(toAnsi(QString::fromUtf8("\xF0\x9F\x98\x80x")), QByteArray("??x"));
    EXPECT_TRUE(isAnsiLeadByte(0xA4));
    EXPECT_FALSE(isAnsiLeadByte(0x41));
    setAnsiCodePage(QStringLiteral("UTF-8"));
    EXPECT_EQ(toAnsi(QStringLiteral("中")), QByteArray("\xE4\xB8\xAD"));
    EXPECT_FALSE(isAnsiLeadByte(0xE4));
    setAnsiCodePage(QStringLiteral("CP950"));
}

TEST(SplitLines, BreaksAtCrLfCrAndLfWithoutATrailingEmptyLine)
{
    EXPECT_EQ(splitLines(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a"_L1, "b"_L1, "c"_L1, "d"_L1}));
    EXPECT_EQ(splitLines(QStringLiteral("a\r\n")), QStringList{"a"_L1});
    EXPECT_EQ(splitLines(QStringLiteral("a\n\nb")), (QStringList{"a"_L1, QString(), "b"_L1}));
    // The first CR breaks alone and CR LF breaks once, giving two empty lines and no third after
    // the last break.
    EXPECT_EQ(splitLines(QStringLiteral("\r\r\n")), (QStringList{QString(), QString()}));
    EXPECT_TRUE(splitLines(QString()).isEmpty());
}
