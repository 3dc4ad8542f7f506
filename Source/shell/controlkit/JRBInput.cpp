/*
 * Decides which characters may stay in an edit's text and how that text reads as a number or an
 * amount. CharClassOf puts a character into one class, and FilterInputText combines that class
 * with the width and case conversions to build the accepted text. The symbol table serves both the
 * class test and the conversions. Number texts go through parseNumber, which yields digits and an
 * exponent without floating point; ReadCurrency and FormatMoneyText carry on in scaled 64-bit
 * integers.
 */
#include "JRBInput.h"

#include "TextCompat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

// Half-width and full-width partners; row 1 (the blank) first.
constexpr std::array<std::pair<char16_t, char16_t>, 33> kSymbolTable{{
    {u' ', u'\u3000'}, {u'!', u'\uFF01'}, {u'@', u'\uFF20'}, {u'#', u'\uFF03'},  {u'$', u'\uFF04'},
    {u'%', u'\uFF05'}, {u'^', u'\uFE3F'}, {u'&', u'\uFF06'}, {u'*', u'\uFF0A'},  {u'(', u'\uFF08'},
    {u')', u'\uFF09'}, {u'_', u'\uFF3F'}, {u'+', u'\uFF0B'}, {u'~', u'\uFF5E'},  {u'{', u'\uFF5B'},
    {u'}', u'\uFF5D'}, {u':', u'\uFF1A'}, {u'"', u'\u201D'}, {u'|', u'\uFF5C'},  {u'<', u'\uFF1C'},
    {u'>', u'\uFF1E'}, {u'?', u'\uFF1F'}, {u'-', u'\uFF0D'}, {u'=', u'\uFF1D'},  {u'`', u'\u2035'},
    {u'[', u'\u3014'}, {u']', u'\u3015'}, {u';', u'\uFF1B'}, {u'\'', u'\u2019'}, {u'\\', u'\uFF3C'},
    {u',', u'\uFF0C'}, {u'.', u'\u3002'}, {u'/', u'\uFF0F'},
}};

QString tableSymbols()
{
    QString s;
    for (size_t row = 1; row < kSymbolTable.size(); ++row)
        s += QChar(kSymbolTable[row].first);
    return s;
}

bool inRange(char16_t c, char16_t first, char16_t last)
{
    return c >= first && c <= last;
}

bool isUpper(char16_t c)
{
    return inRange(c, u'A', u'Z') || inRange(c, u'\uFF21', u'\uFF3A');
}
bool isLower(char16_t c)
{
    return inRange(c, u'a', u'z') || inRange(c, u'\uFF41', u'\uFF5A');
}

// A number of the form [sign] digits [decimal digits] [E [sign] digits]: the digits, the
// count of whole digits and the exponent. Group separators may stand among the whole digits.
struct NumberParts
{
    // Whole and decimal digits in one run: 12.5 gives "125" with wholeDigits 2. The decimal point
    // stands after wholeDigits + exponent digits.
    QString digits;
    int wholeDigits = 0;
    int exponent = 0;
    bool negative = false;
};

std::optional<NumberParts> parseNumber(const QString &input, const QLocale &locale, bool allowGroups)
{
    const QString text = plat::trim(input);
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    NumberParts n;
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        n.negative = text.at(i++) == QLatin1Char('-');
    auto isDigit = [&](qsizetype at) {
        return at < text.size() && inRange(text.at(at).unicode(), u'0', u'9');
    };
    while (i < text.size()) {
        if (isDigit(i)) {
            n.digits += text.at(i++);
            ++n.wholeDigits;
        } else if (allowGroups && !group.isEmpty() && n.wholeDigits > 0 && text.mid(i).startsWith(group) &&
                   isDigit(i + group.size())) {
            // A separator is skipped only between digits, and group sizes are not checked: where
            // the comma groups, 1,2345 reads like 12345. A trailing comma ends the loop and fails
            // the length test at the end.
            i += group.size();
        } else {
            break;
        }
    }
    // Decimal digits are appended without raising wholeDigits, so .5 and 5. both read.
    if (!decimal.isEmpty() && text.mid(i).startsWith(decimal)) {
        i += decimal.size();
        while (isDigit(i))
            n.digits += text.at(i++);
    }
    if (n.digits.isEmpty())
        return std::nullopt;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
            negativeExponent = text.at(i++) == QLatin1Char('-');
        if (!isDigit(i))
            return std::nullopt;
        int exponent = 0;
        while (isDigit(i)) {
            exponent = exponent * 10 + (text.at(i++).unicode() - u'0');
            // Tested after each digit, which keeps exponent far from int overflow and bounds the
            // loop in ReadCurrency, whose length depends on it.
            if (exponent > 4000)
                return std::nullopt;
        }
        n.exponent = negativeExponent ? -exponent : exponent;
    }
    if (i != text.size())
        return std::nullopt;
    return n;
}

qint64 roundShift(qint64 value, int places) // value / 10^places, half away from zero
{
    qint64 divisor = 1;
    for (int k = 0; k < places; ++k)
        divisor *= 10;
    // Division truncates toward zero and rest takes the sign of value. For -1250 and 2 places,
    // quotient is -12 and rest -50; 2 * 50 reaches the divisor 100, so the result is -13.
    const qint64 quotient = value / divisor;
    const qint64 rest = value % divisor;
    if (2 * (rest < 0 ? -rest : rest) >= divisor)
        return quotient + (value < 0 ? -1 : 1);
    return quotient;
}

QString groupDigits(const QString &digits, const QString &separator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype k = 0; k < n; ++k) {
        // A separator goes in where the digits still to come are a multiple of three: 1234567 gets
        // one at k = 1 (6 left) and k = 4 (3 left).
        if (k > 0 && (n - k) % 3 == 0)
            out += separator;
        out += digits.at(k);
    }
    return out;
}

} // namespace

const QString &TableSymbols()
{
    static const QString symbols = tableSymbols();
    return symbols;
}

const QString &DefaultValidSymbols()
{
    static const QString symbols =
        QString(TableSymbols()).insert(TableSymbols().indexOf(QLatin1Char('/')), QLatin1Char('-'));
    return symbols;
}

TJRBValidTextTypeMember CharClassOf(QChar c, const QString &validSymbols)
{
    const char16_t u = c.unicode();
    if (u == u' ' || u == u'\u3000')
        return ceftSpace;
    if (inRange(u, u'0', u'9') || inRange(u, u'\uFF10', u'\uFF19'))
        return ceftNumber;
    if (isUpper(u))
        return ceftUpperCase;
    if (isLower(u))
        return ceftLowerCase;
    // A full-width symbol is looked up by its half-width partner, so U+FF01 is valid when "!" is
    // listed. A character without a partner is looked up as it is.
    QChar half = c;
    for (const auto &[h, f] : kSymbolTable) {
        if (f == u) {
            half = QChar(h);
            break;
        }
    }
    return validSymbols.contains(half) ? ceftSymbol : ceftNone;
}

bool ToFullWidth(QChar &c)
{
    const char16_t u = c.unicode();
    if (inRange(u, u'a', u'z') || inRange(u, u'A', u'Z') || inRange(u, u'0', u'9')) {
        // Letters and digits lie at a constant distance in the two widths (A is U+0041 and
        // U+FF21); the symbols do not all do so and need the table.
        c = QChar(char16_t(u + 0xFEE0));
        return true;
    }
    for (const auto &[h, f] : kSymbolTable) {
        if (h == u) {
            c = QChar(f);
            return true;
        }
    }
    return false;
}

bool ToHalfWidth(QChar &c)
{
    const char16_t u = c.unicode();
    if (inRange(u, u'\uFF41', u'\uFF5A') || inRange(u, u'\uFF21', u'\uFF3A') ||
        inRange(u, u'\uFF10', u'\uFF19')) {
        c = QChar(char16_t(u - 0xFEE0));
        return true;
    }
    for (const auto &[h, f] : kSymbolTable) {
        if (f == u) {
            c = QChar(h);
            return true;
        }
    }
    return false;
}

void ApplyLetterCase(QChar &c, TJRBValidTextType validTextType)
{
    const bool upper = validTextType.testFlag(ceftUpperCase);
    const bool lower = validTextType.testFlag(ceftLowerCase);
    // The cases lie 0x20 apart in both widths, so a full-width letter keeps its width. With both
    // flags or neither set, the letter stays as typed.
    if (upper && !lower && isLower(c.unicode()))
        c = QChar(char16_t(c.unicode() - 0x20));
    else if (lower && !upper && isUpper(c.unicode()))
        c = QChar(char16_t(c.unicode() + 0x20));
}

QString FilterInputText(const QString &text, int &caret, TJRBUseBig5Type useBig5Type,
                        TJRBValidTextType validTextType, const QString &validSymbols)
{
    auto classValid = [&](QChar c) {
        // testFlag(ceftNone) is true when no type is set at all, so ceftNone has to be ruled out
        // separately.
        const TJRBValidTextTypeMember cls = CharClassOf(c, validSymbols);
        return cls != ceftNone && validTextType.testFlag(cls);
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        bool accept = false;
        switch (useBig5Type) {
        case cubAllow:
            // Case changes before the class test, so with upper case alone valid a typed "a"
            // passes as "A". A double-byte character passes whatever its class.
            ApplyLetterCase(c, validTextType);
            accept = IsDoubleByte(c) || classValid(c);
            break;
        case cubOnly:
            accept = IsDoubleByte(c) || classValid(c); // the class before any conversion
            if (accept) {
                if (!IsDoubleByte(c))
                    ToFullWidth(c);
                ApplyLetterCase(c, validTextType);
            }
            break;
        case cubNo:
            // ToHalfWidth changes c while testing it: a full-width digit goes on as its half-width
            // form and must still pass the class test. A Chinese character has no partner and is
            // dropped.
            accept = !IsDoubleByte(c) || ToHalfWidth(c);
            if (accept) {
                ApplyLetterCase(c, validTextType);
                accept = classValid(c);
            }
            break;
        }
        // Dropping the character at the caret pulls the caret back: in "12x4" with digits valid
        // and caret 3, the x goes and caret becomes 2. The new value is at most i, so no later i +
        // 1 matches it.
        if (accept)
            out += c;
        else if (i + 1 == caret)
            caret = int(out.size());
    }
    return out;
}

QString BuildInputErrorText(const QString &label, bool isEmpty, bool badFormat)
{
    QString reasons;
    if (isEmpty)
        reasons = QStringLiteral("不可為空白");
    if (badFormat) {
        if (!reasons.isEmpty())
            reasons += QStringLiteral("且");
        reasons += QStringLiteral("格式錯誤");
    }
    return QStringLiteral("【") + label + QStringLiteral("】") + reasons + QStringLiteral("，請重新輸入！");
}

QString NormalizeCheckMask(const QString &mask)
{
    if (mask.isEmpty())
        return {};
    QString kept;
    for (const QChar c : mask.toUpper()) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('!') || c == QLatin1Char('9') ||
            c == QLatin1Char('C') || c == QLatin1Char('E'))
            kept += c;
    }
    QString out;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        // Pairs are looked for after foreign characters are gone, so "C-C" becomes "CC". A C left
        // over is dropped: "ccc9" gives "CC9".
        if (kept.at(i) != QLatin1Char('C')) {
            out += kept.at(i);
        } else if (i + 1 < kept.size() && kept.at(i + 1) == QLatin1Char('C')) {
            out += QStringLiteral("CC");
            ++i;
        }
    }
    return out;
}

bool CheckMaskMismatch(const QString &mask, const QString &text, const QString &validSymbols)
{
    qsizetype t = 0;
    // m walks the mask and t the text; they part at a CC pair. Mask "CC99" and text "中12" end at m
    // = 4 and t = 3, which is a fit.
    for (qsizetype m = 0; m < mask.size(); ++m, ++t) {
        if (t >= text.size())
            return true;
        const QChar c = text.at(t);
        const char16_t u = c.unicode();
        switch (mask.at(m).unicode()) {
        case u'9':
            if (!inRange(u, u'0', u'9'))
                return true;
            break;
        case u' ':
            if (u != u' ')
                return true;
            break;
        case u'!':
            if (!validSymbols.contains(c))
                return true;
            break;
        case u'E':
            if (!inRange(u, u'a', u'z') && !inRange(u, u'A', u'Z'))
                return true;
            break;
        case u'C':
            if (m + 1 >= mask.size() || mask.at(m + 1) != QLatin1Char('C') || !IsDoubleByte(c))
                return true;
            ++m; // a pair of mask positions for one character
            break;
        default:
            return true;
        }
    }
    // Text longer than the mask is a mismatch too, so an empty mask fits empty text alone.
    return t != text.size();
}

bool IsSpacesOnly(const QString &text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QChar(0x3000))
            return false;
    }
    return true;
}

std::optional<qint64> ReadCurrency(const QString &text, const QLocale &locale)
{
    const auto parts = parseNumber(text, locale, true);
    if (!parts)
        return std::nullopt;
    // The digits up to the fourth decimal, then one more for the rounding.
    const int point = parts->wholeDigits + parts->exponent;
    // point counts the digits before the decimal point once the exponent is applied; positions
    // past the last digit count as zeros. For 12e-3 point is -1, so three steps build 1, 12 and
    // 120, which is 0.0120 times 10,000.
    qint64 value = 0;
    for (int k = 0; k < point + 4; ++k) {
        const int digit = k < parts->digits.size() ? parts->digits.at(k).unicode() - u'0' : 0;
        if (__builtin_mul_overflow(value, qint64(10), &value) ||
            __builtin_add_overflow(value, qint64(digit), &value))
            return std::nullopt;
    }
    const int roundAt = point + 4;
    // Rounding works on the magnitude, before the sign is applied: 1.23456 gives 12345, then the 6
    // raises it to 12346.
    if (roundAt >= 0 && roundAt < parts->digits.size() && parts->digits.at(roundAt).unicode() - u'0' >= 5) {
        if (__builtin_add_overflow(value, qint64(1), &value))
            return std::nullopt;
    }
    return parts->negative ? -value : value;
}

QString FormatMoneyText(const QString &text, int percision, const QLocale &locale)
{
    const qint64 amount = ReadCurrency(text, locale).value_or(0);
    const int decimals = percision <= 0 ? 0 : std::min(percision, 18);
    // Amounts carry four decimals, so 1234.5 with percision 2 goes from 12345000 to 123450.
    // Decimals beyond four are filled with zeros below.
    const qint64 scaled = decimals >= 4 ? amount : roundShift(amount, 4 - decimals);
    const int scaledDecimals = std::min(decimals, 4);
    const quint64 magnitude = scaled < 0 ? quint64(0) - quint64(scaled) : quint64(scaled);
    QString digits = QString::number(magnitude);
    // Leading zeros provide at least one whole digit: 0.05 with 2 decimals has the digits "5",
    // padded to "005" and split into "0" and "05".
    if (digits.size() <= scaledDecimals)
        digits = QString(scaledDecimals - digits.size() + 1, QLatin1Char('0')) + digits;
    const QString whole = digits.left(digits.size() - scaledDecimals);
    QString out = groupDigits(whole, locale.groupSeparator());
    if (decimals > 0)
        out += locale.decimalPoint() + digits.right(scaledDecimals) +
               QString(decimals - scaledDecimals, QLatin1Char('0'));
    // The sign comes from the rounded value, so -0.001 with 2 decimals has no minus.
    return scaled < 0 ? QStringLiteral("-") + out : out;
}

bool IsIntegerText(const QString &text)
{
    if (plat::trim(text).isEmpty())
        return false;
    int errorPos = 0;
    plat::valInt64(text, &errorPos);
    return errorPos == 0;
}

bool IsFloatText(const QString &text, const QLocale &locale)
{
    // Group separators are refused here, unlike in ReadCurrency.
    return parseNumber(text, locale, false).has_value();
}
