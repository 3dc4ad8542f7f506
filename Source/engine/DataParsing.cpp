/*
 * Turns fixed-width text records into typed fields and back, for one record held in memory or for
 * a table of records kept in a stream. Field definitions give the layout; when they change outside
 * an update block, start positions are recomputed and the field objects are rebuilt. A typed read
 * takes the field's raw text, strips the fill, restores a hidden point and a sign, and then
 * converts; a typed write goes the opposite way. In character storage each field holds its own
 * text until the record is assembled, while in byte storage fields are slices of the shared record
 * bytes. Stream tables must be active before they move or edit, and Post carries the field values
 * into the record stream.
 */
#include "DataParsing.h"
#include "ScopeExit.h"

#include "DebugOutput.h"
#include "EngineModes.h"
#include "IniFile.h"
#include "Int128.h"
#include "Presenter.h"
#include "SafeFile.h"
#include "TextCompat.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

// Must come before pcre2.h, which picks its function and type names from it. 16 matches the UTF-16
// units of QString, so patterns and texts go to the library without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// ---------------------------------------------------------------------------------------------
// Small helpers

using plat::ScopeExit;

// The index of a name is the numeric value of its TFieldType, so the order here must follow the
// enumeration. The names are also what SaveDefineToFile writes, so renaming one makes
// FieldTypeByName read existing define files as ftString.
const char *const TypeNames[FieldTypeCount] = {
    "Unknown",    "String",   "Smallint", "Integer",    "Word",      "Boolean",     "Float",   "Currency",
    "BCD",        "Date",     "Time",     "DateTime",   "Bytes",     "VarBytes",    "AutoInc", "Blob",
    "Memo",       "Graphic",  "FmtMemo",  "ParadoxOle", "DBaseOle",  "TypedBinary", "Cursor",  "FixedChar",
    "WideString", "Largeint", "ADT",      "Array",      "Reference", "DataSet",
};

// The types SetFieldType accepts; a refused type leaves the definition unchanged and shows a
// message box.
bool IsAllowedType(TFieldType t)
{
    switch (t) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftWideString:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}
// Integer types pass through SetAsString as text, without the parsing and rounding that the
// decimal types get, and take part in the leading-zero and field-width checks there.
bool IsIntegerType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint;
}
// Both decimal types share the exact 4-decimal path in SetAsString; a ftFloat field is therefore
// also written with its value rounded to 4 decimals first.
bool IsDecimalType(TFieldType t)
{
    return t == ftFloat || t == ftCurrency;
}
bool IsNumericType(TFieldType t)
{
    return IsIntegerType(t) || IsDecimalType(t);
}

QString FieldMissing(const QString &name)
{
    return QStringLiteral("欄位[%1]不存在.").arg(name);
}

// ---------------------------------------------------------------------------------------------
// Exact decimal numbers

constexpr qint64 Pow10[] = {1LL,
                            10LL,
                            100LL,
                            1000LL,
                            10000LL,
                            100000LL,
                            1000000LL,
                            10000000LL,
                            100000000LL,
                            1000000000LL,
                            10000000000LL,
                            100000000000LL,
                            1000000000000LL,
                            10000000000000LL,
                            100000000000000LL,
                            1000000000000000LL,
                            10000000000000000LL,
                            100000000000000000LL,
                            1000000000000000000LL};
// Currency values are integers in units of 1/10000, so 12.5 is held as 125000. Pow10[Scale] is one
// whole unit.
constexpr int Scale = 4; // currency decimals

// NotNumber and OutOfRange are kept apart because callers treat them differently: SetAsString and
// AsCurrency take a text that is no number as zero, but raise on one that is too large.
enum class NumParse
{
    Ok,
    NotNumber,
    OutOfRange
};

// Tests the ten ASCII digits alone, since callers subtract '0' from the character to get its
// value; QChar::isDigit would also accept digits of other scripts.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A decimal number (blanks around it, a sign, digits with one optional point, an optional
// exponent) as an integer in units of 10^-decimals, rounded half away from zero.
NumParse ParseScaled(const QString &input, int decimals, qint64 &out)
{
    // Digits are gathered without the point, and exponent remembers where it was. "1.23456" with 4
    // decimals gives digits 123456 and exponent -5, so shift is -1, five digits are kept, and the
    // next digit 6 rounds 12345 up to 12346. On NotNumber, out is left untouched, so callers set
    // it to zero beforehand.
    const QString s = plat::trim(input);
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        negative = s[i++] == QLatin1Char('-');
    QString digits;
    int exponent = 0;
    bool anyDigit = false;
    while (i < n && IsAsciiDigit(s[i])) {
        digits += s[i++];
        anyDigit = true;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && IsAsciiDigit(s[i])) {
            digits += s[i++];
            --exponent;
            anyDigit = true;
        }
    }
    // Accepts "5." and ".5", but not a lone sign, a lone point or an empty text.
    if (!anyDigit)
        return NumParse::NotNumber;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            expNegative = s[i++] == QLatin1Char('-');
        if (i >= n || !IsAsciiDigit(s[i]))
            return NumParse::NotNumber;
        int e = 0;
        while (i < n && IsAsciiDigit(s[i])) {
            // The cap keeps a long exponent from overflowing int. A value of 100000 is already far
            // beyond what the 19-digit limit lets through.
            e = std::min(e * 10 + (s[i++].unicode() - '0'), 100000);
        }
        exponent += expNegative ? -e : e;
    }
    // Anything left over makes the text no number, so a grouped "1,234" is refused rather than
    // read as 1.
    if (i != n)
        return NumParse::NotNumber;

    // Leading zeros go first so that the 19-digit limits below count significant digits. A text of
    // zeros alone ends here as Ok with 0, and "-0" loses its sign.
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == QLatin1Char('0'))
        ++lead;
    digits = digits.mid(lead);
    out = 0;
    if (digits.isEmpty())
        return NumParse::Ok;

    const qint64 shift = qint64(exponent) + decimals; // value = digits * 10^shift
    Int128 value = 0;
    if (shift >= 0) {
        // At least one digit remains here, so passing this test means shift is at most 18, the
        // last index of Pow10, and the product stays below 10^19, which Int128 holds.
        if (digits.size() + shift > 19)
            return NumParse::OutOfRange;
        for (QChar c : digits)
            value = value * 10 + (c.unicode() - '0');
        value *= Pow10[shift];
    } else {
        // The number of digits left of the rounding position. With 0 kept, the first digit alone
        // decides: "0.00005" at 4 decimals becomes 1 unit. Below 0 the value is under a tenth of a
        // unit and rounds to 0.
        const qint64 keep = digits.size() + shift;
        if (keep < 0)
            return NumParse::Ok;
        if (keep > 19)
            return NumParse::OutOfRange;
        for (qsizetype k = 0; k < keep; ++k)
            value = value * 10 + (digits[k].unicode() - '0');
        if (digits[keep].unicode() >= '5')
            value += 1;
    }
    // The limit is put on the magnitude before the sign is applied, so the negation below cannot
    // overflow and the accepted range is the same on both sides of zero.
    if (value > std::numeric_limits<qint64>::max())
        return NumParse::OutOfRange;
    out = negative ? -qint64(value) : qint64(value);
    return NumParse::Ok;
}

// A 4-decimal value rounded half away from zero to `decimals` (0 to 4), in units of 10^-decimals.
qint64 RoundScaled(qint64 value, int decimals)
{
    if (decimals >= Scale)
        return value;
    // For 2 decimals the factor is 100: 12350 (1.2350) gives quotient 123 and remainder 50, and 50
    // * 2 reaches 100, so the result is 124. 12345 leaves 45 and stays 123.
    const qint64 factor = Pow10[Scale - decimals];
    qint64 quotient = value / factor;
    const qint64 remainder = value % factor;
    // The direction comes from value, not from quotient, because the quotient may be 0: -50 at 2
    // decimals has quotient 0 and must become -1.
    if ((remainder < 0 ? -remainder : remainder) * 2 >= factor)
        quotient += value < 0 ? -1 : 1;
    return quotient;
}

// An integer in units of 10^-decimals written with exactly that many decimals.
QString FormatUnits(qint64 units, int decimals)
{
    const bool negative = units < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose magnitude has no
    // signed form.
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    QString digits = QString::number(magnitude);
    if (decimals > 0) {
        // Pads so that a digit stands before the point: 5 units at 2 decimals become "005" and
        // then "0.05".
        if (digits.size() < decimals + 1)
            digits.prepend(QString(decimals + 1 - digits.size(), QLatin1Char('0')));
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
    }
    return (negative && magnitude != 0) ? QLatin1Char('-') + digits : digits;
}

QString FormatFixed(qint64 value, int decimals)
{
    // Values carry 4 decimals at most, so a larger count is met by appending zeros: 12345 at 6
    // decimals gives "1.234500".
    if (decimals <= Scale)
        return FormatUnits(RoundScaled(value, decimals), decimals);
    return FormatUnits(value, Scale) + QString(decimals - Scale, QLatin1Char('0'));
}

// Up to 4 decimals, no trailing zeros, no point for a whole number.
QString FormatGeneral(qint64 value)
{
    QString text = FormatUnits(value, Scale);
    // FormatUnits writes a point here because Scale is above 0, so the loop stops at it at the
    // latest and cannot eat zeros of the whole part: 100000 goes from "10.0000" to "10." and then
    // to "10".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

[[noreturn]] void RaiseRange(const QString &fieldName, const QString &text)
{
    throw EConvertError(QStringLiteral("欄位[%1]的數值%2超出範圍.").arg(fieldName, text));
}

// ---------------------------------------------------------------------------------------------
// Sign characters: the last digit of a negative number

const QString SignChars = QStringLiteral("!JKLMNOPQR");

// Drops the minus and replaces the last digit d by SignChars[d], which saves one character of
// field width: "-123" becomes "12L". A positive number keeps its plain digits.
QString EncodeSign(const QString &text)
{
    if (text.size() < 2 || !text.startsWith(QLatin1Char('-')) || !IsAsciiDigit(text.back()))
        return text; // "-" before something that is no digit: left alone rather than lost
    QString result = text.mid(1);
    result.back() = SignChars[result.back().unicode() - '0'];
    return result;
}

// The reverse of EncodeSign: "12L" gives "-123". A text that already has a minus, or whose last
// character is not a sign character, comes back unchanged, so plain and encoded numbers can both
// be read.
QString DecodeSign(const QString &text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('-')))
        return text;
    const qsizetype digit = SignChars.indexOf(text.back());
    if (digit < 0)
        return text;
    QString result = text;
    result.back() = QChar(char16_t(u'0' + digit));
    return QLatin1Char('-') + result;
}

// The hidden point goes before the last `decimals` characters; a leading "-" stays in front.
QString InsertHiddenPoint(const QString &text, int decimals)
{
    // "12345" with 2 decimals gives "123.45", and "-5" gives "-0.05" because the zeros are added
    // after the minus has been set aside.
    const bool negative = text.startsWith(QLatin1Char('-'));
    QString body = negative ? text.mid(1) : text;
    if (body.size() < decimals + 1)
        body.prepend(QString(decimals + 1 - body.size(), QLatin1Char('0')));
    body.insert(body.size() - decimals, QLatin1Char('.'));
    return negative ? QLatin1Char('-') + body : body;
}

// Fill is taken from the side where padding goes: the front of right-aligned text, the end of
// left-aligned text. A text of fill alone becomes empty, which AsString turns back into "0" for
// numeric fields.
QString RemoveFill(const QString &text, QChar fill, TParsingAlignment alignment)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    if (alignment == paRight) {
        while (start < end && text[start] == fill)
            ++start;
    } else {
        while (end > start && text[end - 1] == fill)
            --end;
    }
    return text.mid(start, end - start);
}

// ---------------------------------------------------------------------------------------------
// Dates

const QString DateTimeFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");
const QString DateFormat = QStringLiteral("yyyy/MM/dd");

// The value AsDateTime returns for text it cannot read, and the date given to a text that holds a
// time alone.
QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
}

// Accepts one- or two-digit months, days, hours, minutes and seconds, and blanks around the text.
// The full format is tried first, then shorter ones, then times without a date; no match returns
// nullopt, so the caller chooses between a default and an error.
std::optional<QDateTime> ParseDateTime(const QString &input)
{
    const QString s = plat::trim(input);
    for (const char *format : {"yyyy/M/d H:m:s", "yyyy/M/d H:m", "yyyy/M/d"}) {
        QDateTime value = QDateTime::fromString(s, QString::fromLatin1(format));
        if (value.isValid()) {
            // fromString yields local time. Setting the zone keeps the clock reading and changes
            // its meaning, so the digits of the text come back unaltered on a machine in another
            // zone.
            value.setTimeZone(QTimeZone::utc());
            return value;
        }
    }
    for (const char *format : {"H:m:s", "H:m"}) {
        const QTime time = QTime::fromString(s, QString::fromLatin1(format));
        if (time.isValid())
            return QDateTime(ZeroDateTime().date(), time, QTimeZone::utc());
    }
    return std::nullopt;
}

// Midnight is written as the date alone, so a value with time 00:00:00 fills 10 characters instead
// of 19. ParseDateTime reads both forms back to the same value.
QString FormatDateTime(const QDateTime &value)
{
    if (value.time() == QTime(0, 0))
        return value.toString(DateFormat);
    return value.toString(DateTimeFormat);
}

// ---------------------------------------------------------------------------------------------
// Define files

const QString DefineHead = QStringLiteral("FileParsingDefine");

// Doubling inner quotes lets Unquoted restore the value exactly: a single double quote is written
// as four, and removing the outer pair and halving the rest gives it back. The outer quotes also
// mark where a blank fill character begins and ends.
QString Quoted(const QString &value)
{
    QString inner = value;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The raw value (as the file holds it) unquoted: enclosing double quotes removed and inner
// doubled ones made single; otherwise the profile reading's own rule.
QString Unquoted(const plat::IniFile &ini, const QString &section, const QString &key, const QString &current)
{
    // A missing key returns the current value, so a define file need not name every setting. The
    // raw form is needed to see the enclosing quotes before the reading rules act on them.
    if (!ini.valueExists(section, key))
        return current;
    const QString raw = ini.readRawString(section, key);
    if (raw.size() >= 2 && raw.startsWith(QLatin1Char('"')) && raw.endsWith(QLatin1Char('"')))
        return raw.mid(1, raw.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    return ini.readString(section, key);
}

// Control characters (a line feed fill, say) would break the line, so they are written as
// "#" and their code.
QString FillCharText(QChar c)
{
    if (c.unicode() < 32 || c.unicode() == 127)
        return QLatin1Char('#') + QString::number(c.unicode());
    return QString(c);
}

// Reverses FillCharText: "#10" gives the line feed. A lone "#" is the character itself, since a
// code needs at least one digit after it, and text such as "#x" falls back to its first character.
// Empty text means a blank.
QChar FillCharFromText(const QString &text)
{
    if (text.isEmpty())
        return QLatin1Char(' ');
    if (text.size() > 1 && text.size() <= 6 && text.front() == QLatin1Char('#')) {
        bool ok = false;
        const uint code = text.mid(1).toUInt(&ok);
        if (ok && plat::isAllDigits(text.mid(1)) && code <= 0xFFFF)
            return QChar(char16_t(code));
    }
    return text.front();
}

void ShowTypeError()
{
    plat::MessageBoxRequest box;
    box.caption = QStringLiteral("系統異常例外");
    box.text = QStringLiteral(
        "您僅可於TParsingFieldDef中定義欄位型態為ftString, ftWideString, ftBoolean, ftCurrency, "
        "ftDate, ftTime, ftDateTime, ftFloat, ftWord, ftSmallint, ftInteger, ftLargeInt.");
    box.buttons = plat::Ok;
    box.icon = plat::MsgIcon::Error;
    plat::presenter().messageBox(box);
}

// Byte storage: the width of a text in the record (a character above U+00FF takes two bytes
// in the ANSI code page; in UTF-16 every character is one unit of the doubled record size).
int CharWidth(QChar c, bool wide)
{
    return (!wide && c.unicode() > 0xFF) ? 2 : 1;
}

} // namespace

// =============================================================================================
// Field types

QString FieldTypeName(TFieldType Type)
{
    const int i = int(Type);
    return (i >= 0 && i < FieldTypeCount) ? QString::fromLatin1(TypeNames[i]) : QString();
}

// Compares exactly, case included, and falls back to ftString for a name not in the table, so an
// unrecognised type in a define file does not stop the reading.
TFieldType FieldTypeByName(const QString &Name)
{
    for (int i = 0; i < FieldTypeCount; ++i) {
        if (Name == QLatin1String(TypeNames[i]))
            return TFieldType(i);
    }
    return ftString;
}

// =============================================================================================
// TParsingRegEx

TParsingRegEx::TParsingRegEx(const QString &Pattern) : FPattern(Pattern)
{
    // An empty pattern leaves FCode null, and Contains then accepts every text.
    if (Pattern.isEmpty())
        return;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // PCRE2_MATCH_INVALID_UTF lets a text with unpaired surrogates be searched instead of failing
    // with an encoding error.
    pcre2_code *code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.utf16()), PCRE2_SIZE(Pattern.size()),
                      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        const int length = pcre2_get_error_message(errorCode, message, 256);
        const QString text =
            length > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(message), length) : QString();
        throw Exception(
            QStringLiteral("規則運算式[%1]錯誤(位置%2): %3").arg(Pattern).arg(errorOffset).arg(text));
    }
    // Copies of the object share one compiled pattern, and the deleter frees it with the last
    // copy. Matching reads the compiled code without changing it, and Contains makes its own match
    // data per call.
    FCode = std::shared_ptr<void>(code, [](void *p) { pcre2_code_free(static_cast<pcre2_code *>(p)); });
}

bool TParsingRegEx::Contains(const QString &Text) const
{
    // Searches anywhere in the text; a pattern that must cover the whole text needs its own
    // anchors. With PCRE2_NOTEMPTY an empty match does not count, so "a*" is not found in "bbb",
    // and an empty text fails every pattern that is not empty.
    if (!FCode)
        return true;
    auto *code = static_cast<pcre2_code *>(FCode.get());
    pcre2_match_data *data = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!data)
        throw Exception(QStringLiteral("規則運算式[%1]: 記憶體不足").arg(FPattern));
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(Text.utf16()), PCRE2_SIZE(Text.size()), 0,
                               PCRE2_NOTEMPTY, data, nullptr);
    // Released before the result is examined, so that neither the returns nor the exception below
    // can leak it.
    pcre2_match_data_free(data);
    if (rc >= 0)
        return true;
    if (rc == PCRE2_ERROR_NOMATCH)
        return false;
    // Other negative codes, such as an exceeded match limit, are raised rather than reported as no
    // match, because the text was not fully judged.
    PCRE2_UCHAR message[256];
    const int length = pcre2_get_error_message(rc, message, 256);
    throw Exception(QStringLiteral("規則運算式[%1]比對失敗: %2")
                        .arg(FPattern, length > 0 ? QString::fromUtf16(
                                                        reinterpret_cast<const char16_t *>(message), length)
                                                  : QString()));
}

// =============================================================================================
// TParsingFieldDef

TParsingFieldDef::TParsingFieldDef(TParsingFieldDefs *Collection) : FCollection(Collection) {}

// Searches by identity on each call, as a definition does not store its position and Move or
// Delete may shift it. Returns -1 without a collection.
int TParsingFieldDef::Index() const
{
    if (!FCollection)
        return -1;
    const auto &items = FCollection->FItems;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].get() == this)
            return int(i);
    }
    return -1;
}

void TParsingFieldDef::SetIndex(int Value)
{
    // Move ignores an index of -1 and clamps the target, so an out-of-range Value puts the field
    // at the nearest end.
    if (FCollection)
        FCollection->Move(Index(), Value);
}

void TParsingFieldDef::SetFieldType(TFieldType Value)
{
    if (Value == FFieldType)
        return;
    if (!IsAllowedType(Value)) {
        ShowTypeError();
        return;
    }
    FFieldType = Value;
    const TCustomInfoParsing *table = FCollection ? FCollection->Owner() : nullptr;
    // While designing, a change of type also resets fill and alignment to that type's defaults:
    // zeros on the left for numbers, blanks on the right for the rest. During loading or at run
    // time the existing settings stay.
    if (table && table->Designing()) {
        const bool numeric = IsNumericType(Value);
        FFillChar = numeric ? QLatin1Char('0') : QLatin1Char(' ');
        FAlignment = numeric ? paRight : paLeft;
    }
}

void TParsingFieldDef::SetSize(quint32 Value)
{
    if (Value == FSize)
        return;
    // The total is tested with the new size before anything is stored, so a refused size leaves
    // the layout as it was. The limit covers the whole record, not this field.
    if (FCollection && FCollection->TotalSizeWith(this, Value) > 65535)
        throw Exception(
            QStringLiteral("欄位[%1]的長度%2使記錄長度超過65535個字元.").arg(FFieldName).arg(Value));
    FSize = Value;
    // Repositions the fields after this one and replaces the table's field objects, so a
    // TParsingField pointer obtained earlier must be looked up again.
    if (FCollection)
        FCollection->Changed();
}

void TParsingFieldDef::SetMatchPattern(const QString &Value)
{
    if (Value == FMatchPattern)
        return;
    FMatchRegEx = TParsingRegEx(Value); // raises before anything changes
    FMatchPattern = Value;
}

QString TParsingFieldDef::GetDisplayName() const
{
    return plat::trim(FDisplayLabel) + QLatin1Char('-') + FFieldName;
}

// Copies the settings but not the membership: this definition stays in its own collection and
// place. The compiled pattern is shared with the source, not compiled again.
void TParsingFieldDef::Assign(const TParsingFieldDef &Source)
{
    FAlignment = Source.FAlignment;
    FFieldType = Source.FFieldType;
    FFillChar = Source.FFillChar;
    FAutoFilterFillChar = Source.FAutoFilterFillChar;
    FFieldName = Source.FFieldName;
    FSize = Source.FSize;
    FDisplayLabel = Source.FDisplayLabel;
    FPercision = Source.FPercision;
    FSignBit = Source.FSignBit;
    FHideDot = Source.FHideDot;
    FMatchPattern = Source.FMatchPattern;
    FMatchRegEx = Source.FMatchRegEx;
    FOnReadPlainText = Source.FOnReadPlainText;
    FOnWritePlainText = Source.FOnWritePlainText;
    if (FCollection)
        FCollection->Changed();
}

// =============================================================================================
// TParsingFieldDefs

TParsingFieldDefs::TParsingFieldDefs(TCustomInfoParsing *AOwner) : FOwner(AOwner) {}

TParsingFieldDefs::~TParsingFieldDefs() = default;

TParsingFieldDef *TParsingFieldDefs::AddItem()
{
    auto def = std::make_unique<TParsingFieldDef>(this);
    const QString base = FOwner ? FOwner->RecordFormatName() : QStringLiteral("Untitled");
    // Count() is taken before the item is added, so the first field of format Rec is Rec_0.
    // SetRecordFormatName looks for this same prefix when the format is renamed.
    def->FFieldName = base + QLatin1Char('_') + QString::number(Count());
    TParsingFieldDef *added = def.get();
    FItems.push_back(std::move(def));
    Changed();
    return added;
}

TParsingFieldDef *TParsingFieldDefs::Add(TParsingAlignment AAlignment, TFieldType AFieldType, QChar AFillChar,
                                         bool AAutoFilterFillChar, const QString &AFieldName, quint32 ASize,
                                         const QString &ADisplayLabel)
{
    TParsingFieldDef *def = AddItem();
    def->SetAlignment(AAlignment);
    def->SetFieldType(AFieldType);
    def->SetFillChar(AFillChar);
    def->SetAutoFilterFillChar(AAutoFilterFillChar);
    def->SetFieldName(AFieldName);
    def->SetSize(ASize);
    def->SetDisplayLabel(ADisplayLabel);
    return def;
}

TParsingFieldDef *TParsingFieldDefs::GetItems(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("清單索引超出範圍 (%1)").arg(Index));
    return FItems[size_t(Index)].get();
}

// Destroys the definition, and Changed then replaces the fields that point at it. Inside
// BeginUpdate that replacement waits for EndUpdate, so the table's fields must not be used in
// between.
void TParsingFieldDefs::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("清單索引超出範圍 (%1)").arg(Index));
    FItems.erase(FItems.begin() + Index);
    Changed();
}

void TParsingFieldDefs::Clear()
{
    FItems.clear();
    Changed();
}

void TParsingFieldDefs::EndUpdate()
{
    // Updates may nest; the outermost EndUpdate does the one recalculation. A call without an open
    // update does nothing, so the counter cannot go below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

void TParsingFieldDefs::Assign(const TParsingFieldDefs &Source)
{
    // Clearing the list would destroy the source itself if both were the same object.
    if (&Source == this)
        return;
    BeginUpdate();
    // Runs when copying throws too, so the counter is released and the fields are rebuilt for the
    // definitions copied so far.
    ScopeExit end([this] { EndUpdate(); });
    FItems.clear();
    for (const auto &item : Source.FItems) {
        auto copy = std::make_unique<TParsingFieldDef>(this);
        copy->Assign(*item);
        FItems.push_back(std::move(copy));
    }
}

void TParsingFieldDefs::Move(int From, int To)
{
    if (From < 0 || From >= Count())
        return;
    // To is the position the item has after the move, since it is taken out before it is put back:
    // moving index 0 to 2 in A, B, C gives B, C, A.
    To = std::clamp(To, 0, Count() - 1);
    if (From == To)
        return;
    auto item = std::move(FItems[size_t(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(item));
    Changed();
}

// The record size as it would be if Item had Size; SetSize uses it to test a change before making
// it. The 64-bit sum cannot wrap for the sizes it adds, so an oversized value is still seen as too
// large.
quint64 TParsingFieldDefs::TotalSizeWith(const TParsingFieldDef *Item, quint32 Size) const
{
    quint64 total = 0;
    for (const auto &def : FItems)
        total += def.get() == Item ? Size : def->FSize;
    return total;
}

void TParsingFieldDefs::Changed()
{
    if (FUpdateCount == 0)
        Update(nullptr);
}

void TParsingFieldDefs::Update(TParsingFieldDef *)
{
    // Start positions are the running sum of sizes: sizes 3, 5 and 2 give positions 0, 3 and 8 and
    // a record of 10. Zero-size fields share the position of the field after them.
    quint32 position = 0;
    for (const auto &def : FItems) {
        def->FStartPos = position;
        position += def->FSize; // the sizes never add up to more than 65,535 (SetSize)
    }
    if (FOwner) {
        // Both steps belong together: the new size is in place before the field objects are
        // replaced, and texts held in the old objects are not carried over.
        FOwner->FRecordSize = position;
        FOwner->RebuildFields();
    }
}

QString TParsingFieldDefs::GetAttr(int Index) const
{
    static const char *const captions[] = {"欄位名稱", "大小", "位置", "欄位型態", "對齊",
                                           "填充",     "標籤", "小數", "負號文字", "隱藏小數點"};
    if (Index < 0 || Index >= GetAttrCount())
        return {};
    return QString::fromUtf8(captions[Index]);
}

QString TParsingFieldDefs::GetItemAttr(int Index, int ItemIndex) const
{
    if (ItemIndex < 0 || ItemIndex >= Count())
        return {};
    const TParsingFieldDef &def = *FItems[size_t(ItemIndex)];
    const auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    // The case numbers follow the captions in GetAttr; a column added or moved there must be
    // changed here too.
    switch (Index) {
    case 0:
        return def.FieldName();
    case 1:
        return QString::number(def.Size());
    case 2:
        // A field without width has no last position; the subtraction below would wrap for one at
        // position 0. Otherwise start 3 and size 5 show as "3-7".
        if (def.Size() == 0)
            return QStringLiteral("---");
        return QStringLiteral("%1-%2").arg(def.StartPos()).arg(def.StartPos() + def.Size() - 1);
    case 3:
        return FieldTypeName(def.FieldType());
    case 4:
        return def.Alignment() == paRight ? QStringLiteral("Right") : QStringLiteral("Left");
    case 5: {
        const QChar c = def.FillChar();
        // Fill characters outside the visible ASCII range are shown by code, so a blank appears as
        // "#32" instead of an empty cell.
        if (c >= QLatin1Char('!') && c <= QLatin1Char('~'))
            return QString(c);
        return QLatin1Char('#') + QString::number(c.unicode());
    }
    case 6:
        return def.DisplayLabel();
    case 7:
        return def.Percision() < 0 ? QStringLiteral("不限") : QString::number(def.Percision());
    case 8:
        return flag(def.SignBit());
    case 9:
        return flag(def.HideDot());
    default:
        return {};
    }
}

// =============================================================================================
// TParsingField

TParsingField::TParsingField(TCustomInfoParsing *AOwner, TParsingFieldDef *AFieldDef)
    : FOwner(AOwner), FFieldDef(AFieldDef)
{}

QString TParsingField::StoredPlainText() const
{
    // Where the text lives depends on the storage: the field's own copy in character storage, a
    // slice of the table's text for pure text files, a slice of the record bytes otherwise.
    if (FOwner->CharStorage())
        return FText;
    if (FOwner->pureTxtFile())
        return FOwner->PlainText().mid(FFieldDef->StartPos(), FFieldDef->Size());
    const bool wide = FOwner->WideCharFormat();
    const QByteArray &data = FOwner->RecordData();
    const qsizetype unit = wide ? 2 : 1;
    const qsizetype from = qsizetype(FFieldDef->StartPos()) * unit;
    if (from >= data.size())
        return {};
    // The bytes are cut before decoding because start and size count bytes in the ANSI form.
    // Decoding the whole record first would shift later fields by one place for each two-byte
    // character before them.
    const QByteArray bytes = data.mid(from, qsizetype(FFieldDef->Size()) * unit);
    QString text =
        wide ? QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2)
             : plat::fromAnsi(bytes);
    // SetRecordText fills a short record with NUL bytes, so text from the first NUL on is not part
    // of the value.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

QString TParsingField::PlainText() const
{
    QString text = StoredPlainText();
    if (const auto &handler = FFieldDef->OnReadPlainText())
        handler(const_cast<TParsingField *>(this), text);
    return text;
}

void TParsingField::SetPlainText(const QString &Value)
{
    // In character storage the record is left alone here; the new text reaches it when
    // PreparePlainText gathers the fields.
    if (FOwner->CharStorage()) {
        FText = Value;
        return;
    }
    // In byte storage the whole record is assembled again: the other fields give their current
    // form, this one the new value, each at its defined width, so neighbours keep their places.
    QString record;
    const TParsingFields *fields = FOwner->Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        const TParsingField *field = fields->GetFields(i);
        if (field != this) {
            record += field->RecordForm();
        } else if (FOwner->pureTxtFile()) {
            record += FFieldDef->Alignment() == paRight ? plat::trimRight(Value) : plat::trimLeft(Value);
        } else {
            record += RecordFormOf(Value);
        }
    }
    // The write handler receives the assembled record, whereas the read handler in PlainText
    // receives this field's text alone.
    if (const auto &handler = FFieldDef->OnWritePlainText())
        handler(this, record);
    FOwner->SetPlainText(record);
}

QString TParsingField::RecordForm() const
{
    return RecordFormOf(PlainText());
}

QString TParsingField::RecordFormOf(const QString &Plain) const
{
    const qsizetype size = FFieldDef->Size();
    const QChar fill = FFieldDef->FillChar();
    // A one-character field filled with CR or LF is a line end: it yields that character whatever
    // value it holds, so clearing or assigning other text cannot break the line structure.
    if (size == 1 && (fill == QLatin1Char('\r') || fill == QLatin1Char('\n')))
        return QString(fill);
    if (FOwner->pureTxtFile())
        return Plain;
    const bool right = FFieldDef->Alignment() == paRight;
    if (FOwner->CharStorage()) {
        // Right-aligned text is trimmed and padded in front with the fill character; left-aligned
        // text keeps its blanks and is padded with blanks, not with the fill character. Either
        // one, if too long, keeps its first characters.
        if (right) {
            const QString text = plat::trim(Plain);
            return text.size() >= size ? text.left(size) : QString(size - text.size(), fill) + text;
        }
        return Plain.size() >= size ? Plain.left(size)
                                    : Plain + QString(size - Plain.size(), QLatin1Char(' '));
    }
    // Byte storage: widths in bytes; a text too wide is cut at a character so the fields
    // after it keep their places.
    const bool wide = FOwner->WideCharFormat();
    const QString trimmed = plat::trim(Plain);
    QString text;
    qsizetype width = 0;
    for (QChar c : trimmed) {
        const int w = CharWidth(c, wide);
        // Stops before a character that would be split: three two-byte characters in a field of 5
        // keep two of them, 4 bytes, and the last byte is padded.
        if (width + w > size)
            break;
        text += c;
        width += w;
    }
    QString padding;
    const int fillWidth = CharWidth(fill, wide);
    while (width + fillWidth <= size) {
        padding += fill;
        width += fillWidth;
    }
    // A two-byte fill character can leave one byte over; a blank takes it so that the field has
    // its exact width.
    if (width < size)
        padding += QString(size - width, QLatin1Char(' '));
    return right ? padding + text : text + padding;
}

QString TParsingField::AsString() const
{
    QString text = PlainText();
    const TParsingFieldDef &def = *FFieldDef;
    // Without the automatic filter the raw text is returned as it is, so neither the hidden point
    // nor the sign character is interpreted.
    if (!def.AutoFilterFillChar())
        return text;
    text = RemoveFill(text, def.FillChar(), def.Alignment());
    const TFieldType type = def.FieldType();
    if (!text.isEmpty()) {
        // The point goes in before the sign is decoded. Both count from the end and the sign
        // character replaces the last digit, so with 2 decimals "123N" becomes "12.3N" and then
        // "-12.35".
        if (IsDecimalType(type) && def.HideDot() && def.Percision() > 0)
            text = InsertHiddenPoint(text, def.Percision());
        if ((IsDecimalType(type) || IsIntegerType(type)) && def.SignBit())
            text = DecodeSign(text);
    }
    // Stripping zeros from "0000" leaves nothing, so the number 0 is put back. If the record
    // itself is empty, the field stays empty, which lets IsNull tell an unfilled record from a
    // zero.
    if (text.isEmpty() && IsNumericType(type) && !FOwner->PlainText().isEmpty())
        text = QStringLiteral("0");
    return text;
}

void TParsingField::SetAsString(const QString &Value)
{
    const TParsingFieldDef &def = *FFieldDef;
    const TFieldType type = def.FieldType();
    QString text = Value;
    // "-12.345" with 2 decimals, a sign character and a hidden point goes through -123450 units to
    // "-12.35", then "12.3N", and is stored as "123N"; AsString reverses the steps in the opposite
    // order. Text that is no number leaves value at 0 and is stored as zero.
    if (IsDecimalType(type)) {
        qint64 value = 0;
        if (ParseScaled(Value, Scale, value) == NumParse::OutOfRange)
            RaiseRange(def.FieldName(), Value);
        const int decimals = def.Percision();
        // A negative Percision means no fixed count: up to 4 decimals are written, without
        // trailing zeros.
        text = decimals < 0 ? FormatGeneral(value) : FormatFixed(value, decimals);
        if (def.SignBit())
            text = EncodeSign(text);
        // With decimals above 0 FormatFixed has written a point, so indexOf finds it; the sign
        // character does not change its place.
        if (decimals > 0 && def.HideDot())
            text.remove(text.indexOf(QLatin1Char('.')), 1);
    } else if (IsIntegerType(type) && def.SignBit()) {
        text = EncodeSign(text);
    }
    const qsizetype size = def.Size();
    if (IsNumericType(type) && text.size() > size) {
        // Cutting a number keeps its leading digits and gives another number: only leading
        // zeros may go.
        if (size == 0) {
            text.clear();
        } else {
            // The minus is skipped and at least one digit is kept: "-0012" in a field of 3 loses
            // two zeros and becomes "-12". "1234" in the same field raises the error.
            const qsizetype digit = text.startsWith(QLatin1Char('-')) ? 1 : 0;
            while (text.size() > size && digit + 1 < text.size() && text[digit] == QLatin1Char('0'))
                text.remove(digit, 1);
            if (text.size() > size)
                throw EConvertError(
                    QStringLiteral("欄位[%1]的值%2超過欄位長度%3.").arg(def.FieldName(), Value).arg(size));
        }
    }
    if (FOwner->CharStorage())
        FText = text.left(size);
    else
        SetPlainText(text);
}

// Takes whole numbers alone: text with another character after the sign, such as "12.5", gives 0
// and not 12. Digits too large for 64 bits raise an error instead of giving 0.
qint64 TParsingField::AsInteger() const
{
    const QString text = plat::trim(AsString());
    qsizetype i = (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) ? 1 : 0;
    if (i >= text.size())
        return 0;
    for (qsizetype k = i; k < text.size(); ++k) {
        if (!IsAsciiDigit(text[k]))
            return 0;
    }
    qint64 value = 0;
    if (ParseScaled(text, 0, value) == NumParse::OutOfRange)
        RaiseRange(FFieldDef->FieldName(), text);
    return value;
}

void TParsingField::SetAsInteger(qint64 Value)
{
    SetAsString(QString::number(Value));
}

double TParsingField::AsFloat() const
{
    QString text = AsString();
    const qsizetype last = text.lastIndexOf(QLatin1Char('.'));
    // With several points the last one is the decimal point and the earlier ones are dropped as
    // group marks: "1.234.56" reads as 1234.56.
    if (last > 0) {
        const QString head = text.left(last);
        if (head.contains(QLatin1Char('.')))
            text = QString(head).remove(QLatin1Char('.')) + text.mid(last);
    }
    bool ok = false;
    const double value = plat::trim(text).toDouble(&ok);
    // Unreadable text, infinity and NaN all read as 0.
    return (ok && std::isfinite(value)) ? value : 0.0;
}

void TParsingField::SetAsFloat(double Value)
{
    if (!std::isfinite(Value))
        throw EConvertError(QStringLiteral("欄位[%1]的數值無效.").arg(FFieldDef->FieldName()));
    // The shortest text that reads back to the same double, so 0.1 is passed on as "0.1" without
    // binary noise. It may use an exponent, which ParseScaled understands for the decimal types.
    SetAsString(QString::number(Value, 'g', QLocale::FloatingPointShortest));
}

// Returns units of 1/10000, rounded half away from zero from the field's text. Unlike AsInteger,
// it accepts a point and an exponent.
qint64 TParsingField::AsCurrency() const
{
    const QString text = AsString();
    qint64 value = 0;
    switch (ParseScaled(text, Scale, value)) {
    case NumParse::Ok:
        return value;
    case NumParse::NotNumber:
        return 0;
    case NumParse::OutOfRange:
        break;
    }
    RaiseRange(FFieldDef->FieldName(), text);
}

void TParsingField::SetAsCurrency(qint64 Value)
{
    // Goes through decimal text, so the field's own Percision, sign and point settings are applied
    // by SetAsString in one place.
    SetAsString(FormatGeneral(Value));
}

QDateTime TParsingField::AsDateTime() const
{
    return ParseDateTime(AsString()).value_or(ZeroDateTime());
}

void TParsingField::SetAsDateTime(const QDateTime &Value)
{
    SetAsString(FormatDateTime(Value));
}

bool TParsingField::AsBoolean() const
{
    // True is "Y" or "y", any text beginning with T or t, or one of the two Chinese words; other
    // text, the empty one included, is false. SetAsBoolean writes the Y or N form.
    const QString text = AsString();
    if (text.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.startsWith(QLatin1Char('T')) || text.startsWith(QLatin1Char('t')))
        return true;
    return text == QStringLiteral("是") || text == QStringLiteral("對");
}

void TParsingField::SetAsBoolean(bool Value)
{
    SetAsString(Value ? QStringLiteral("Y") : QStringLiteral("N"));
}

// The alternative held by the result follows the field type, not the content: currency comes as
// TCurrencyValue so that it is not mistaken for a plain qint64, and the types not named below come
// as text.
TParsingValue TParsingField::Value() const
{
    const TFieldType type = FFieldDef->FieldType();
    if (IsIntegerType(type))
        return AsInteger();
    switch (type) {
    case ftBoolean:
        return AsBoolean();
    case ftFloat:
        return AsFloat();
    case ftCurrency:
        return TCurrencyValue{AsCurrency()};
    case ftDate:
    case ftTime:
    case ftDateTime:
        return AsDateTime();
    default:
        return AsString();
    }
}

namespace {
[[noreturn]] void RaiseConvert(const TParsingFieldDef &def)
{
    throw EConvertError(QStringLiteral("無法將值轉換為欄位[%1]的型態%2.")
                            .arg(def.FieldName(), FieldTypeName(def.FieldType())));
}

// The text form used for text fields and for exact conversion in VariantCurrency. The visitor
// needs an overload for each alternative of TParsingValue, so a new alternative fails to compile
// here until it is handled.
QString VariantText(const TParsingValue &value)
{
    struct Visitor
    {
        QString operator()(const QString &v) const { return v; }
        QString operator()(qint64 v) const { return QString::number(v); }
        QString operator()(bool v) const { return v ? QStringLiteral("True") : QStringLiteral("False"); }
        QString operator()(double v) const { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
        QString operator()(const TCurrencyValue &v) const { return FormatGeneral(v.Scaled); }
        QString operator()(const QDateTime &v) const { return FormatDateTime(v); }
    };
    return std::visit(Visitor{}, value);
}

// Half away from zero, exactly for currencies.
std::optional<qint64> VariantInteger(const TParsingValue &value)
{
    if (const auto *v = std::get_if<qint64>(&value))
        return *v;
    if (const auto *v = std::get_if<bool>(&value))
        return *v ? 1 : 0;
    if (const auto *v = std::get_if<TCurrencyValue>(&value))
        return RoundScaled(v->Scaled, 0);
    if (const auto *v = std::get_if<double>(&value)) {
        const double r = std::round(*v);
        // The bound lies just below 2^63, about 9.22e18, so the cast that follows is defined. NaN
        // and infinity are caught by the first test.
        if (!std::isfinite(r) || std::fabs(r) >= 9.2e18)
            return std::nullopt;
        return qint64(r);
    }
    if (const auto *v = std::get_if<QString>(&value)) {
        qint64 result = 0;
        // A text must be a whole number as written. ParseScaled alone would round "12.5" to 13, so
        // a point or an exponent is refused here.
        if (ParseScaled(*v, 0, result) == NumParse::Ok && !v->contains(QLatin1Char('.')) &&
            !v->contains(QLatin1Char('e')) && !v->contains(QLatin1Char('E')))
            return result;
    }
    return std::nullopt;
}

// Gives units of 1/10000 or nullopt for dates, text that is no number, and values out of range.
// The integer 3 becomes 30000; the multiplication is checked because integers beyond about 922
// trillion do not fit.
std::optional<qint64> VariantCurrency(const TParsingValue &value)
{
    if (const auto *v = std::get_if<TCurrencyValue>(&value))
        return v->Scaled;
    if (const auto *v = std::get_if<qint64>(&value)) {
        qint64 result = 0;
        if (__builtin_mul_overflow(*v, Pow10[Scale], &result))
            return std::nullopt;
        return result;
    }
    if (const auto *v = std::get_if<bool>(&value))
        return *v ? Pow10[Scale] : 0;
    if (std::holds_alternative<QDateTime>(value))
        return std::nullopt;
    // Texts and floating-point numbers go through their decimal form.
    qint64 result = 0;
    // Rounding works on the decimal digits instead of the binary value: the double 1.00005 becomes
    // the text "1.00005" and then 10001 units, whatever its binary error.
    if (ParseScaled(VariantText(value), Scale, result) != NumParse::Ok)
        return std::nullopt;
    return result;
}
} // namespace

// Converts by the field's type first and writes through the typed setters, so their range and
// width checks apply too. A value that cannot be converted raises before the field is touched.
void TParsingField::SetValue(const TParsingValue &Value)
{
    const TParsingFieldDef &def = *FFieldDef;
    const TFieldType type = def.FieldType();
    if (IsIntegerType(type)) {
        const auto v = VariantInteger(Value);
        if (!v)
            RaiseConvert(def);
        SetAsInteger(*v);
        return;
    }
    switch (type) {
    case ftBoolean:
        if (const auto *b = std::get_if<bool>(&Value)) {
            SetAsBoolean(*b);
        } else if (const auto *s = std::get_if<QString>(&Value)) {
            // The words true and false are tried first, then a whole number, where nonzero means
            // true. Other text is an error.
            if (s->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                SetAsBoolean(true);
            else if (s->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                SetAsBoolean(false);
            else if (const auto n = VariantInteger(Value))
                SetAsBoolean(*n != 0);
            else
                RaiseConvert(def);
        } else if (std::holds_alternative<QDateTime>(Value)) {
            RaiseConvert(def);
        } else {
            // Numbers are compared in units of 1/10000, so a fraction such as 0.5 counts as true,
            // while a double that rounds to 0 at 4 decimals counts as false.
            const auto n = VariantCurrency(Value);
            if (!n)
                RaiseConvert(def);
            SetAsBoolean(*n != 0);
        }
        return;
    case ftFloat:
    case ftCurrency: {
        if (std::holds_alternative<QDateTime>(Value))
            RaiseConvert(def);
        const auto v = VariantCurrency(Value);
        if (!v)
            RaiseConvert(def);
        SetAsCurrency(*v);
        return;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
        if (const auto *d = std::get_if<QDateTime>(&Value)) {
            // Dates are taken from a date value or a text that ParseDateTime reads; numbers and
            // booleans are refused rather than interpreted as a day count.
            SetAsDateTime(*d);
        } else if (const auto *s = std::get_if<QString>(&Value)) {
            const auto parsed = ParseDateTime(*s);
            if (!parsed)
                RaiseConvert(def);
            SetAsDateTime(*parsed);
        } else {
            RaiseConvert(def);
        }
        return;
    default:
        SetAsString(VariantText(Value));
        return;
    }
}

bool TParsingField::IsNull() const
{
    // A filtered numeric field reads "0" once the record has text, so it does not count as null
    // then, even when it holds nothing but fill.
    return FFieldDef->Size() == 0 || AsString().isEmpty();
}

// Writes the fill character over the whole width instead of emptying the field, so a zero-filled
// number then reads as 0.
void TParsingField::Clear()
{
    const QString filled(qsizetype(FFieldDef->Size()), FFieldDef->FillChar());
    if (FOwner->CharStorage())
        FText = filled;
    else
        SetPlainText(filled);
}

bool TParsingField::IsRegExMatch(const QString &Value) const
{
    const TParsingRegEx &regex = FFieldDef->MatchRegEx();
    if (regex.IsEmpty())
        return true;
    // An empty argument means testing the field's current text. An empty field therefore fails a
    // pattern that is not empty, because Contains does not count empty matches.
    return regex.Contains(Value.isEmpty() ? AsString() : Value);
}

// =============================================================================================
// TParsingFields

TParsingFields::TParsingFields(TCustomInfoParsing *AOwner) : FOwner(AOwner)
{
    // Fields are created in the order of the definitions, so the same index serves both lists.
    // They keep plain pointers to the definitions and do not own them.
    const TParsingFieldDefs *defs = AOwner->FieldDefs();
    FList.reserve(size_t(defs->Count()));
    for (int i = 0; i < defs->Count(); ++i)
        FList.push_back(std::make_unique<TParsingField>(AOwner, defs->GetItems(i)));
}

void TParsingFields::Clear()
{
    for (const auto &field : FList)
        field->Clear();
}

void TParsingFields::PreparePlainText()
{
    // The record is built aside and stored at the end, because in byte storage RecordForm still
    // reads from the old record while the loop runs.
    QString record;
    record.reserve(qsizetype(FOwner->RecordSize()));
    for (const auto &field : FList)
        record += field->RecordForm();
    FOwner->SetPlainText(record);
}

// The lookup ignores case and returns the first match, or null; RequireField raises instead. The
// result is valid until the definitions change and the fields are rebuilt.
TParsingField *TParsingFields::FindField(const QString &FieldName) const
{
    const QString upper = FieldName.toUpper();
    for (const auto &field : FList) {
        const QString &name = field->FieldDef()->FieldName();
        if (name == FieldName || name.toUpper() == upper)
            return field.get();
    }
    return nullptr;
}

TParsingField *TParsingFields::FieldByNumber(int FieldNo) const
{
    if (FieldNo < 0 || FieldNo >= Count())
        return nullptr;
    return FList[size_t(FieldNo)].get();
}

void TParsingFields::GetFieldNames(QStringList &List) const
{
    List.clear();
    for (const auto &field : FList)
        List.append(field->FieldDef()->FieldName());
}

TParsingField *TParsingFields::RequireField(const QString &FieldName) const
{
    TParsingField *field = FindField(FieldName);
    if (!field)
        throw Exception(FieldMissing(FieldName));
    return field;
}

TParsingValue TParsingFields::GetValue(const QString &FieldName) const
{
    return RequireField(FieldName)->Value();
}

void TParsingFields::SetValue(const QString &FieldName, const TParsingValue &Value)
{
    RequireField(FieldName)->SetValue(Value);
}

QString TParsingFields::GetText(const QString &FieldName) const
{
    return RequireField(FieldName)->AsString();
}

void TParsingFields::SetText(const QString &FieldName, const QString &Value)
{
    RequireField(FieldName)->SetAsString(Value);
}

// =============================================================================================
// TCustomInfoParsing

TCustomInfoParsing::TCustomInfoParsing(TComponent *AOwner)
    : TComponent(AOwner), FCharStorage(ParsingMode != 0),
      FFieldDefs(std::make_unique<TParsingFieldDefs>(this)),
      FParsingFields(std::make_unique<TParsingFields>(this)), FWideCharFormat(FCharStorage)
{}

TCustomInfoParsing::~TCustomInfoParsing()
{
    // Fields point at definitions, so they are released first.
    FParsingFields.reset();
    FFieldDefs.reset();
}

void TCustomInfoParsing::RebuildFields()
{
    FParsingFields = std::make_unique<TParsingFields>(this);
}

bool TCustomInfoParsing::Designing() const
{
    const unsigned state = ComponentState();
    // Loading is excluded so that SetFieldType does not put default fill and alignment over the
    // values being read.
    return (state & TComponent::csDesigning) && !(state & TComponent::csLoading);
}

TParsingField *TCustomInfoParsing::RequireField(const QString &FieldName) const
{
    TParsingField *field = FindField(FieldName);
    if (!field)
        throw Exception(FieldMissing(FieldName));
    return field;
}

void TCustomInfoParsing::SetRecordFormatName(const QString &Value)
{
    if (Value == FRecordFormatName)
        return;
    // Fields whose names begin with the old format name and an underscore get the new name and
    // their position: with Rec renamed to Inv, the third field Rec_2 becomes Inv_2. Other names
    // are kept.
    const QString oldPrefix = FRecordFormatName + QLatin1Char('_');
    for (int i = 0; i < FFieldDefs->Count(); ++i) {
        TParsingFieldDef *def = FFieldDefs->GetItems(i);
        if (def->FieldName().startsWith(oldPrefix))
            def->SetFieldName(Value + QLatin1Char('_') + QString::number(i));
    }
    FRecordFormatName = Value;
}

void TCustomInfoParsing::SetTextLineMode(bool Value)
{
    FTextLineMode = Value;
}

void TCustomInfoParsing::SetWideCharFormat(bool Value)
{
    FWideCharFormat = Value;
}

// The base table holds a single record, which is both first and last, and is active from
// construction.
bool TCustomInfoParsing::Bof() const
{
    return true;
}
bool TCustomInfoParsing::Eof() const
{
    return true;
}
bool TCustomInfoParsing::Active() const
{
    return true;
}
void TCustomInfoParsing::SetActive(bool) {}

// Counted in characters in character storage and in bytes otherwise, where UTF-16 needs two per
// character. SetRecordText relies on this difference when it cuts or pads.
quint32 TCustomInfoParsing::RecordSize() const
{
    if (FCharStorage)
        return FRecordSize;
    return FWideCharFormat ? FRecordSize * 2 : FRecordSize;
}

QString TCustomInfoParsing::PlainText() const
{
    // Character storage keeps the record as UTF-8, so its byte count says nothing about its length
    // in characters; it must be decoded before positions are applied.
    QString text;
    if (FCharStorage)
        text = plat::decodeUtf8(FRecordData);
    else if (FWideCharFormat)
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(FRecordData.constData()),
                                  FRecordData.size() / 2);
    else
        text = plat::fromAnsi(FRecordData);
    // In line mode the text ends with the first of these characters, which is itself kept: "AB",
    // CR, LF and more text gives "AB" and the CR.
    if (FTextLineMode) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c == 0 || c == u'\n' || c == u'\r' || c == 26) {
                text.truncate(i + 1);
                break;
            }
        }
    }
    if (FOnReadPlainText)
        FOnReadPlainText(const_cast<TCustomInfoParsing *>(this), text);
    return text;
}

void TCustomInfoParsing::SetPlainText(const QString &Value)
{
    QString text = Value;
    if (FOnWritePlainText)
        FOnWritePlainText(this, text);
    // SetRecordText stores without calling the write handler; LoadCurrentRecord uses it directly
    // so that reading a record does not pass through the handler for writing.
    SetRecordText(text);
}

void TCustomInfoParsing::SetRecordText(const QString &Text)
{
    const qsizetype size = RecordSize();
    if (FCharStorage) {
        // Length is set in characters before encoding, so the cut cannot fall inside a UTF-8
        // sequence.
        const QString record =
            Text.size() >= size ? Text.left(size) : Text + QString(size - Text.size(), QLatin1Char(' '));
        FRecordData = record.toUtf8();
        return;
    }
    QByteArray bytes = FWideCharFormat
                           ? QByteArray(reinterpret_cast<const char *>(Text.utf16()), Text.size() * 2)
                           : plat::toAnsi(Text);
    // Cuts or extends to the exact byte size. The NUL padding is what StoredPlainText later takes
    // as the end of the text.
    bytes.resize(size, '\0');
    FRecordData = bytes;
}

void TCustomInfoParsing::StateChange()
{
    if (!FRegControl)
        return;
    // An exception from the registered callback is swallowed here and in DataChange, so a failing
    // listener cannot interrupt an open, post or close half way.
    try {
        FRegControl(PARSING_STATECHANGE, this);
    } catch (...) {
    }
}

void TCustomInfoParsing::DataChange()
{
    if (!FRegControl)
        return;
    try {
        FRegControl(PARSING_DATACHANGE, this);
    } catch (...) {
    }
}

void TCustomInfoParsing::Open()
{
    PreparePlainText();
    StateChange();
    DataChange();
    FOpened = true;
}

void TCustomInfoParsing::Close()
{
    FOpened = false;
    PreparePlainText();
    StateChange();
    DataChange();
}

namespace {
// The record is assembled before the callbacks run, so that a listener reading it sees the current
// field values.
void RebuildAndNotify(TCustomInfoParsing &table, bool stateChange)
{
    table.PreparePlainText();
    if (stateChange)
        table.StateChange();
    table.DataChange();
}
} // namespace

void TCustomInfoParsing::Append()
{
    RebuildAndNotify(*this, true);
}
void TCustomInfoParsing::Delete()
{
    RebuildAndNotify(*this, true);
}
void TCustomInfoParsing::Edit()
{
    RebuildAndNotify(*this, true);
}
void TCustomInfoParsing::Post()
{
    RebuildAndNotify(*this, true);
}
void TCustomInfoParsing::First()
{
    RebuildAndNotify(*this, false);
}
void TCustomInfoParsing::Last()
{
    RebuildAndNotify(*this, false);
}
void TCustomInfoParsing::Next()
{
    RebuildAndNotify(*this, false);
}
void TCustomInfoParsing::Prior()
{
    RebuildAndNotify(*this, false);
}

void TCustomInfoParsing::Cancel()
{
    StateChange();
    DataChange();
}

bool TCustomInfoParsing::IsNull() const
{
    for (int i = 0; i < FParsingFields->Count(); ++i) {
        if (!FParsingFields->GetFields(i)->IsNull())
            return false;
    }
    return true;
}

void TCustomInfoParsing::Clear()
{
    FParsingFields->Clear();
}
void TCustomInfoParsing::PreparePlainText()
{
    FParsingFields->PreparePlainText();
}
qint64 TCustomInfoParsing::Sum(const QString &)
{
    return 0;
}
qint64 TCustomInfoParsing::SumCurrency(const QString &)
{
    return 0;
}
void TCustomInfoParsing::Sort() {}

void TCustomInfoParsing::SaveDefineToFile(const QString &FileName) const
{
    plat::IniFile ini(FileName);
    ini.writeString(DefineHead, QStringLiteral("Name"), Name());
    ini.writeString(DefineHead, QStringLiteral("RecordFormatName"), FRecordFormatName);
    // Sections are numbered from 0 without gaps, as LoadDefineFromFile stops at the first number
    // it does not find.
    for (int i = 0; i < FFieldDefs->Count(); ++i) {
        const TParsingFieldDef &def = *FFieldDefs->GetItems(i);
        const QString section = QStringLiteral("FieldDef") + QString::number(i);
        ini.writeString(section, QStringLiteral("Alignment"),
                        def.Alignment() == paRight ? QStringLiteral("Right") : QStringLiteral("Left"));
        ini.writeString(section, QStringLiteral("FieldType"), FieldTypeName(def.FieldType()));
        // Fill character, field name and label are quoted because blanks or quotes at their ends
        // matter; numbers, flags and type names are written plain.
        ini.writeString(section, QStringLiteral("FillChar"), Quoted(FillCharText(def.FillChar())));
        ini.writeBool(section, QStringLiteral("AutoFilterFillChar"), def.AutoFilterFillChar());
        ini.writeString(section, QStringLiteral("FieldName"), Quoted(def.FieldName()));
        ini.writeInteger(section, QStringLiteral("Size"), int(def.Size()));
        ini.writeInteger(section, QStringLiteral("Percision"), def.Percision());
        ini.writeBool(section, QStringLiteral("SignBit"), def.SignBit());
        ini.writeBool(section, QStringLiteral("HideDot"), def.HideDot());
        ini.writeString(section, QStringLiteral("DisplayLabel"), Quoted(def.DisplayLabel()));
    }
    ini.updateFile();
}

namespace {
void ReadDefinition(const plat::IniFile &ini, const QString &section, TParsingFieldDef &def)
{
    // Both spellings of right alignment are accepted; other text means left. Apart from alignment,
    // a missing key keeps what the new definition already has.
    const QString alignment = ini.readString(section, QStringLiteral("Alignment"));
    def.SetAlignment((alignment == QLatin1String("Right") || alignment == QLatin1String("paRight")) ? paRight
                                                                                                    : paLeft);
    if (ini.valueExists(section, QStringLiteral("FieldType")))
        def.SetFieldType(FieldTypeByName(ini.readString(section, QStringLiteral("FieldType"))));
    def.SetFillChar(
        FillCharFromText(Unquoted(ini, section, QStringLiteral("FillChar"), FillCharText(def.FillChar()))));
    def.SetAutoFilterFillChar(
        ini.readBool(section, QStringLiteral("AutoFilterFillChar"), def.AutoFilterFillChar()));
    def.SetFieldName(Unquoted(ini, section, QStringLiteral("FieldName"), def.FieldName()));
    const int size = ini.readInteger(section, QStringLiteral("Size"), int(def.Size()));
    // Tested before the conversion to unsigned, where -1 would turn into 4294967295.
    if (size < 0)
        throw Exception(QStringLiteral("欄位長度%1無效").arg(size));
    def.SetSize(quint32(size));
    def.SetPercision(ini.readInteger(section, QStringLiteral("Percision"), def.Percision()));
    def.SetSignBit(ini.readBool(section, QStringLiteral("SignBit"), def.SignBit()));
    def.SetHideDot(ini.readBool(section, QStringLiteral("HideDot"), def.HideDot()));
    def.SetDisplayLabel(Unquoted(ini, section, QStringLiteral("DisplayLabel"), def.DisplayLabel()));
}
} // namespace

void TCustomInfoParsing::LoadDefineFromFile(const QString &FileName)
{
    // Every problem ends the reading quietly; what was read completely stays.
    try {
        const plat::IniFile ini(FileName);
        // Renamed before the fields are added, so new items get default names with the loaded
        // format name. The loaded fields are appended after those already defined.
        SetRecordFormatName(
            ini.readString(DefineHead, QStringLiteral("RecordFormatName"), FRecordFormatName));
        for (int n = 0;; ++n) {
            const QString section = QStringLiteral("FieldDef") + QString::number(n);
            if (!ini.sectionExists(section))
                break;
            TParsingFieldDef *def = FFieldDefs->AddItem();
            try {
                ReadDefinition(ini, section, *def);
            } catch (...) {
                // The half-read field is taken out again before the error goes on to the outer
                // handler, which logs it; fields from earlier sections remain.
                FFieldDefs->Delete(def->Index());
                throw;
            }
        }
    } catch (const std::exception &e) {
        plat::debugOutput(
            QStringLiteral("LoadDefineFromFile %1: %2").arg(FileName, QString::fromUtf8(e.what())));
    }
}

// =============================================================================================
// TStreamParsing

TStreamParsing::TStreamParsing(TComponent *AOwner)
    : TCustomInfoParsing(AOwner), FRecData(std::make_unique<TRecordStream>())
{
    // The record stream must use the same character width as the table, or record sizes and bytes
    // would not agree. SetWideCharFormat keeps the two in step later.
    FRecData->SetWideCharFormat(WideCharFormat());
}

TStreamParsing::~TStreamParsing()
{
    try {
        // The explicit class name shows which Close runs: in a destructor the call cannot reach a
        // derived class. Exceptions stop here, since one leaving a destructor would end the
        // program.
        TStreamParsing::Close();
    } catch (...) {
    }
    ReleaseDataStream();
}

// The table owns the device; the record stream receives a plain pointer, which ReleaseDataStream
// clears before the device is destroyed.
void TStreamParsing::AttachDataStream(std::unique_ptr<QIODevice> Stream)
{
    FDataStream = std::move(Stream);
    FRecData->SetDataStream(FDataStream.get());
}

void TStreamParsing::ReleaseDataStream() noexcept
{
    try {
        if (FRecData->Active()) {
            // An unfinished edit is cancelled, then the stream is detached, and the device goes
            // last. Destroying the device first would leave the record stream with a dangling
            // pointer.
            if (FRecData->State() != dsBrowse)
                FRecData->Cancel();
            FRecData->SetDataStream(nullptr);
        }
    } catch (...) {
    }
    FDataStream.reset();
}

void TStreamParsing::SetActive(bool Value)
{
    if (Value)
        Open();
    else
        Close();
    StateChange();
    DataChange();
}

void TStreamParsing::SetReadOnly(bool Value)
{
    // Setting the value already in force is allowed while active; a real change is refused.
    if (Value != ReadOnly() && Active())
        throw ERecordStreamError(QStringLiteral("RecordStream錯誤: State不是在dsInactive中."));
    FRecData->SetReadOnly(Value);
}

void TStreamParsing::SetTextLineMode(bool Value)
{
    if (Value == TextLineMode())
        return;
    // The record stream goes first because it can throw; the table's own flag then stays unchanged
    // and the two still agree.
    FRecData->SetTextLineMode(Value); // refuses an active stream
    TCustomInfoParsing::SetTextLineMode(Value);
}

void TStreamParsing::SetWideCharFormat(bool Value)
{
    if (Value == WideCharFormat())
        return;
    if (Active())
        throw ERecordStreamError(QStringLiteral("RecordStream錯誤: State不是在dsInactive中."));
    FRecData->SetWideCharFormat(Value);
    TCustomInfoParsing::SetWideCharFormat(Value);
}

void TStreamParsing::SetRecNo(int Value)
{
    if (!Active())
        return;
    // A number past the last record leaves the cursor where it is; the current record is still
    // reloaded, which discards unposted field texts, and listeners are notified.
    if (Value <= RecordCount() - 1)
        FRecData->SetRecNo(Value);
    LoadCurrentRecord();
    DataChange();
}

void TStreamParsing::SetSortFields(const QString &Value)
{
    // Names are checked before FSortFields is assigned, so an unknown one keeps the previous
    // setting. Empty parts are skipped: "A;;B" is stored as "A;B".
    QStringList names;
    for (const QString &name : Value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!FindField(name))
            throw Exception(FieldMissing(name));
        names.append(name);
    }
    FSortFields = names.join(QLatin1Char(';'));
}

// Brings the table in line with the record stream's cursor; the navigation and editing methods
// call it after each move or change. What was in the fields and not posted is overwritten.
void TStreamParsing::LoadCurrentRecord()
{
    if (!Active())
        return;
    if (!CharStorage()) {
        QByteArray data = FRecData->RecordData();
        // Ensures the full record width even when the stream delivers fewer bytes, so that the
        // field slices line up.
        data.resize(RecordSize(), '\0');
        SetRecordData(data);
        return;
    }
    SetRecordText(FRecData->CurrentRecordStr());
    const QString record = PlainText();
    const TParsingFields *fields = Fields();
    // In character storage the fields have their own texts, so the record must be cut up for them;
    // in byte storage they read the record directly and nothing is copied.
    for (int i = 0; i < fields->Count(); ++i) {
        TParsingField *field = fields->GetFields(i);
        field->SetPlainText(record.mid(field->FieldDef()->StartPos(), field->FieldDef()->Size()));
    }
}

// The four navigation methods keep one order: move the cursor, load the record, notify. Notifying
// earlier would show listeners the previous record. On an inactive table they do nothing.
void TStreamParsing::First()
{
    if (!Active())
        return;
    FRecData->First();
    LoadCurrentRecord();
    DataChange();
}

void TStreamParsing::Last()
{
    if (!Active())
        return;
    FRecData->Last();
    LoadCurrentRecord();
    DataChange();
}

void TStreamParsing::Next()
{
    if (!Active())
        return;
    FRecData->Next();
    LoadCurrentRecord();
    DataChange();
}

void TStreamParsing::Prior()
{
    if (!Active())
        return;
    FRecData->Prior();
    LoadCurrentRecord();
    DataChange();
}

void TStreamParsing::Append()
{
    if (!Active()) {
        Open();
        StateChange();
        DataChange();
    }
    // Tested again because Open can fail without raising: TMemoryParsing::Open logs the error and
    // leaves the table closed.
    if (!Active())
        return;
    FRecData->Append();
    TCustomInfoParsing::Clear();
    LoadCurrentRecord();
    StateChange();
    DataChange();
}

void TStreamParsing::Edit()
{
    if (!Active())
        return;
    FRecData->Edit();
    LoadCurrentRecord();
    StateChange();
    DataChange();
}

void TStreamParsing::Delete()
{
    if (!Active())
        return;
    FRecData->Delete();
    LoadCurrentRecord();
    StateChange();
    DataChange();
}

void TStreamParsing::Post()
{
    if (!Active())
        return;
    // In character storage the edits sit in the fields, so the record is assembled before it is
    // handed over; without this the old record would be posted. Reloading afterwards shows the
    // fields as they were stored.
    PreparePlainText();
    FRecData->SetRecordData(RecordData());
    FRecData->Post();
    LoadCurrentRecord();
    StateChange();
    DataChange();
}

void TStreamParsing::Cancel()
{
    if (!Active())
        return;
    // Reloading after the cancel is what removes the edits from the fields.
    FRecData->Cancel();
    LoadCurrentRecord();
    StateChange();
    DataChange();
}

void TStreamParsing::Pack()
{
    FRecData->Pack();
}

void TStreamParsing::Sort() {}

// Walks the records by moving the real cursor and loading each one, so field handlers and
// conversions apply as in a normal read. add returns false on overflow, which raises an error
// instead of giving a wrapped total. Listeners are not notified during the walk.
template <typename Add> qint64 TStreamParsing::SumOver(const QString &FieldName, Add add)
{
    // During an edit or insert, or with the table closed, the sum is 0; moving the cursor would
    // disturb a pending record.
    if (FRecData->State() != dsBrowse)
        return 0;
    TParsingField *field = RequireField(FieldName);
    if (!ReadOnly())
        Pack();
    // Everything current comes back afterwards: cursor, record and field texts.
    const TRecordStream::TCursor cursor = FRecData->SaveCursor();
    const QByteArray record = RecordData();
    std::vector<QString> texts;
    for (int i = 0; i < Fields()->Count(); ++i)
        texts.push_back(Fields()->GetFields(i)->FText);
    // Runs on the overflow exception too. The field texts are put back directly, as SetRecordData
    // does not distribute them to the fields.
    ScopeExit restore([&] {
        FRecData->RestoreCursor(cursor);
        SetRecordData(record);
        for (int i = 0; i < Fields()->Count() && size_t(i) < texts.size(); ++i)
            Fields()->GetFields(i)->FText = texts[size_t(i)];
    });
    qint64 total = 0;
    const int count = FRecData->RecordCount();
    for (int i = 0; i < count; ++i) {
        FRecData->SetRecNo(i);
        LoadCurrentRecord();
        if (!add(total, *field))
            throw Exception(QStringLiteral("欄位[%1]的加總超出範圍.").arg(FieldName));
    }
    return total;
}

qint64 TStreamParsing::Sum(const QString &FieldName)
{
    // Text that is no whole number adds 0, following AsInteger.
    return SumOver(FieldName, [](qint64 &total, const TParsingField &field) {
        return !__builtin_add_overflow(total, field.AsInteger(), &total);
    });
}

qint64 TStreamParsing::SumCurrency(const QString &FieldName)
{
    // The total is in units of 1/10000: 1.5 and 2.25 add 15000 and 22500 and give 37500.
    return SumOver(FieldName, [](qint64 &total, const TParsingField &field) {
        return !__builtin_add_overflow(total, field.AsCurrency(), &total);
    });
}

// =============================================================================================
// TMemoryParsing

TMemoryParsing::TMemoryParsing(TComponent *AOwner) : TStreamParsing(AOwner) {}

TMemoryParsing::~TMemoryParsing()
{
    try {
        // Closes here, while this class is still intact; the base destructor can no longer reach
        // this version of Close.
        TMemoryParsing::Close();
    } catch (...) {
    }
}

QBuffer *TMemoryParsing::Stream() const
{
    // Null while no device is attached, or when the attached device is not a QBuffer; SaveToFile
    // tests for this.
    return qobject_cast<QBuffer *>(DataStream());
}

void TMemoryParsing::Open()
{
    if (Active())
        return;
    try {
        // The record stream learns the record size before it receives the device, so that it
        // divides the data by the current layout. Sizes must therefore be defined before opening.
        RecData()->SetRecordSize(RecordSize());
        auto buffer = std::make_unique<QBuffer>();
        if (!buffer->open(QIODevice::ReadWrite))
            throw Exception(QStringLiteral("無法開啟記憶體資料串流"));
        AttachDataStream(std::move(buffer));
        First();
        LoadCurrentRecord();
        StateChange();
        DataChange();
        Sort();
        SetOpened(true);
    } catch (const std::exception &e) {
        // The table stays closed; whatever is called on it next fails loudly.
        ReleaseDataStream();
        plat::debugOutput(QStringLiteral("%1.Open: %2").arg(Name(), QString::fromUtf8(e.what())));
    }
}

void TMemoryParsing::Close()
{
    if (!Active() || !Opened())
        return;
    // Runs last and on exceptions as well, so the callbacks below still find the stream attached
    // while the table is certain to end up closed.
    ScopeExit cleanup([this] {
        ReleaseDataStream();
        SetOpened(false);
        MsgRegister({});
    });
    // A pending edit is dropped, as closing drops every record.
    if (RecData()->State() != dsBrowse)
        RecData()->Cancel();
    if (!ReadOnly())
        Pack();
    StateChange();
    DataChange();
    Sort();
}

void TMemoryParsing::Post()
{
    TStreamParsing::Post();
    Sort();
}

void TMemoryParsing::LoadFromFile(const QString &FileName)
{
    // On a closed table the call returns without reading or raising. On an open one the lines are
    // added to the records already there.
    if (!Active())
        return;
    constexpr qint64 MaxFileSize = qint64(1) << 30;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("無法讀取檔案 %1: %2").arg(FileName, file.errorString()));
    if (file.size() > MaxFileSize)
        throw Exception(QStringLiteral("無法讀取檔案 %1: 檔案過大").arg(FileName));
    const QByteArray bytes = file.readAll();
    QString text;
    try {
        // A leading UTF-8 byte order mark is removed, or it would shift the first line by one
        // character. Strict decoding decides the encoding: bytes that are not valid UTF-8 are read
        // as ANSI instead.
        const QByteArray bom("\xEF\xBB\xBF", 3);
        text = plat::decodeUtf8Strict(bytes.startsWith(bom) ? bytes.mid(3) : bytes);
    } catch (const EEncodingError &) {
        text = plat::fromAnsi(bytes);
    }

    // Posting one by one would rewrite the whole stream per record.
    TRecordStream *records = RecData();
    // The previous settings are saved and restored by the scope guard, so an error in the middle
    // of the file does not leave the table in batch mode.
    const bool batch = records->batchPost();
    const int bound = records->boundCountForceWrite();
    records->SetbatchPost(true);
    records->SetboundCountForceWrite(40000);
    ScopeExit restore([&] {
        records->SetbatchPost(batch);
        records->SetboundCountForceWrite(bound);
    });
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QString line = text.mid(start, end - start);
        // CR, LF and the pair CR LF each end one line. For "AB", CR, LF, "CD" end moves from 2 to
        // 3 and the next line starts at 4. A last line without a line end is read too.
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
            text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
        if (plat::trim(line).isEmpty())
            continue;
        Append();
        for (int i = 0; i < Fields()->Count(); ++i) {
            TParsingField *field = Fields()->GetFields(i);
            // Goes through SetAsString, so numbers are normalised and checked for width; a value
            // that is refused ends the load with an exception. A line shorter than the layout
            // gives empty text for the missing fields.
            field->SetAsString(line.mid(field->FieldDef()->StartPos(), field->FieldDef()->Size()));
        }
        Post();
    }
    // Batch mode can hold records back, so they are written out before the handler, sorting and
    // the move to the first record rely on them.
    records->FlushBatchPost();
    if (FOnLoadFromFile)
        FOnLoadFromFile(this);
    Sort();
    First();
    StateChange();
    DataChange();
}

void TMemoryParsing::SaveToFile(const QString &FileName)
{
    // Raises on a closed table, unlike LoadFromFile, so a caller cannot take a save that did
    // nothing for a success.
    if (!Active() || !Stream())
        throw Exception(QStringLiteral("%1: 資料表未開啟, 無法存檔.").arg(Name()));
    // Character storage: the stream image is brought up to the records first (a batch load
    // or Clear can leave it behind).
    if (CharStorage())
        RecData()->FlushBatchPost();
    Pack();
    // The handler runs after packing and before the bytes are taken from the stream.
    if (FOnSaveToFile)
        FOnSaveToFile(this);
    plat::writeFileSafely(FileName, Stream()->data());
}
