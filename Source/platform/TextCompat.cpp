/*
 * Trims, formats, parses and re-encodes text by rules that do not depend on the locale. format()
 * reads a directive, renderOne() picks the renderer by its type letter, and pad() applies the
 * width. The integer readers share one template that reports where reading stopped, and wrappers
 * turn that into a default or an exception. Conversions between QString and code page bytes use
 * UTF-8 or iconv, depending on the page name kept behind a mutex.
 */
#include "TextCompat.h"

#include "Exceptions.h"

#include <QStringDecoder>

#include <cerrno>
#include <cmath>
#include <iconv.h>
#include <limits>
#include <mutex>

namespace plat {

// Cuts code units up to 32, so tabs, line ends and control characters go as well, while U+00A0 and
// the ideographic space U+3000 stay. Text made only of such units gives an empty string.
QString trim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString trimLeft(const QString &text)
{
    qsizetype begin = 0;
    while (begin < text.size() && text.at(begin).unicode() <= 32)
        ++begin;
    return text.mid(begin);
}

QString trimRight(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 32)
        --end;
    return text.left(end);
}

namespace {

// One parsed directive. In width and precision -1 means not given, which differs from 0: "%f" has
// two decimals, "%.0f" none.
struct Directive
{
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    QChar type;
};

QString pad(const QString &text, const Directive &d)
{
    if (d.width < 0 || text.size() >= d.width)
        return text;
    const QString fill(d.width - text.size(), QLatin1Char(' '));
    return d.leftAlign ? text + fill : fill + text;
}

qint64 argAsInt(const FormatArg &arg)
{
    if (const auto *i = std::get_if<qint64>(&arg))
        return *i;
    throw EConvertError(QStringLiteral("Format 引數型態不符"));
}

double argAsDouble(const FormatArg &arg)
{
    if (const auto *f = std::get_if<double>(&arg))
        return *f;
    if (const auto *i = std::get_if<qint64>(&arg))
        return double(*i);
    throw EConvertError(QStringLiteral("Format 引數型態不符"));
}

QString groupThousands(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes in where the count of digits left is a multiple of three: for 1234567 that
        // is before index 1 (6 left) and index 4 (3 left), giving 1,234,567. The text must hold
        // digits only.
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

QString renderInteger(qint64 value, const Directive &d)
{
    const bool negative = value < 0;
    // Work on the magnitude as unsigned so the lowest value does not overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    // Precision is the least number of digits and does not count the sign: -42 with "%.5d" becomes
    // -00042.
    if (d.precision > digits.size())
        digits = QString(d.precision - digits.size(), QLatin1Char('0')) + digits;
    return negative ? QLatin1Char('-') + digits : digits;
}

QString renderFloat(double value, const Directive &d)
{
    const int decimals = d.precision < 0 ? 2 : d.precision;
    const QChar t = d.type.toLower();
    if (t == QLatin1Char('e'))
        return QString::number(value, 'E', d.precision < 0 ? 15 : d.precision);
    if (t == QLatin1Char('g'))
        return QString::number(value, 'g', d.precision < 0 ? 15 : d.precision);
    QString text = QString::number(value, 'f', decimals);
    if (t != QLatin1Char('n'))
        return text;
    // Sign and decimals are split off before grouping, or they would be counted as digits: -1234.5
    // becomes "-1234.50", of which only "1234" is grouped, giving "-1,234.50".
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    const QString rest = dot < 0 ? QString() : text.mid(dot);
    whole = groupThousands(whole);
    return (negative ? QStringLiteral("-") : QString()) + whole + rest;
}

QString renderOne(const Directive &d, const FormatArg &arg)
{
    const QChar t = d.type.toLower();
    if (t == QLatin1Char('d') || t == QLatin1Char('u'))
        return pad(renderInteger(argAsInt(arg), d), d);
    if (t == QLatin1Char('x')) {
        // A negative value prints as its 64-bit two's complement, so -1 gives sixteen F.
        QString hex = QString::number(quint64(argAsInt(arg)), 16).toUpper();
        if (d.precision > hex.size())
            hex = QString(d.precision - hex.size(), QLatin1Char('0')) + hex;
        return pad(hex, d);
    }
    if (t == QLatin1Char('s')) {
        QString text;
        if (const auto *s = std::get_if<QString>(&arg))
            text = *s;
        else if (const auto *i = std::get_if<qint64>(&arg))
            text = QString::number(*i);
        else
            text = QString::number(std::get<double>(arg));
        // For strings the precision is a maximum: "%.3s" of abcdef gives abc.
        if (d.precision >= 0 && text.size() > d.precision)
            text.truncate(d.precision);
        return pad(text, d);
    }
    if (t == QLatin1Char('f') || t == QLatin1Char('n') || t == QLatin1Char('e') || t == QLatin1Char('g'))
        return pad(renderFloat(argAsDouble(arg), d), d);
    throw EConvertError(QStringLiteral("Format 格式字串無效: %") + d.type);
}

int readNumberImpl(const QString &pattern, qsizetype &i)
{
    int value = 0;
    bool any = false;
    while (i < pattern.size() && pattern.at(i).isDigit() && pattern.at(i).unicode() < 128) {
        value = value * 10 + (pattern.at(i).unicode() - '0');
        // Checked at each digit, so value is at most 100000 before the next multiplication and
        // cannot overflow an int.
        if (value > 100000)
            throw EConvertError(QStringLiteral("Format 寬度過大"));
        ++i;
        any = true;
    }
    return any ? value : -1;
}

} // namespace

QString format(const QString &pattern, std::initializer_list<FormatArg> args)
{
    QString out;
    out.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        ++i;
        if (i >= pattern.size())
            throw EConvertError(QStringLiteral("Format 格式字串無效"));
        if (pattern.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // With "%-6.2f" and 3.14159 the steps below gather leftAlign, width 6 and precision 2, and
        // renderOne() returns 3.14 followed by two spaces.
        Directive d;
        if (pattern.at(i) == QLatin1Char('-')) {
            d.leftAlign = true;
            ++i;
        }
        d.width = readFormatNumber(pattern, i);
        if (i < pattern.size() && pattern.at(i) == QLatin1Char('.')) {
            ++i;
            d.precision = readFormatNumber(pattern, i);
            // A dot without digits means precision 0, not the type's default.
            if (d.precision < 0)
                d.precision = 0;
        }
        if (i >= pattern.size())
            throw EConvertError(QStringLiteral("Format 格式字串無效"));
        d.type = pattern.at(i);
        // Too few arguments raise; surplus ones are ignored.
        if (next == args.end())
            throw EConvertError(QStringLiteral("Format 引數不足"));
        out += renderOne(d, *next++);
    }
    return out;
}

int readFormatNumber(const QString &pattern, qsizetype &i)
{
    return readNumberImpl(pattern, i);
}

QString formatDateTime(const QString &pattern, const QDateTime &when)
{
    const QDate date = when.date();
    const QTime time = when.time();
    QString out;
    qsizetype i = 0;
    // Counts how often the letter repeats from i, in either case. The first character has already
    // matched when this is called, so n is at least 1 and the loop moves on.
    auto run = [&](QChar ch) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern.at(i + n).toLower() == ch)
            ++n;
        return n;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    // Tells the two meanings of "m" apart. Literals leave it as it is, so the colon in "hh:mm"
    // does not matter, while a field other than the hour clears it: "yyyy/mm/dd hh:mm" for 5 March
    // 2024, 14:07 gives 2024/03/05 14:07.
    bool lastWasHour = false;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Quoted text is copied without its quotes; when the closing one is missing, the rest
            // of the pattern is taken as literal.
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        qsizetype n = 0;
        if (lc == QLatin1Char('y')) {
            n = run(lc);
            out += n >= 3 ? QString::number(date.year()).rightJustified(4, QLatin1Char('0'))
                          : two(date.year() % 100);
        } else if (lc == QLatin1Char('m')) {
            n = run(lc);
            // "mm" right after an hour means minutes, as in the runtime.
            const int v = lastWasHour ? time.minute() : date.month();
            out += n >= 2 ? two(v) : QString::number(v);
        } else if (lc == QLatin1Char('d')) {
            n = run(lc);
            out += n >= 2 ? two(date.day()) : QString::number(date.day());
        } else if (lc == QLatin1Char('h')) {
            n = run(lc);
            out += n >= 2 ? two(time.hour()) : QString::number(time.hour());
        } else if (lc == QLatin1Char('n')) {
            n = run(lc);
            out += n >= 2 ? two(time.minute()) : QString::number(time.minute());
        } else if (lc == QLatin1Char('s')) {
            n = run(lc);
            out += n >= 2 ? two(time.second()) : QString::number(time.second());
        } else if (lc == QLatin1Char('z')) {
            n = run(lc);
            out += n >= 3 ? QString::number(time.msec()).rightJustified(3, QLatin1Char('0'))
                          : QString::number(time.msec());
        } else {
            out += c;
            ++i;
            continue;
        }
        lastWasHour = (lc == QLatin1Char('h'));
        i += n;
    }
    return out;
}

namespace {
char32_t unitAt(const QString &text, qsizetype i)
{
    return text.at(i).unicode();
}
char32_t unitAt(QByteArrayView text, qsizetype i)
{
    // Through unsigned char, so a byte such as 0xA4 reads as 164 and not as a huge sign-extended
    // value.
    return static_cast<unsigned char>(text.at(i));
}

// The read over code units of any width; a unit outside ASCII ends it as any other character.
template <typename Text> qint64 valInt64Of(const Text &text, int *errorPos)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && unitAt(text, i) == ' ')
        ++i;
    bool negative = false;
    if (i < n && (unitAt(text, i) == '-' || unitAt(text, i) == '+')) {
        negative = unitAt(text, i) == '-';
        ++i;
    }
    int base = 10;
    // The sign comes before the prefix, so "-$10" is -16. "0x" is looked for only when two units
    // remain, so a lone "0" stays decimal.
    if (i < n && unitAt(text, i) == '$') {
        base = 16;
        ++i;
    } else if (i < n && (unitAt(text, i) == 'x' || unitAt(text, i) == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && unitAt(text, i) == '0' &&
               (unitAt(text, i + 1) == 'x' || unitAt(text, i + 1) == 'X')) {
        base = 16;
        i += 2;
    }
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 value = 0;
    bool anyDigit = false;
    for (; i < n; ++i) {
        const int digit = hexDigitValue(unitAt(text, i));
        if (digit < 0 || digit >= base)
            break;
        // Tested before multiplying, which could wrap. For 9223372036854775808 the last digit is
        // refused, since 922337203685477580 exceeds (limit - 8) / 10 = 922337203685477579, and
        // errorPos is 19; with a minus sign the limit is one higher and the same digits are read
        // in full.
        if (value > (limit - quint64(digit)) / quint64(base))
            break; // the next digit would overflow: stop before it
        value = value * quint64(base) + quint64(digit);
        anyDigit = true;
    }
    // The position counts from 1 and names the first unit not read; 0 means the whole text was a
    // number. "12a" gives 12 and position 3, "12 " the same, and "$", a prefix without digits,
    // gives 0 and position 2.
    if (errorPos) {
        if (i < n)
            *errorPos = int(i + 1);
        else
            *errorPos = anyDigit ? 0 : int(n + 1);
    }
    // 2^63 has no positive qint64 to negate, so the lowest value is returned directly.
    if (negative)
        return value == limit ? std::numeric_limits<qint64>::min() : -qint64(value);
    return qint64(value);
}
} // namespace

qint64 valInt64(const QString &text, int *errorPos)
{
    return valInt64Of(text, errorPos);
}

qint64 valInt64(QByteArrayView text, int *errorPos)
{
    return valInt64Of(text, errorPos);
}

int strToIntDef(const QString &text, int defaultValue)
{
    int err = 0;
    const qint64 v = valInt64(text, &err);
    // The parse is 64-bit, so 3000000000 reads without error and needs the range test to end as
    // the default.
    if (err != 0 || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return defaultValue;
    return int(v);
}

qint64 strToInt64Def(const QString &text, qint64 defaultValue)
{
    int err = 0;
    const qint64 v = valInt64(text, &err);
    // No range test is needed: an overflowing number already stops the parse with an error
    // position.
    return err != 0 ? defaultValue : v;
}

int strToInt(const QString &text)
{
    int err = 0;
    const qint64 v = valInt64(text, &err);
    if (err != 0 || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return int(v);
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        lines << text.mid(start, end - start);
        // CR LF is one line end, while a lone CR or LF also ends a line. A line end that closes
        // the text adds no empty line: "a\r\n\nb\n" gives a, an empty line and b.
        if (end + 1 < n && text.at(end) == QLatin1Char('\r') && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return lines;
}

bool isAllDigits(const QString &text)
{
    // Empty text fails, so true also promises at least one digit.
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

namespace {
const QString kNoMapping =
    QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page");
// Without ConvertInitialBom the decoder drops a U+FEFF at the start of every text it decodes.
constexpr auto kKeepInitialFeff = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
} // namespace

QString decodeUtf8Strict(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it for a later
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, kKeepInitialFeff);
    // decode() returns a lazy object and the conversion to QString does the work, so hasError()
    // must be asked afterwards.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EEncodingError(kNoMapping);
    return text;
}

QString decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, kKeepInitialFeff);
    // Malformed input becomes U+FFFD here instead of raising.
    return decoder.decode(bytes);
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder.decode(bytes));
    return !decoder.hasError();
}

namespace {
std::mutex g_codePageMutex;
QString g_codePage = QStringLiteral("CP950");

bool codePageIsUtf8(const QString &name)
{
    const QString n = name.toUpper().remove(QLatin1Char('-'));
    return n == QLatin1String("UTF8") || n == QLatin1String("65001");
}

// Converts through iconv and puts replacement, already encoded for the target, where input cannot
// be converted. unitSize is the number of input bytes to skip then: 2 for UTF-16, 1 for code page
// bytes.
QByteArray iconvConvert(const QByteArray &input, const char *to, const char *from,
                        const QByteArray &replacement, int unitSize)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        throw EEncodingError(QStringLiteral("無法使用字碼頁 %1").arg(QString::fromLatin1(to)));
    QByteArray out;
    out.reserve(input.size() * 2 + 8);
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    char buffer[4096];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, qsizetype(outPtr - buffer));
        if (rc != size_t(-1))
            continue;
        // Only the buffer was full. iconv has moved in and inLeft past what it used, so the next
        // round goes on from there.
        if (errno == E2BIG)
            continue;
        // Unmappable or invalid input: put the replacement and skip one unit.
        out.append(replacement);
        // A surrogate pair missing from the page is skipped one half at a time and yields two
        // replacements. The minimum covers a tail shorter than a unit.
        const size_t skip = std::min<size_t>(size_t(unitSize), inLeft);
        in += skip;
        inLeft -= skip;
    }
    char *outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // With null input iconv writes out what a stateful encoding needs to return to its initial
    // state.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, qsizetype(outPtr - buffer));
    iconv_close(cd);
    return out;
}
} // namespace

QString ansiCodePage()
{
    std::lock_guard lock(g_codePageMutex);
    return g_codePage;
}

void setAnsiCodePage(const QString &name)
{
    std::lock_guard lock(g_codePageMutex);
    // The name is not checked here; one unknown to iconv raises from iconvConvert() when text
    // beyond ASCII is converted.
    g_codePage = name.isEmpty() ? QStringLiteral("CP950") : name;
}

QByteArray toAnsi(const QString &text)
{
    const QString cp = ansiCodePage();
    if (codePageIsUtf8(cp))
        return text.toUtf8();
    // ASCII text skips iconv, which takes for granted that the page keeps values below 0x80 as
    // they are.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();
    // The units are passed as they lie in memory, so "UTF-16LE" presumes a little-endian machine.
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return iconvConvert(utf16, cp.toLatin1().constData(), "UTF-16LE", QByteArray("?"), 2);
}

QString fromAnsi(const QByteArray &bytes)
{
    const QString cp = ansiCodePage();
    if (codePageIsUtf8(cp))
        return decodeUtf8(bytes);
    bool ascii = true;
    for (char b : bytes) {
        if (static_cast<unsigned char>(b) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    // The length 2 is given because the replacement's second byte is zero and would end a C
    // string.
    const QByteArray utf16 =
        iconvConvert(bytes, "UTF-16LE", cp.toLatin1().constData(), QByteArray("\x3f\x00", 2), 1);
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

bool isAnsiLeadByte(unsigned char byte)
{
    const QString cp = ansiCodePage().toUpper();
    if (codePageIsUtf8(cp))
        return false;
    // True only says that the value can be a lead byte. Trail bytes use some of the same values,
    // so a caller has to step from the start of a character to tell them apart.
    if (cp == QLatin1String("CP950") || cp == QLatin1String("BIG5") || cp == QLatin1String("CP936") ||
        cp == QLatin1String("GBK") || cp == QLatin1String("CP949"))
        return byte >= 0x81 && byte <= 0xFE;
    if (cp == QLatin1String("CP932") || cp == QLatin1String("SHIFT_JIS"))
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    return false;
}

} // namespace plat
