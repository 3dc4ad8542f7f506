#pragma once

#include <QFlags>
#include <QLocale>
#include <QString>

#include <optional>

// The input rules of the kit's edit: character classes, half- and full-width forms, letter
// case, the filter applied on every change, layout masks, error texts and money amounts.
// Positions and lengths count UTF-16 code units. A "double-byte" character is one of code
// U+0081 or above (Chinese, full-width or any other non-ASCII character).

enum TJRBUseBig5Type
{
    cubAllow,
    cubOnly,
    cubNo
};

enum TJRBValidTextTypeMember : unsigned
{
    ceftNone = 0, // no class
    ceftUpperCase = 1u << 0,
    ceftLowerCase = 1u << 1,
    ceftNumber = 1u << 2,
    ceftSpace = 1u << 3,
    ceftSymbol = 1u << 4,
};
Q_DECLARE_FLAGS(TJRBValidTextType, TJRBValidTextTypeMember)
Q_DECLARE_OPERATORS_FOR_FLAGS(TJRBValidTextType)

constexpr TJRBValidTextType ceftAll =
    TJRBValidTextType(ceftUpperCase | ceftLowerCase | ceftNumber | ceftSpace | ceftSymbol);

// The half-width symbols of the symbol table (its rows 2 to 33), in table order.
const QString &TableSymbols();
// The edit's initial valid symbols: TableSymbols with a second "-" between "." and "/".
const QString &DefaultValidSymbols();

inline bool IsDoubleByte(QChar c)
{
    return c.unicode() >= 0x81;
}

TJRBValidTextTypeMember CharClassOf(QChar c, const QString &validSymbols);
// Convert c to its partner of the other width; false (c unchanged) when it has none.
bool ToFullWidth(QChar &c);
bool ToHalfWidth(QChar &c);
// Upper-cases a letter when only upper case is valid, lower-cases it when only lower case is.
void ApplyLetterCase(QChar &c, TJRBValidTextType validTextType);

// The text without the characters the settings do not allow, converted by width and case.
// caret is the 1-based position of the character typed last; when that character is
// dropped, caret becomes the length of the accepted text before it.
QString FilterInputText(const QString &text, int &caret, TJRBUseBig5Type useBig5Type,
                        TJRBValidTextType validTextType, const QString &validSymbols);

// "【" + label + "】" + the reasons + "，請重新輸入！".
QString BuildInputErrorText(const QString &label, bool isEmpty, bool badFormat);

// The stored form of a layout mask: upper case, only blank, "!", "9", "C" and "E", and "C"
// only in pairs.
QString NormalizeCheckMask(const QString &mask);
// True when text does not fit the (normalised) mask.
bool CheckMaskMismatch(const QString &mask, const QString &text, const QString &validSymbols);
// True when every character is U+0020 or U+3000.
bool IsSpacesOnly(const QString &text);

// A currency amount (scaled by 10,000) read with the locale's separators; group separators
// are accepted in the whole part. Nothing when the text does not read.
std::optional<qint64> ReadCurrency(const QString &text, const QLocale &locale);
// The amount of text with group separators and decimals (none for percision 0 or less),
// rounded half away from zero; a text that does not read counts as 0.
QString FormatMoneyText(const QString &text, int percision, const QLocale &locale);
bool IsIntegerText(const QString &text);
bool IsFloatText(const QString &text, const QLocale &locale);
