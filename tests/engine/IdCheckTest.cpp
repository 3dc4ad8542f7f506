/*
 * Checks business numbers, personal IDs, dates of the ROC calendar (year 1 is 1912) and amount
 * texts against tables of literal inputs. A table row pairs an input with its verdict or its
 * formatted text, and a failed row prints its input, so a new edge case is one more row. Number
 * checks run on text and on UTF-8 bytes, which must agree. The clock is the one piece of global
 * state replaced here, and its test puts it back.
 */
#include "IdCheck.h"
#include "Clock.h"
#include "Exceptions.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

TEST(IdCheck, BusinessNumbers)
{
    // With the public weights 1,2,1,2,1,2,4,1 and the digits of each product added up, 04595257
    // totals 40 and 04595258 totals 41. The divisor is five, not ten: 10000073 passes on 1+1+3=5
    // and 10000074 on 1+10+4=15.
    const std::pair<const char *, bool> cases[] = {
        {"04595257", true},  {" 04595257 ", true}, {"04595258", false},
        {"10000073", true}, // only through the second total (seventh digit 7 read as 1)
        {"10000074", true}, // only through the first total
        {"10000075", false}, {"0459525", false},   {"045952570", false},
        {"0459525A", false}, {"", false},          {"０４５９５２５７", false},
    };
    // The same verdict on the text and on its UTF-8 bytes, as the content rules read them.
    for (const auto &[text, valid] : cases) {
        EXPECT_EQ(IsBusinessNoValid(u(text)), valid) << text;
        EXPECT_EQ(IsBusinessNoValid(QByteArrayView(text)), valid) << text;
    }
    EXPECT_TRUE(IsEightDigits(u(" 12345678\t")));
    EXPECT_FALSE(IsEightDigits(u("1234567")));
}

TEST(IdCheck, PersonalIds)
{
    // A counts as 10, giving 1*1+0*9=1; the digits of A123456789 add 129, and 130 divides by ten.
    // A full-width letter or digit is one character but three bytes, and must fail in both forms.
    const std::pair<const char *, bool> cases[] = {
        {"A123456789", true},   {"A823456783", true},
        {" A123456789 ", true}, {"a123456789", false},
        {"A123456788", false},  {"A12345678", false},
        {"A1234567890", false}, {"AB23456789", false},
        {"1123456789", false},  {"", false},
        {"Ａ123456789", false}, {"A12345678９", false},
        {"王123456789", false}, {"A123456789\t", true},
    };
    for (const auto &[text, valid] : cases) {
        EXPECT_EQ(IsPersonalIdValid(u(text)), valid) << text;
        EXPECT_EQ(IsPersonalIdValid(QByteArrayView(text)), valid) << text;
    }
    EXPECT_TRUE(IsPersonalIdForm(u("Z000000000")));
    EXPECT_FALSE(IsPersonalIdForm(u("Z00000000A")));
}

TEST(IdCheck, RocDates)
{
    // A trailing blank is accepted, a leading one is not. Year 113 is 2024, a leap year; 114 is
    // 2025, so its 29 February fails.
    const std::pair<const char *, bool> cases[] =
        {
            {"1130229", true},   {"1130229 ", true}, {"1140229", false},
            {" 1130229", false}, {"1141301", false}, {"1140100", false},
            {"11401011", false}, {"0010101", true},  {"113$C01", false}, // parts count only when all digits
            {"113 229", false},  {"", false},
        };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(IsRocDateValid(u(text)), valid) << text;
    EXPECT_TRUE(IsValidYMD(2000, 2, 29));
    EXPECT_FALSE(IsValidYMD(1900, 2, 29));
    EXPECT_FALSE(IsValidYMD(0, 1, 1));
    EXPECT_FALSE(IsValidYMD(10000, 1, 1));
}

TEST(IdCheck, RocTodayUsesTheClock)
{
    struct Fixed final : plat::Clock
    {
        QDateTime now() const override { return QDateTime(QDate(2025, 6, 1), QTime(8, 0)); }
        quint32 tickCount() const override { return 0; }
    } fixed;
    // The clock is a local object, so its address has to be withdrawn before the test returns.
    // EXPECT_EQ carries on after a mismatch, so the reset is still reached.
    plat::setClock(&fixed);
    EXPECT_EQ(RocToday(), u("1140601"));
    plat::setClock(nullptr);
}

TEST(IdCheck, FormatRocDate)
{
    // An empty pattern gives the 年月日 form and drops a month of 00 together with its 月. In
    // "-010101" the year is "-01": YYY prints 001 and 民國 gains 前, while a positive year loses a 前
    // written in the pattern.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"1150601", "YYY/M/D", "115/6/1"},
        {"1150601", "YYY/M/DD", "115/6/01"},
        {"0980101", "", "98年01月01日"},
        {"1140523", "", "114年05月23日"},
        {"1140023", "", "114年23日"},
        {"0050101", "YY-MM-DD", "05-01-01"},
        {"0000101", "Y.M.D", "0.1.1"},
        {"1140523", "民國前YYY年", "民國114年"},
        {"-010101", "民國YYY年", "民國前001年"},
        {"-010101", "民國前YYY年", "民國前001年"},
    };
    for (const auto &[date, pattern, expected] : cases)
        EXPECT_EQ(FormatROCDate(u(date), u(pattern)), u(expected)) << date << " " << pattern;
}

TEST(IdCheck, FullWidthDigits)
{
    EXPECT_EQ(ToFullWidthDigits(u("1140601")), u("１１４０６０１"));
    EXPECT_EQ(ToFullWidthDigits(QString()), QString());
    EXPECT_THROW(ToFullWidthDigits(u("12a")), EConvertError);
}

TEST(IdCheck, TextAndAmountTests)
{
    // IsBlankText and IsAllBlanks differ on purpose in these cases: the first takes a tab but not
    // U+3000, the second U+3000 but not a tab.
    EXPECT_TRUE(IsBlankText(QString()));
    EXPECT_TRUE(IsBlankText(u(" \t")));
    EXPECT_FALSE(IsBlankText(u("\u3000")));
    EXPECT_TRUE(IsAllBlanks(u(" \u3000 ")));
    EXPECT_FALSE(IsAllBlanks(u(" \t")));
    EXPECT_TRUE(IsDigitsOrDots(u("1.2.")));
    EXPECT_FALSE(IsDigitsOrDots(u("1-2")));
    EXPECT_TRUE(IsDigitsOnly(u("  123 ")));
    EXPECT_TRUE(IsDigitsOnly(u("   ")));
    EXPECT_FALSE(IsDigitsOnly(u("12 3")));
    EXPECT_FALSE(IsBlankField(QString()));
    EXPECT_TRUE(IsBlankField(u("   ")));
    EXPECT_TRUE(IsDigitChar(QLatin1Char('7')));
    EXPECT_FALSE(IsDigitChar(QChar(0xFF17)));

    // Only the shape is judged: a lone "-" or "1.2.3" is not reported, so a false result does not
    // promise a convertible number.
    for (const char *good : {"", "   ", "-123", "12.5", "1.2.3", "-", ".", " 42 "})
        EXPECT_FALSE(IsBadAmountText(u(good))) << good;
    for (const char *bad : {"12-3", "--1", "1,000", "１２", "+5", "1 2"})
        EXPECT_TRUE(IsBadAmountText(u(bad))) << bad;

    EXPECT_TRUE(HasOverpunchSign(u("0000012J")));
    EXPECT_TRUE(HasOverpunchSign(u("1!")));
    EXPECT_FALSE(HasOverpunchSign(u("-12")));
    EXPECT_FALSE(HasOverpunchSign(u("12S")));
    EXPECT_TRUE(HasNonAsciiChar(u("ab中")));
    EXPECT_FALSE(HasNonAsciiChar(u("ab\x7f")));
}

TEST(IdCheck, ToleranceIsTenWholeUnitsExactly)
{
    EXPECT_TRUE(IsWithinTolerance(10000000, 10100000));  // 1000 and 1010
    EXPECT_FALSE(IsWithinTolerance(10000000, 10105000)); // 1000 and 1010.5
    EXPECT_TRUE(IsWithinTolerance(-50000, 50000));
    // The true difference is 2^64-1. Wrapped to 64 bits it would read as 1 or -1 and seem to be
    // within tolerance.
    EXPECT_FALSE(IsWithinTolerance(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
}
