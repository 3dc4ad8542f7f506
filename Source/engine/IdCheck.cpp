/*
 * Checks business numbers, personal IDs and dates in the ROC calendar, rewrites dates and digits
 * for display, and classifies field texts and amounts. The number checks are templates over a
 * view, read through unitAt, so that the QString and the UTF-8 overloads run the same arithmetic.
 * Each public number check trims first and hands the trimmed view to its template. The date check
 * turns an ROC year into a Gregorian one by adding 1911 and leaves the calendar rules to
 * IsValidYMD. No state is kept between calls; RocToday alone depends on something besides its
 * arguments, the clock.
 */
#include "IdCheck.h"

#include "Clock.h"
#include "Exceptions.h"
#include "Int128.h"
#include "TextCompat.h"
#include "Utf8Check.h"

#include <array>

namespace {
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Reads a date part as a number only when it is all digits; anything else reads as 0.
int datePart(const QString &text, qsizetype from, qsizetype length)
{
    const QString part = text.mid(from, length);
    return plat::isAllDigits(part) ? part.toInt() : 0;
}

// A text of zeros alone becomes empty, which FormatROCDate uses as its sign of a missing date
// part: "00" gives "", "05" gives "5".
QString stripFrontZeros(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char('0'))
        ++i;
    return s.mid(i);
}

// Pads and never cuts: a text already at or over the width comes back unchanged. An empty text
// becomes all zeros, so a stripped "00" returns as "0" at width 1.
QString fillLeft(const QString &s, qsizetype width)
{
    return s.size() >= width ? s : QString(width - s.size(), QLatin1Char('0')) + s;
}
} // namespace

namespace {
// The checks of business numbers and personal IDs accept ASCII letters and digits only, so
// they give the same verdict on a text and on its UTF-8 bytes: a character outside ASCII is
// neither in either form. They read the trimmed text through these.
char32_t unitAt(QStringView text, qsizetype i)
{
    return text.at(i).unicode();
}
// The cast keeps bytes from 0x80 up as 128 to 255 where char is signed, so they compare as above
// '9' and 'Z' like any other character outside ASCII.
char32_t unitAt(QByteArrayView text, qsizetype i)
{
    return static_cast<unsigned char>(text.at(i));
}

// The length is tested first because the loop, and businessNoValid after it, index positions 0 to
// 7 without another check.
template <typename View> bool eightDigits(View t)
{
    if (t.size() != 8)
        return false;
    for (qsizetype i = 0; i < 8; ++i)
        if (unitAt(t, i) < '0' || unitAt(t, i) > '9')
            return false;
    return true;
}

// Each digit is multiplied by its weight and the digits of the product are summed; the total must
// be divisible by 5. A product is at most 9 * 4 = 36, so tens and units cover it.
template <typename View> bool businessNoValid(View t)
{
    if (!eightDigits(t))
        return false;
    static constexpr std::array<int, 8> weights{1, 2, 1, 2, 1, 2, 4, 1};
    int total = 0;
    for (int i = 0; i < 8; ++i) {
        const int product = int(unitAt(t, i) - '0') * weights[size_t(i)];
        total += product / 10 + product % 10;
    }
    if (total % 5 == 0)
        return true;
    // Seventh digit 7: its contribution 10 may also be read as 1.
    return unitAt(t, 6) == '7' && (total - 10 + 1) % 5 == 0;
}

// Form only: one capital letter and nine digits, with no check digit. Lower-case letters are
// refused, and personalIdValid relies on that when it uses the letter as a table index.
template <typename View> bool personalIdForm(View t)
{
    if (t.size() != 10)
        return false;
    const char32_t first = unitAt(t, 0);
    if (first < 'A' || first > 'Z')
        return false;
    for (qsizetype i = 1; i < 10; ++i) {
        if (unitAt(t, i) < '0' || unitAt(t, i) > '9')
            return false;
    }
    return true;
}

template <typename View> bool personalIdValid(View t)
{
    if (!personalIdForm(t))
        return false;
    static constexpr std::array<int, 26> codes{10, 11, 12, 13, 14, 15, 16, 17, 34, 18, 19, 20, 21,
                                               22, 35, 23, 24, 25, 26, 27, 28, 29, 32, 30, 31, 33};
    const int code = codes[size_t(unitAt(t, 0) - 'A')];
    // The tens digit of the letter's code weighs 1 and its units digit 9. For "A000000009" the
    // code 10 gives 1, the last digit adds 9 * 1, and the sum 10 passes.
    int sum = (code / 10) * 1 + (code % 10) * 9;
    static constexpr std::array<int, 9> weights{8, 7, 6, 5, 4, 3, 2, 1, 1};
    for (int i = 0; i < 9; ++i)
        sum += int(unitAt(t, i + 1) - '0') * weights[size_t(i)];
    return sum % 10 == 0;
}
} // namespace

bool IsEightDigits(const QString &text)
{
    return eightDigits(QStringView(plat::trim(text)));
}

bool IsBusinessNoValid(const QString &text)
{
    return businessNoValid(QStringView(plat::trim(text)));
}

bool IsBusinessNoValid(QByteArrayView utf8)
{
    return businessNoValid(TrimmedUtf8(utf8));
}

bool IsPersonalIdForm(const QString &text)
{
    return personalIdForm(QStringView(plat::trim(text)));
}

bool IsPersonalIdValid(const QString &text)
{
    return personalIdValid(QStringView(plat::trim(text)));
}

bool IsPersonalIdValid(QByteArrayView utf8)
{
    return personalIdValid(TrimmedUtf8(utf8));
}

// The month range must be tested before the table of days is indexed with month - 1. Century years
// are leap only when divisible by 400: 2000 has a 29 February, 1900 has none.
bool IsValidYMD(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int limit = (month == 2 && leap) ? 29 : days[size_t(month - 1)];
    return day <= limit;
}

bool IsRocDateValid(const QString &text)
{
    if (plat::trim(text).size() != 7)
        return false;
    // The seven characters are three of year, two of month and two of day. "1130229" is valid
    // because 113 + 1911 = 2024 is a leap year; "1140229" falls in 2025 and is not.
    return IsValidYMD(datePart(text, 0, 3) + 1911, datePart(text, 3, 2), datePart(text, 5, 2));
}

QString RocToday()
{
    // The clock is read once, so year, month and day belong to the same day even around midnight.
    // 5 January 2025 becomes "1140105", the layout that IsRocDateValid takes.
    const QDate today = plat::clock().now().date();
    return plat::format(QStringLiteral("%.03d%.02d%.02d"),
                        {qint64(today.year() - 1911), qint64(today.month()), qint64(today.day())});
}

QString FormatROCDate(const QString &isROCDate, const QString &isDateFormat)
{
    bool ok = false;
    // The sign is taken from the whole text before the minus is overwritten below. A text that is
    // not a number counts as not before the era.
    const double signValue = isROCDate.trimmed().toDouble(&ok);
    const bool beforeEra = ok && qRound64(signValue) < 0;

    QString work = isROCDate;
    // A zero in place of the minus keeps the fixed positions: "-050101" becomes "0050101", that is
    // year 005, month 01, day 01.
    work.replace(QLatin1Char('-'), QLatin1Char('0'));
    const QString year = work.mid(0, 3);
    const QString month = work.mid(3, 2);
    const QString day = work.mid(5, 2);

    // Without a format, parts that are all zeros are left out. The year loses its leading zeros
    // while month and day keep theirs: "1140105" gives "114年01月05日" and "1140100" gives "114年01月".
    if (isDateFormat.isEmpty()) {
        QString out;
        const QString y = stripFrontZeros(year);
        if (!y.isEmpty())
            out += y + QStringLiteral("年");
        if (!stripFrontZeros(month).isEmpty())
            out += month + QStringLiteral("月");
        if (!stripFrontZeros(day).isEmpty())
            out += day + QStringLiteral("日");
        return out;
    }

    QString out = isDateFormat;
    // The mark 前 stands only in dates before the era: it is removed from the format for other
    // dates, and added after 民國 when the format lacks it.
    if (!beforeEra) {
        out.remove(QStringLiteral("前"));
    } else if (!isDateFormat.contains(QStringLiteral("前"))) {
        out.replace(QStringLiteral("民國"), QStringLiteral("民國前"));
    }
    // The long token wins and the short one is tried only without it, since "M" would also match
    // inside "MM". The choice looks at the format as given, not at the partly replaced output.
    // Month "05" gives "05" for "MM" and "5" for "M".
    auto replaceToken = [&](const QString &big, const QString &small, const QString &value,
                            qsizetype bigWidth, qsizetype smallWidth) {
        const QString stripped = stripFrontZeros(value);
        if (isDateFormat.contains(big))
            out.replace(big, fillLeft(stripped, bigWidth));
        else if (isDateFormat.contains(small))
            out.replace(small, fillLeft(stripped, smallWidth));
    };
    const QString y = stripFrontZeros(year);
    if (isDateFormat.contains(QStringLiteral("YYY")))
        out.replace(QStringLiteral("YYY"), fillLeft(y, 3));
    else if (isDateFormat.contains(QStringLiteral("YY")))
        out.replace(QStringLiteral("YY"), fillLeft(y, 2));
    else if (isDateFormat.contains(QLatin1Char('Y')))
        out.replace(QLatin1Char('Y'), fillLeft(y, 1));
    replaceToken(QStringLiteral("MM"), QStringLiteral("M"), month, 2, 1);
    replaceToken(QStringLiteral("DD"), QStringLiteral("D"), day, 2, 1);
    return out;
}

QString ToFullWidthDigits(const QString &digits)
{
    QString out;
    out.reserve(digits.size());
    for (QChar c : digits) {
        if (!isAsciiDigit(c))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(digits));
        // U+FF10 is the full-width zero and the ten digits follow in order, so '5' becomes U+FF15.
        out += QChar(char16_t(0xFF10 + (c.unicode() - '0')));
    }
    return out;
}

bool IsBlankText(const QString &text)
{
    return plat::trim(text).isEmpty();
}

// Accepts the ASCII space and the ideographic space U+3000 and nothing else, so a tab makes it
// false. An empty text counts as all blanks.
bool IsAllBlanks(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() != 0x20 && c.unicode() != 0x3000)
            return false;
    }
    return true;
}

bool IsDigitChar(QChar c)
{
    return isAsciiDigit(c);
}

// A character test, not a number test: "1.2.3" and the empty text pass, while a surrounding blank
// fails because nothing is trimmed.
bool IsDigitsOrDots(const QString &text)
{
    for (QChar c : text) {
        if (!isAsciiDigit(c) && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// Blanks around the digits are ignored, and a blank or empty text passes; callers that need a
// value must test for that separately.
bool IsDigitsOnly(const QString &text)
{
    const QString t = plat::trim(text);
    for (QChar c : t) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

// True only for a field that holds something, all of it blank; an empty text gives false, unlike
// in IsBlankText.
bool IsBlankField(const QString &text)
{
    return !text.isEmpty() && plat::trim(text).isEmpty();
}

// A blank amount is not bad. A minus is accepted at the first position of the trimmed text only:
// "-12.5" is fine, "1-2" is bad.
bool IsBadAmountText(const QString &text)
{
    const QString t = plat::trim(text);
    if (t.isEmpty())
        return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (i == 0 && c == QLatin1Char('-'))
            continue;
        if (!isAsciiDigit(c) && c != QLatin1Char('.'))
            return true;
    }
    return false;
}

bool HasOverpunchSign(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '!' || (u >= 'J' && u <= 'R'))
            return true;
    }
    return false;
}

bool HasNonAsciiChar(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return true;
    }
    return false;
}

bool IsWithinTolerance(qint64 a, qint64 b)
{
    // Exact in integers: |a - b| <= 10 whole units of 10,000, without overflow.
    const Int128 diff = Int128(a) - Int128(b);
    const Int128 magnitude = diff < 0 ? -diff : diff;
    return magnitude <= Int128(100000);
}
