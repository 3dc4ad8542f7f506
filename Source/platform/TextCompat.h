#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <variant>

// Text routines the program expects of its runtime, written once: trimming, formatting,
// integer reads, strict UTF-8 and the ANSI code page. Lengths and widths are UTF-16 code units.
namespace plat {

// Removes the characters of code 32 or less at the ends; U+3000 is kept.
// The value of a hexadecimal digit ("0" to "9", "a" to "f", "A" to "F"); -1 for any other
// character.
constexpr int hexDigitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

QString trim(const QString &text);
QString trimLeft(const QString &text);
QString trimRight(const QString &text);

// One argument of format(): a whole number, a floating-point number or a text.
using FormatArg = std::variant<qint64, double, QString>;
inline FormatArg fmtArg(int v)
{
    return qint64(v);
}

// printf-like formatting with the runtime's directives: %d %u %x %s %f %n %e %g and %%,
// with optional "-", width and precision; widths count UTF-16 code units. A directive
// without a matching argument raises EConvertError.
QString format(const QString &pattern, std::initializer_list<FormatArg> args);
// A width or precision of a format() directive from position i on (i moves past its digits);
// -1 when there are none.
int readFormatNumber(const QString &pattern, qsizetype &i);

// Date formatting with the runtime's tokens: yyyy yy mm m dd d hh h nn n ss s zzz,
// text in double or single quotes copied literally.
QString formatDateTime(const QString &pattern, const QDateTime &when);

// The runtime's integer read: leading blanks, an optional sign, "$", "x" or "0x" for
// hexadecimal, then digits. errorPos is 0 on success, else the 1-based position of the
// first character that does not read (the value read so far is returned).
qint64 valInt64(const QString &text, int *errorPos);
// The same over UTF-8 bytes (a character outside ASCII ends the read); errorPos counts bytes.
qint64 valInt64(QByteArrayView text, int *errorPos);
int strToIntDef(const QString &text, int defaultValue);
qint64 strToInt64Def(const QString &text, qint64 defaultValue);
// Raises EConvertError with the runtime's text when the whole text is not a number.
int strToInt(const QString &text);

// The lines of a text as a string list holds them: CR LF, CR and LF end a line, and a final
// line break adds no empty line.
QStringList splitLines(const QString &text);

// Whether every code unit is 0-9 (and the text is not empty).
bool isAllDigits(const QString &text);

// UTF-8 of a value, a line or a field: a leading U+FEFF is a character like any other and
// stays (Qt's own decoding drops it). Only a reader of a whole file skips a byte-order mark,
// at the file's start. The strict form raises EEncodingError on invalid input; the other
// puts U+FFFD for each invalid sequence.
QString decodeUtf8Strict(QByteArrayView bytes);
QString decodeUtf8(QByteArrayView bytes);
bool isValidUtf8(const QByteArray &bytes);

// The ANSI code page (setting AnsiCodePage, "CP950" unless set otherwise). A code page of
// UTF-8 decodes as decodeUtf8 does.
QString ansiCodePage();
void setAnsiCodePage(const QString &name);
QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);
// Whether the byte starts a double-byte character in the ANSI code page.
bool isAnsiLeadByte(unsigned char byte);

} // namespace plat
