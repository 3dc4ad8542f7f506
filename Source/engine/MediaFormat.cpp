#include "MediaFormat.h"
#include "ByteScan.h"
#include "FileChunks.h"
#include "Progress.h"
#include "Utf8Check.h"

#include "DebugOutput.h"
#include "Exceptions.h"
#include "LongText.h"
#include "TextCompat.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
using Json = nlohmann::ordered_json;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------------------
// Reading the definitions. Every access names the key it wanted, so that a faulty resource
// says where it is faulty.

[[noreturn]] void ThrowDefinitionError(const QString &what, const std::string &path)
{
    throw Exception(u"媒體檔格式定義有誤："_s + what + u"（位置："_s + QString::fromStdString(path) +
                    u"）"_s);
}

[[noreturn]] void ThrowMissingKey(std::string_view key, const std::string &path)
{
    ThrowDefinitionError(u"找不到鍵值 \""_s + QString::fromUtf8(key.data(), qsizetype(key.size())) + u"\""_s,
                         path);
}

[[noreturn]] void ThrowWrongType(const std::string &path, const QString &expected, const Json &value)
{
    // The key is the last segment: "tableDefinitions/K01/subTables" gives "subTables". Without a
    // slash rfind returns npos, npos + 1 wraps to 0 and the whole path is the key.
    const std::string key = path.substr(path.rfind('/') + 1);
    ThrowDefinitionError(u"鍵值 \""_s + QString::fromStdString(key) + u"\" 應為"_s + expected + u"，實為 "_s +
                             QString::fromUtf8(value.type_name()),
                         path);
}

// Extends a path for error messages. An empty path stands for the root and adds no slash, so the
// first key stands alone.
std::string Child(const std::string &path, std::string_view key)
{
    std::string out = path;
    if (!out.empty())
        out += '/';
    out += key;
    return out;
}

const Json &RequireObject(const Json &value, const std::string &path)
{
    if (!value.is_object())
        ThrowWrongType(path.empty() ? std::string("(root)") : path, u"物件"_s, value);
    return value;
}

// The member named exactly key, or nullptr; obj must be an object.
const Json *FindMember(const Json &obj, std::string_view key)
{
    for (const auto &member : obj.get_ref<const Json::object_t &>()) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

// Checks obj first, because FindMember reads it as an object without testing. The reference points
// into the definitions and is no copy, which lets the caches keep its address.
const Json &Member(const Json &obj, std::string_view key, const std::string &path)
{
    const Json *found = FindMember(RequireObject(obj, path), key);
    if (!found)
        ThrowMissingKey(key, Child(path, key));
    return *found;
}

bool RequireBool(const Json &value, const std::string &path)
{
    if (!value.is_boolean())
        ThrowWrongType(path, u"布林值"_s, value);
    return value.get<bool>();
}

// A field length: a whole number of characters in the range of an Integer. Anything else
// (1e20, -1, 3.5) is a fault of the definitions; converting it would be undefined.
qint64 RequireLength(const Json &value, const std::string &path)
{
    if (!value.is_number())
        ThrowWrongType(path, u"數值"_s, value);
    constexpr qint64 kMaxLength = std::numeric_limits<int>::max();
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= std::uint64_t(kMaxLength))
            return qint64(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v >= 0 && v <= kMaxLength)
            return v;
    } else {
        const double v = value.get<double>();
        if (v >= 0 && v <= double(kMaxLength) && std::trunc(v) == v)
            return qint64(v);
    }
    const std::string key = path.substr(path.rfind('/') + 1);
    ThrowDefinitionError(u"鍵值 \""_s + QString::fromStdString(key) + u"\" 應為0到"_s +
                             QString::number(kMaxLength) + u"的整數，實為 "_s +
                             QString::fromStdString(value.dump()),
                         path);
}

QString RequireString(const Json &value, const std::string &path)
{
    if (!value.is_string())
        ThrowWrongType(path, u"字串"_s, value);
    return QString::fromStdString(value.get_ref<const std::string &>());
}

// An absent key yields a null string, but a key that is present with another type, JSON null
// included, raises an error.
QString OptionalString(const Json &field, std::string_view key, const std::string &path)
{
    const Json *value = FindMember(field, key);
    return value ? RequireString(*value, Child(path, key)) : QString();
}

QStringList OptionalStringArray(const Json &field, std::string_view key, const std::string &path)
{
    const Json *value = FindMember(field, key);
    if (!value)
        return {};
    const std::string where = Child(path, key);
    if (!value->is_array())
        ThrowWrongType(where, u"字串陣列"_s, *value);
    QStringList out;
    for (const Json &item : *value)
        out.append(RequireString(item, where));
    return out;
}

// ---------------------------------------------------------------------------------------
// The text of the file: strict UTF-8, read a piece at a time and split into lines and values
// in place, in one pass that validates it, counts the UTF-16 code units of every value and
// splits it.

// Raises the strict decoder's error for bytes that are not UTF-8.
[[noreturn]] void RaiseNotUtf8(const char *begin, const char *end)
{
    plat::decodeUtf8Strict(QByteArrayView(begin, end - begin)); // raises the decoder's error
    plat::decodeUtf8Strict(QByteArrayView("\xFF", 1));          // the same error, should the bytes pass
    throw EEncodingError(QString());
}

// UTF-16 code units per byte of valid UTF-8; 0xFF marks the bytes that end a plain value.
constexpr uchar kStop = 0xFF;
// Adding these up gives the UTF-16 length without decoding: continuation bytes count 0, lead bytes
// from 0xF0 up count 2 for a surrogate pair, others 1. The three bytes of 中 give 1 + 0 + 0 = 1.
// NUL is a stop so that ReadPlain finds the end of the text with the same lookup.
constexpr std::array<uchar, 256> kUnits = [] {
    std::array<uchar, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = (b & 0xC0) == 0x80 ? 0 : (b >= 0xF0 ? 2 : 1);
    for (int b : {int('|'), int('\r'), int('\n'), 0})
        t[size_t(b)] = kStop;
    return t;
}();

// For text between quotes, where a stop byte such as "|" is an ordinary character of one unit.
qsizetype UnitsOf(uchar byte)
{
    return kUnits[byte] == kStop ? 1 : kUnits[byte];
}

// One value of a line, in the file's bytes.
struct TValueSpan
{
    const char *Begin; // after an opening double quote
    const char *End;
    qsizetype Units; // UTF-16 length of the value as read
    bool Quoted;     // read between double quotes: a doubled one stands for one
};

// A line keeps this many of its values at most and only counts the others: a line with more
// values than its definition has fields is a value-count finding whatever they hold, and a
// line of a million "|" must not take a million spans.
constexpr size_t kKeptValues = 4096;

// Lengths that no value exceeds: those of the values past the fields of a sub-table, and of
// every value of a line split without expected lengths.
constexpr qsizetype kLengthsPadding = 64;
constexpr std::array<qint64, kLengthsPadding> kNoLengths = [] {
    std::array<qint64, kLengthsPadding> lengths{};
    lengths.fill(std::numeric_limits<qint64>::max());
    return lengths;
}();

// The values of one line: all of them counted, the first Limit of them kept. Given the
// lengths of the fields that the line is expected to have, every value is compared with its
// field's length on the way, so that a line of that sub-table needs no values kept but those
// that name its table and serial.
struct TLineValues
{
    std::vector<TValueSpan> Kept;
    qsizetype Count = 0;
    size_t Limit = kKeptValues;
    // The expected lengths, LengthCount of them followed by kLengthsPadding that no value
    // exceeds; none expected: only those.
    const qint64 *Lengths = kNoLengths.data();
    qsizetype LengthCount = 0;
    // The same lengths + 1 (the distance from a value's bar to the one before it that its
    // bytes may take), for the first LengthCount.
    const qint32 *Gaps = nullptr;
    bool TooLong = false; // a value longer than its field's length

    void Add(const TValueSpan &v)
    {
        if (Count < LengthCount && v.Units > Lengths[Count])
            TooLong = true;
        if (Kept.size() < Limit)
            Kept.push_back(v);
        ++Count;
    }
    void Clear()
    {
        Kept.clear();
        Count = 0;
        TooLong = false;
    }
};

bool AtLineEnd(const char *p, const char *end)
{
    return p == end || *p == '\r' || *p == '\n';
}

// The UTF-16 length of a value's bytes; raises the decoder's error when they are not UTF-8.
[[gnu::noinline]] qsizetype Utf8ValueUnits(const char *begin, const char *end)
{
    // A value of Chinese characters is looked at five characters at a time (the text's
    // buffer has room to read past its end).
    if ((end - begin) % 3 == 0) {
        const char *p = begin;
        for (; end - p >= 15 && IsPlainThreeByteRun(p, 15); p += 15) {
        }
        if (p == end || (end - p < 15 && IsPlainThreeByteRun(p, int(end - p))))
            return (end - begin) / 3;
    }
    const qsizetype units = Utf8Utf16Length(QByteArrayView(begin, end - begin));
    if (units < 0)
        RaiseNotUtf8(begin, end);
    return units;
}

// What SplitPlainLine knows of the values so far; inlined, it lives in registers. Offsets
// count from the base of the text's masks.
struct TPlainSplit
{
    const char *Base;
    TLineValues &Values;
    const qsizetype Limit;
    const qint64 *const Lengths;
    const qsizetype LengthCount;
    qsizetype ValueBegin;
    qsizetype LastHigh; // of the last byte of 0x80 or above before the word
    qsizetype Count = 0;
    bool TooLong = false;
    // The bytes outside ASCII from the first of a run to its last (ASCII between them is UTF-8
    // too), validated when the run is over: a run goes on into the next word only when that
    // word starts with one. None: RunFirst < 0.
    qsizetype RunFirst = -1;
    qsizetype RunLast = -2;
};

[[gnu::always_inline]] inline void AddPlain(TPlainSplit &s, qsizetype at, qsizetype units)
{
    if (s.Count < s.LengthCount)
        s.TooLong |= units > s.Lengths[s.Count];
    if (s.Count < s.Limit)
        s.Values.Kept.push_back({s.Base + s.ValueBegin, s.Base + at, units, false});
    ++s.Count;
    s.ValueBegin = at + 1;
}

// The units of the value that ends at `at` in the word at wordBase; one with a byte outside
// ASCII is validated, and with it the run of such bytes that lies inside it.
[[gnu::always_inline]] inline qsizetype UnitsTo(TPlainSplit &s, qsizetype at, quint64 high,
                                                qsizetype wordBase)
{
    const quint64 below = high & ((quint64(1) << (at - wordBase)) - 1);
    const qsizetype highBefore = below ? wordBase + 63 - std::countl_zero(below) : s.LastHigh;
    if (highBefore < s.ValueBegin)
        return at - s.ValueBegin;
    const qsizetype units = Utf8ValueUnits(s.Base + s.ValueBegin, s.Base + at);
    if (s.RunFirst >= s.ValueBegin && s.RunLast < at)
        s.RunFirst = -1;
    return units;
}

// A value whose bytes may not be its code units, or that is kept: its units exactly, kept
// when it is among the first Limit, compared with its field's length (no value exceeds the
// padding).
[[gnu::always_inline]] inline void AddExactly(TPlainSplit &s, qsizetype at, quint64 high, qsizetype wordBase,
                                              qint64 length)
{
    const qsizetype units = UnitsTo(s, at, high, wordBase);
    if (s.Count < s.Limit)
        s.Values.Kept.push_back({s.Base + s.ValueBegin, s.Base + at, units, false});
    s.TooLong |= units > length;
    ++s.Count;
    s.ValueBegin = at + 1;
}

// Splits the line at p into values at every "|", going by the masks of the text that the
// line is part of (which ends at end), and validates its bytes outside ASCII as UTF-8 (a line
// is its values, its bars and its break, so all of its bytes are). A value's bytes are at
// least its UTF-16 code units, so only a value that is kept or has more bytes than its field
// has units is counted exactly. Returns the end of the line's text, or nullptr for a line
// that holds a double quote, which the reader of quoted values splits. A line that runs to
// end is split only when the text ends there (final); else end is returned at once.
K01_HOT_LOOP const char *SplitPlainLine(const TTextMasks &masks, const char *p, const char *end, bool final,
                                        TLineValues &values)
{
    values.Clear();
    const char *base = masks.Base();
    const qsizetype start = p - base;
    const qsizetype size = end - base;
    if (start >= size)
        return end; // nothing left: no value
    TPlainSplit s{base,  values,   qsizetype(values.Limit), values.Lengths, values.LengthCount,
                  start, start - 1};
    const auto closeRun = [&] {
        if (s.RunFirst >= 0)
            Utf8ValueUnits(base + s.RunFirst, base + s.RunLast + 1);
        s.RunFirst = -1;
    };
    const auto done = [&](const char *lineEnd) {
        closeRun();
        values.Count = s.Count;
        values.TooLong = s.TooLong;
        return lineEnd;
    };
    for (qsizetype word = start / 64;; ++word) {
        const qsizetype wordBase = word * 64;
        const quint64 inLine = wordBase < start ? ~quint64(0) << (start - wordBase) : ~quint64(0);
        const quint64 others = masks.Others(word) & inLine;
        // What lies before the first line break or double quote of the word.
        const quint64 before = inLine & (others ? (quint64(1) << std::countr_zero(others)) - 1 : ~quint64(0));
        const quint64 high = masks.High(word) & before;
        quint64 bars = masks.Bars(word) & before;
        if (high != 0) {
            const qsizetype first = wordBase + std::countr_zero(high);
            if (first != s.RunLast + 1) {
                closeRun();
                s.RunFirst = first;
            }
            s.RunLast = wordBase + 63 - std::countl_zero(high);
        }
        // The lengths have room for the 64 values a word can end past the last field.
        const qint64 *lengths = s.Count <= s.LengthCount ? s.Lengths + s.Count : kNoLengths.data();
        for (qsizetype k = 0; bars != 0; bars &= bars - 1, ++k) {
            if (s.Count >= s.Limit && s.Count >= s.LengthCount) {
                // Values neither kept nor compared with a length: only counted.
                s.Count += std::popcount(bars);
                s.ValueBegin = wordBase + 64 - std::countl_zero(bars);
                break;
            }
            const qsizetype at = wordBase + std::countr_zero(bars);
            if (s.Count < s.Limit || at - s.ValueBegin > lengths[k]) {
                AddExactly(s, at, high, wordBase, lengths[k]);
                continue;
            }
            ++s.Count;
            s.ValueBegin = at + 1;
        }
        if (others != 0) {
            const qsizetype at = wordBase + std::countr_zero(others);
            if (base[at] == '"')
                return nullptr;
            if (at == start)
                return done(p); // an empty line has no value
            AddPlain(s, at, UnitsTo(s, at, high, wordBase));
            return done(base + at);
        }
        if (high != 0)
            s.LastHigh = s.RunLast;
        if (wordBase + 64 >= size) {
            if (!final)
                return end;
            AddPlain(s, size, UnitsTo(s, size, 0, size)); // the line runs to the end of the text
            return done(end);
        }
    }
}

// Whether any byte of [from, to) (offsets from the masks' base) is 0x80 or above.
bool HasHigh(const TTextMasks &masks, qsizetype from, qsizetype to)
{
    const qsizetype last = (to - 1) / 64;
    for (qsizetype word = from / 64; word <= last; ++word) {
        quint64 high = masks.High(word);
        if (word == from / 64)
            high &= ~quint64(0) << (from % 64);
        if (word == last && to % 64 != 0)
            high &= (quint64(1) << (to % 64)) - 1;
        if (high != 0)
            return true;
    }
    return false;
}

// Keeps the first `kept` values of a line split at once, value v ending at endOf(v) and
// starting after the end of the one before (the first at start), offsets from the masks' base;
// one outside ASCII is counted exactly, which validates it. Then validates the line's bytes
// outside ASCII, from the first to the last (ASCII between them is UTF-8 too), unless a kept
// value held them all. firstHigh and lastHigh are -1 for a line without such bytes.
template <typename TEndOf>
[[gnu::always_inline]] inline void KeepValues(const TTextMasks &masks, TLineValues &values, qsizetype kept,
                                              qsizetype start, TEndOf endOf, qsizetype firstHigh,
                                              qsizetype lastHigh)
{
    const char *const base = masks.Base();
    qsizetype checkedFrom = -1, checkedTo = -1;
    for (qsizetype v = 0; v < kept; ++v) {
        const qsizetype from = v == 0 ? start : endOf(v - 1) + 1;
        const qsizetype to = endOf(v);
        qsizetype units = to - from;
        if (from <= lastHigh && to > firstHigh && HasHigh(masks, from, to)) {
            units = Utf8ValueUnits(base + from, base + to);
            checkedFrom = from;
            checkedTo = to;
        }
        values.Kept.push_back({base + from, base + to, units, false});
    }
    if (firstHigh >= 0 && (firstHigh < checkedFrom || lastHigh >= checkedTo))
        Utf8ValueUnits(base + firstHigh, base + lastHigh + 1);
}

// Splits the line at p as SplitPlainLine does, for a line that ends inside the text, has no
// double quote, and is split without lengths, of which at most three values are kept (the
// line after one with the wrong count of values): the bars of the kept values are found, the
// others only counted a word at a time. Returns the end of the line's text, or nullptr for a
// line that SplitPlainLine must split.
K01_HOT_LOOP const char *SplitCountedLine(const TTextMasks &masks, const char *p, TLineValues &values)
{
    const char *const base = masks.Base();
    const qsizetype start = p - base;
    const qsizetype size = masks.Size();
    if (values.Limit > 3 || values.LengthCount > 0 || start >= size)
        return nullptr;
    const TTextMasks::TWord *const words = masks.Words();
    // The line's end: its first line break or double quote.
    const qsizetype first = start / 64;
    qsizetype last = first;
    quint64 others = words[first].Others & (~quint64(0) << (start % 64));
    while (others == 0) {
        if (++last * 64 >= size)
            return nullptr; // the line runs past the text
        others = words[last].Others;
    }
    const qsizetype at = last * 64 + std::countr_zero(others);
    if (at == start || base[at] == '"')
        return nullptr; // an empty line, or one with a double quote
    const qsizetype limit = qsizetype(values.Limit);
    std::array<qsizetype, 4> bar{}; // of the kept values' ends
    qsizetype count = 0;            // bars in the line
    qsizetype firstHigh = -1, lastHigh = -1;
    for (qsizetype word = first; word <= last; ++word) {
        quint64 inLine = ~quint64(0);
        if (word == first)
            inLine <<= start % 64;
        if (word == last)
            inLine &= (quint64(1) << (at % 64)) - 1;
        if (const quint64 high = words[word].High & inLine) {
            if (firstHigh < 0)
                firstHigh = word * 64 + std::countr_zero(high);
            lastHigh = word * 64 + 63 - std::countl_zero(high);
        }
        quint64 bars = words[word].Bars & inLine;
        for (; bars != 0 && count < limit; bars &= bars - 1)
            bar[size_t(count++)] = word * 64 + std::countr_zero(bars);
        count += std::popcount(bars);
    }
    if (count < limit)
        bar[size_t(count)] = at; // the line's end closes its last value
    values.Kept.clear();
    values.Count = count + 1;
    values.TooLong = false;
    KeepValues(
        masks, values, std::min(limit, count + 1), start, [&](qsizetype v) { return bar[size_t(v)]; },
        firstHigh, lastHigh);
    return base + at;
}

// For each byte of a mask, the positions of its set bits, one to a byte from the lowest.
constexpr std::array<quint64, 256> kBitPositions = [] {
    std::array<quint64, 256> positions{};
    for (int b = 0; b < 256; ++b) {
        int n = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if ((b >> bit) & 1)
                positions[size_t(b)] |= quint64(bit) << (8 * n++);
        }
    }
    return positions;
}();

// The bits of a word below `count` (0 to 64).
[[gnu::always_inline]] inline quint64 BitsBelow(qsizetype count)
{
    return count >= 64 ? ~quint64(0) : (quint64(1) << count) - 1;
}

// Splits the line at p as SplitPlainLine does, for the usual line split against lengths: one
// that ends within the three words from the one it starts in, has no double quote, and of
// which at most three values are kept. Its steps take the same way for every such line,
// however its bars fall, so that their branches are well predicted: the bars are written out
// as positions from the first word, those of eight bytes of text at a time through a table,
// and the distances between them compared with the fields' gaps four at a time. Only a value
// whose bytes exceed its length is counted exactly, after the line. Returns the end of the
// line's text, or nullptr for a line that SplitPlainLine must split.
K01_HOT_LOOP const char *SplitMeasuredLine(const TTextMasks &masks, const char *p, TLineValues &values)
{
    const char *const base = masks.Base();
    const qsizetype start = p - base;
    const qsizetype first = start / 64;
    if (values.Limit > 3 || values.LengthCount <= 0 || !values.Gaps || first + 3 > (masks.Size() + 63) / 64)
        return nullptr;
    const TTextMasks::TWord *const w = masks.Words() + first;
    const qsizetype origin = first * 64; // positions count from here
    const qsizetype from = start - origin;
    // The line's end: the first line break or double quote of the three words.
    const quint64 o0 = w[0].Others & ~BitsBelow(from), o1 = w[1].Others, o2 = w[2].Others;
    const qsizetype end = o0   ? std::countr_zero(o0)
                          : o1 ? 64 + std::countr_zero(o1)
                               : 128 + std::countr_zero(o2);
    if (end >= 192 || end == from || base[origin + end] == '"')
        return nullptr; // a longer line, an empty one, or one with a double quote
    // The three words' bars and bytes outside ASCII that lie in the line.
    std::array<quint64, 3> bars{}, high{};
    for (int i = 0; i < 3; ++i) {
        const quint64 inLine = ~BitsBelow(std::max<qsizetype>(from - 64 * i, 0)) &
                               BitsBelow(std::max<qsizetype>(end - 64 * i, 0));
        bars[size_t(i)] = w[i].Bars & inLine;
        high[size_t(i)] = w[i].High & inLine;
    }
    // The bars' positions, then the line's end.
    std::array<quint8, 192 + 16> at;
    quint8 *out = at.data();
    quint64 offsets = 0; // the position of a byte's first bit, in every byte
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 8; ++j, offsets += 0x0808080808080808ull) {
            const unsigned byte = unsigned(bars[size_t(i)] >> (8 * j)) & 0xFF;
            const quint64 positions = kBitPositions[byte] + offsets;
            std::memcpy(out, &positions, sizeof positions);
            out += std::popcount(byte);
        }
    }
    const qsizetype count = out - at.data(); // bars in the line
    *out = quint8(end);
    const qsizetype valueCount = count + 1;
    // Distances that make a value's bytes exceed its length.
    const qint64 *const lengths = values.Lengths;
    const qint32 *const gaps = values.Gaps;
    const qsizetype compared = std::min(valueCount, values.LengthCount);
    qint32 previous = qint32(from - 1);
    qint32 over = 0; // negative once a distance exceeded its gap
    qsizetype k = 0;
    for (; k + 4 <= compared; k += 4) {
        const qint32 a0 = at[size_t(k)], a1 = at[size_t(k + 1)], a2 = at[size_t(k + 2)],
                     a3 = at[size_t(k + 3)];
        over |= (gaps[k] - (a0 - previous)) | (gaps[k + 1] - (a1 - a0)) | (gaps[k + 2] - (a2 - a1)) |
                (gaps[k + 3] - (a3 - a2));
        previous = a3;
    }
    for (; k < compared; ++k) {
        const qint32 here = at[size_t(k)];
        over |= gaps[k] - (here - previous);
        previous = here;
    }
    // The first and last bytes outside ASCII, as offsets from the masks' base.
    const qsizetype firstHigh = high[0]   ? origin + std::countr_zero(high[0])
                                : high[1] ? origin + 64 + std::countr_zero(high[1])
                                : high[2] ? origin + 128 + std::countr_zero(high[2])
                                          : -1;
    const qsizetype lastHigh = high[2]   ? origin + 191 - std::countl_zero(high[2])
                               : high[1] ? origin + 127 - std::countl_zero(high[1])
                               : high[0] ? origin + 63 - std::countl_zero(high[0])
                                         : -1;
    const auto hasHigh = [&](qsizetype a, qsizetype b) {
        return origin + a <= lastHigh && origin + b > firstHigh && HasHigh(masks, origin + a, origin + b);
    };
    bool tooLong = false;
    if (over < 0) {
        for (qsizetype k = 0; k < compared && !tooLong; ++k) {
            const qsizetype a = k == 0 ? from : at[size_t(k - 1)] + 1, b = at[size_t(k)];
            if (b - a > lengths[k])
                tooLong = !hasHigh(a, b) || Utf8ValueUnits(base + origin + a, base + origin + b) > lengths[k];
        }
    }
    values.Kept.clear();
    values.Count = valueCount;
    values.TooLong = tooLong;
    KeepValues(
        masks, values, std::min(qsizetype(values.Limit), valueCount), start,
        [&](qsizetype v) { return origin + at[size_t(v)]; }, firstHigh, lastHigh);
    return base + origin + end;
}

const char *ReadPlain(const char *p, const char *end, TLineValues &values)
{
    const char *q = p;
    qsizetype units = 0;
    for (;;) {
        const uchar u = kUnits[uchar(*q)];
        if (u != kStop) {
            units += u;
        } else if (*q == '\0' && q != end) {
            units += 1; // a NUL inside the line is an ordinary character
        } else {
            break;
        }
        ++q;
    }
    values.Add({p, q, units, false});
    return q;
}

// From an opening double quote to its closing one (or to the end of the line).
const char *ReadQuoted(const char *p, const char *end, TLineValues &values)
{
    const char *q = p + 1;
    qsizetype units = 0;
    while (!AtLineEnd(q, end)) {
        if (*q != '"') {
            units += UnitsOf(uchar(*q));
            ++q;
        } else if (q + 1 < end && q[1] == '"') {
            units += 1;
            q += 2;
        } else {
            values.Add({p + 1, q, units, true});
            return q + 1;
        }
    }
    values.Add({p + 1, q, units, true});
    return q;
}

// A line with a double quote, validated as a whole first: a value that begins with a double
// quote is read up to the closing one, the quotes removed; text right after a closing quote
// starts a value of its own. Needs a NUL at end.
const char *SplitQuotedLine(const char *p, const char *end, bool final, TLineValues &values)
{
    const char *lineEnd = FindLineBreak(p, end);
    if (lineEnd == end && !final)
        return end;
    if (!IsWellFormedUtf8(QByteArrayView(p, lineEnd - p)))
        RaiseNotUtf8(p, lineEnd);
    values.Clear();
    while (!AtLineEnd(p, end)) {
        p = (*p == '"') ? ReadQuoted(p, end, values) : ReadPlain(p, end, values);
        if (p != end && *p == '|') {
            ++p;
            if (AtLineEnd(p, end))
                values.Add({p, p, 0, false});
        }
    }
    return p;
}

// Splits the line at p at every "|" into values; an empty line has none, a "|" at the end
// adds an empty last value. Returns the end of the line's text (its line break or end; a
// line that runs to end is split only when final). Raises the decoder's error when the line
// is not UTF-8. The masks are those of the text from p or before it to end, which is
// followed by a NUL.
const char *SplitLine(const TTextMasks &masks, const char *p, const char *end, bool final,
                      TLineValues &values)
{
    if (const char *lineEnd = SplitPlainLine(masks, p, end, final, values))
        return lineEnd;
    return SplitQuotedLine(p, end, final, values);
}

// Validates what is left of the text, a piece at a time; raises the decoder's error when it
// is not UTF-8.
void RequireUtf8Rest(TFileChunks &text)
{
    for (;;) {
        const char *p = text.Begin();
        const char *end = text.End();
        // Up to the last character that may go on in the next piece.
        const char *cut = end;
        for (const char *r = end; !text.AtEof() && r > p && r > end - 4; --r) {
            const auto b = uchar(r[-1]);
            if (b < 0x80)
                break;
            if (b >= 0xC0) {
                cut = r - 1;
                break;
            }
        }
        if (!IsWellFormedUtf8(QByteArrayView(p, cut - p)))
            RaiseNotUtf8(p, cut);
        text.Consume(cut);
        if (text.AtEof())
            return;
        text.ReadMore();
    }
}

// CR LF is one break, and so is a lone CR or LF. Taking CR LF as two would add an empty line,
// which CheckLine reports as a finding.
const char *SkipLineBreak(const char *p, const char *end)
{
    if (p == end)
        return p;
    if (*p == '\r' && p + 1 < end && p[1] == '\n')
        return p + 2;
    return p + 1;
}

QString ValueText(const TValueSpan &v)
{
    QString text = plat::decodeUtf8(QByteArrayView(v.Begin, v.End - v.Begin));
    if (v.Quoted)
        text.replace(u"\"\""_s, u"\""_s);
    return text;
}

// The bytes of a value as read; scratch holds them when doubled quotes had to be undone.
std::string_view ValueBytes(const TValueSpan &v, std::string &scratch)
{
    const std::string_view raw(v.Begin, size_t(v.End - v.Begin));
    // ReadQuoted leaves quotes in a span only as pairs, so without one the file's bytes serve as
    // they are. Otherwise the returned view points into scratch and holds until scratch changes.
    if (!v.Quoted || raw.find('"') == std::string_view::npos)
        return raw;
    scratch.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        scratch += raw[i];
        if (raw[i] == '"')
            ++i;
    }
    return scratch;
}

// ---------------------------------------------------------------------------------------
// Constraint keywords.

bool AllChars(const QString &value, bool (*test)(char16_t))
{
    for (QChar c : value) {
        if (!test(c.unicode()))
            return false;
    }
    return true;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// A definition "1..12" is cut at index 1 into lo "1" and hi "12", both inclusive: 12 passes and 13
// fails. A minus sign already fails the digit test.
bool IntRangeHolds(const QString &value, const QString &definition)
{
    if (!AllChars(value, IsDigit))
        return false;
    const qsizetype cut = definition.indexOf(u".."_s);
    const QString lo = cut < 0 ? definition : definition.left(cut);
    const QString hi = cut < 0 ? QString() : definition.mid(cut + 2);
    const qint64 v = plat::strToInt64Def(value, 0);
    return plat::strToInt64Def(lo, 0) <= v && v <= plat::strToInt64Def(hi, 0);
}

// The side of the decimal point that FloatHolds tests, so that three keywords can share one
// definition such as "3.2".
enum class TFloatPart
{
    All,
    Int,
    Dec
};

// The definition holds digit counts: "3.2" allows three digits before the point and two after. For
// -123.45 the sign is dropped and 3 and 2 digits are counted, so it passes. 1234.5 has four before
// the point and fails All and Int, but passes Dec.
bool FloatHolds(const QString &value, const QString &definition, TFloatPart part)
{
    QString v = plat::trim(value);
    // A lone "-" keeps its sign and therefore fails the character test that follows.
    if (v.size() >= 2 && v.at(0) == u'-')
        v.remove(0, 1);
    if (v.count(u'.') > 1 || !AllChars(v, [](char16_t c) { return IsDigit(c) || c == u'.'; }))
        return false;
    const qsizetype defDot = definition.indexOf(u'.');
    if (defDot < 1)
        return false;
    const qint64 maxInt = plat::strToInt64Def(definition.left(defDot), 0);
    const qint64 maxDec = plat::strToInt64Def(definition.mid(defDot + 1), 0);
    const qsizetype dot = v.indexOf(u'.');
    const qsizetype intLen = dot < 0 ? v.size() : dot;
    const qsizetype decLen = dot < 0 ? 0 : v.size() - dot - 1;
    // An empty value or a lone "." has no digits and passes. A value like .5 goes on and fails All
    // and Int, which want a digit before the point.
    if (intLen == 0 && decLen == 0)
        return true;
    const bool intOk = intLen > 0 && intLen <= maxInt;
    const bool decOk = decLen <= maxDec;
    switch (part) {
    case TFloatPart::All:
        return intOk && decOk;
    case TFloatPart::Int:
        return intOk;
    case TFloatPart::Dec:
        return decOk;
    }
    return false;
}

// The finding of a failed keyword; empty for keywords that report nothing.
QString ConstraintMessage(qint64 n, qsizetype f, const QString &v, const QString &keyword,
                          const QString &definition)
{
    const QString head =
        u"         媒體檔第"_s + QString::number(n) + u"行的第"_s + QString::number(f) + u"欄位定義應"_s;
    const QString quoted = u"【"_s + v + u"】"_s;
    const qsizetype dot = definition.indexOf(u'.');
    if (keyword == u"ASCII")
        return head + u"不得有全形字，"_s + quoted + u"當中包含全形字元"_s;
    if (keyword == u"NONASCII")
        return head + u"全為中文或全形字，"_s + quoted + u"當中包含半形字元"_s;
    if (keyword == u"NUMBER")
        return head + u"為數字，"_s + quoted + u"當中包含非數字之字元"_s;
    if (keyword == u"INTRANGE")
        return head + u"為數字，並介於"_s + QString(definition).replace(u".."_s, u"到"_s) + u"之間，"_s +
               quoted + u"並未在定義範圍之內"_s;
    if (keyword == u"FLOATALLLENGTH")
        return head + u"為數字，其整數長度應小於或等於"_s +
               QString(definition).replace(u"."_s, u"，而小數的長度應小於或等於"_s) + u"，"_s + quoted +
               u"並未在定義範圍之內"_s;
    if (keyword == u"FLOATINTLENGTH")
        return head + u"為數字，其整數長度應小於或等於"_s + (dot < 0 ? definition : definition.left(dot)) +
               u"，"_s + quoted + u"並未在定義範圍之內"_s;
    if (keyword == u"FLOATDECLENGTH")
        return head + u"為數字，其小數長度應小於或等於"_s + (dot < 0 ? QString() : definition.mid(dot + 1)) +
               u"，"_s + quoted + u"並未在定義範圍之內"_s;
    return {};
}

// ---------------------------------------------------------------------------------------
// The check of one file.

struct TFieldRule
{
    bool Resolved = false;
    qint64 Length = 0;
    QString Definition; // range, else decdefinition
    QStringList Constraints;
};

struct TSubTable
{
    const Json *Node = nullptr;
    std::string Path;
    const Json *Definitions = nullptr; // resolved on first use
    std::vector<TFieldRule> Fields;
    // Once a line has had all its fields checked: the fields' lengths (followed by
    // kLengthsPadding that no value exceeds), when no field has a constraint, so that the
    // lines of this sub-table have their lengths checked as they are split.
    bool Settled = false;
    std::vector<qint64> Lengths;
    std::vector<qint32> Gaps; // TLineValues::Gaps of those lengths
};

struct TTable
{
    std::string Name;
    std::string Path;
    const Json *Node = nullptr;
    bool Resolved = false;
    bool WithSerialNo = false;
    const Json *SubTables = nullptr;
    // The members of subTables in their order, each with its sub-table once it was used.
    struct TMember
    {
        std::string_view Key;
        quint64 Packed; // of a key of at most eight bytes
        const Json *Node;
        TSubTable *Sub;
    };
    std::vector<TMember> Members;
    // The members whose keys have at most seven bytes, as TaggedKey has them.
    std::vector<quint64> ShortKeys;
    std::vector<TMember *> ShortMembers;
    const Json *SerialNoNode = nullptr; // resolved on first use
    TSubTable *SerialNoSub = nullptr;
};

// The lines of one list of the report, kept as UTF-8 however many there are.
class TReportLines
{
public:
    void append(QStringView line) { FLines->append(line); }
    bool appendLikeLast(const std::vector<std::string_view> &runs) { return FLines->appendLikeLast(runs); }
    bool appendNext(quint64 incremented) { return FLines->appendNext(incremented); }
    bool isEmpty() const { return FLines->isEmpty(); }
    std::shared_ptr<const TPieceText> Lines() const { return FLines; }

private:
    std::shared_ptr<TTextLineList> FLines = std::make_shared<TTextLineList>();
};

std::shared_ptr<const TPieceText> OneLine(const QString &line)
{
    auto lines = std::make_shared<TTextLineList>();
    lines->append(line);
    return lines;
}

// Where FindTableAndSerial gets the table name: the code's first letter plus value 3, the code as
// given, or value 2 of the line. In the last case the serial number is value 3, otherwise value 2.
enum class TTableMode
{
    PickByValue3,
    Fixed,
    FromValues
};

class TFormatCheck
{
public:
    TFormatCheck(const Json &root, bool doFieldChecks, const QString &tableCode)
        : FRoot(root), FDoFieldChecks(doFieldChecks), FCode(tableCode.toStdString())
    {
        if (tableCode == u"X00" || tableCode == u"C00")
            FMode = TTableMode::PickByValue3;
        else
            FMode = tableCode.isEmpty() ? TTableMode::FromValues : TTableMode::Fixed;
        FNamingValues = FMode == TTableMode::Fixed ? 2 : 3;
    }

    // Checks every line of the text, validating it as UTF-8 on the way. Should anything but
    // the text's encoding end the check early, the rest of the text is validated first, so
    // that a text that is not UTF-8 always raises the decoder's error.
    void Run(TFileChunks &text);
    void AddStructure(QString line)
    {
        FLastCount.Valid = false;
        FStructure.append(std::move(line));
        FClean = false;
        FSplitClean = false;
    }
    int Report(const TFormatMessageEvent &callback);

private:
    void CheckLine();
    // Sets the table's name; returns the serial's bytes.
    std::string_view FindTableAndSerial();
    TTable *LookUpTable(std::string_view name);
    TSubTable *LookUpSubTable(TTable &table, std::string_view serial);
    TSubTable *SubTableOf(const TTable &table, const Json *node, std::string_view name);
    void Settle(TSubTable &sub);
    const TFieldRule &FieldRule(TSubTable &sub, qsizetype f);
    void CheckFields(TSubTable &sub);
    // "第n行, 表號: t, 流水號: s" of the current line.
    QString Where() const;
    void AppendWhere(QString &out) const;
    bool AddLikeLastCount(qsizetype count, qsizetype defined);

    const Json &FRoot;
    const bool FDoFieldChecks;
    const std::string FCode;
    TTableMode FMode = TTableMode::Fixed;
    size_t FNamingValues = 3; // the values that name table and serial: the first two or three
    const Json *FTables = nullptr;
    std::vector<std::unique_ptr<TTable>> FTableCache;
    std::unordered_map<const Json *, std::unique_ptr<TSubTable>> FSubTableCache;
    TTable *FTable = nullptr; // of the current line
    bool FFixedTableLooked = false;
    // The sub-table of the last line whose fields were checked, when it is settled: the next
    // line is split against its lengths.
    const TSubTable *FExpected = nullptr;
    const TSubTable *FSplitAgainst = nullptr; // whose lengths the current line was split against

    // The current line.
    qint64 FLineNo = 0;
    const char *FLineBegin = nullptr;
    const char *FEnd = nullptr;
    TLineValues FValues;
    TTextMasks FMasks; // of the text read
    std::string_view FTableName;
    size_t FSerialIndex = 1; // of the value that holds the serial
    std::string FTableScratch, FSerialScratch, FValueScratch;

    TReportLines FStructure;
    TReportLines FConstraints;
    QString FLine; // a report line being made
    // The value-count finding that was the last line of the structure report, when its table
    // and serial were ASCII: a line whose table and serial have the same characters around
    // their digits differs from it only in its digits.
    struct
    {
        bool Valid = false;
        std::string Key; // table and serial, each run of digits one mark
        // When its serial was digits only: its table and the runs of digits in it, for a
        // line of the same table whose serial is digits only has the same key.
        bool DigitSerial = false;
        std::string Table;
        std::vector<std::string> TableRuns;
        std::array<char, 32> Serial{}; // then, when it has at most 32 digits
        size_t SerialSize = 0;
    } FLastCount;
    std::string FKey;
    std::vector<std::string_view> FRuns;
    size_t FTableRuns = 0; // of FRuns after the line number: the table's
    std::array<std::array<char, 24>, 3> FNumbers{};
    // The line number, count and definition's count of the last value-count finding.
    std::array<qint64, 3> FNumberValues{-1, -1, -1};
    bool FLastCountMismatch = false; // the last line had the wrong count of values
    // FClean falls on a structure or count finding, FSplitClean on a structure finding alone,
    // FLengthsClean on a count or length finding.
    bool FClean = true;
    bool FSplitClean = true;
    bool FLengthsClean = true;
};

void TFormatCheck::Run(TFileChunks &text)
{
    if (std::string_view(text.Begin(), size_t(text.End() - text.Begin())).starts_with(kUtf8Bom))
        text.Consume(text.Begin() + kUtf8Bom.size());
    try {
        FTables = &RequireObject(Member(FRoot, "tableDefinitions", {}), "tableDefinitions");
        bool classified = false; // whether FMasks are those of the text read
        for (;;) {
            const char *p = text.Begin();
            const char *end = text.End();
            if (p == end) {
                if (text.AtEof())
                    return;
                text.ReadMore();
                classified = false;
                continue;
            }
            // The values that name table and serial, where the line is likely split against
            // the lengths of the last or has the wrong count as the last had; else all.
            // A line after one with the wrong count likely has it too, and then needs no
            // lengths compared.
            FValues.Limit = FExpected || FLastCountMismatch ? FNamingValues : kKeptValues;
            FSplitAgainst = FLastCountMismatch ? nullptr : FExpected;
            FValues.Lengths = FSplitAgainst ? FSplitAgainst->Lengths.data() : kNoLengths.data();
            FValues.LengthCount =
                FSplitAgainst ? qsizetype(FSplitAgainst->Lengths.size()) - kLengthsPadding : 0;
            FValues.Gaps = FSplitAgainst ? FSplitAgainst->Gaps.data() : nullptr;
            if (!classified) {
                FMasks.Classify(p, end);
                classified = true;
            }
            const char *lineEnd =
                FSplitAgainst ? SplitMeasuredLine(FMasks, p, FValues) : SplitCountedLine(FMasks, p, FValues);
            if (!lineEnd)
                lineEnd = SplitLine(FMasks, p, end, text.AtEof(), FValues);
            // A line, or its CR, at the end of the piece may go on in the next one.
            if (!text.AtEof() && (lineEnd == end || (*lineEnd == '\r' && lineEnd + 1 == end))) {
                text.ReadMore();
                classified = false;
                continue;
            }
            FLineBegin = p;
            FEnd = end;
            ++FLineNo;
            CheckLine();
            text.Consume(SkipLineBreak(lineEnd, end));
            plat::pumpEvents();
        }
    } catch (const EEncodingError &) {
        throw;
    } catch (...) {
        RequireUtf8Rest(text);
        throw;
    }
}

// Appends a value's text; one of ASCII as its bytes.
void AppendValueText(QString &out, QByteArrayView bytes, bool quoted)
{
    if (quoted || !IsAsciiBytes(bytes)) {
        QString text = plat::decodeUtf8(bytes);
        if (quoted)
            text.replace(u"\"\""_s, u"\""_s);
        out += text;
        return;
    }
    out += QLatin1StringView(bytes.data(), bytes.size());
}

void AppendNumber(QString &out, qint64 n)
{
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    Q_UNUSED(ec);
    out += QLatin1StringView(digits, end - digits);
}

QString TFormatCheck::Where() const
{
    QString where;
    AppendWhere(where);
    return where;
}

void TFormatCheck::AppendWhere(QString &out) const
{
    out += u"第"_s;
    AppendNumber(out, FLineNo);
    out += u"行, 表號: "_s;
    AppendValueText(out, QByteArrayView(FTableName.data(), qsizetype(FTableName.size())), false);
    out += u", 流水號: "_s;
    const TValueSpan &serial = FValues.Kept[FSerialIndex];
    AppendValueText(out, QByteArrayView(serial.Begin, serial.End - serial.Begin), serial.Quoted);
}

TTable *TFormatCheck::LookUpTable(std::string_view name)
{
    for (const auto &cached : FTableCache) {
        if (cached->Name == name)
            return cached.get();
    }
    const Json *node = FindMember(*FTables, name);
    if (!node)
        return nullptr;
    // The oldest entry makes room once 64 are held. That frees its TTable, so a pointer from an
    // earlier call must not be kept; the sub-tables belong to FSubTableCache and stay.
    if (FTableCache.size() >= 64)
        FTableCache.erase(FTableCache.begin());
    auto table = std::make_unique<TTable>();
    table->Name = std::string(name);
    table->Path = "tableDefinitions/" + table->Name;
    table->Node = node;
    FTableCache.push_back(std::move(table));
    return FTableCache.back().get();
}

// A key of at most eight bytes as one number, so that a serial is compared with every key
// of a table at a word a time; longer keys are compared as they are.
quint64 PackedKey(std::string_view key)
{
    quint64 packed = 0;
    const size_t size = key.size();
    if (size >= sizeof packed) {
        std::memcpy(&packed, key.data(), sizeof packed);
    } else if (size >= 4) {
        // Two words of four that overlap where the key is shorter than eight.
        quint32 low = 0, high = 0;
        std::memcpy(&low, key.data(), 4);
        std::memcpy(&high, key.data() + size - 4, 4);
        packed = quint64(low) | quint64(high) << (8 * (size - 4));
    } else {
        for (size_t i = 0; i < size; ++i)
            packed |= quint64(uchar(key[i])) << (8 * i);
    }
    return packed;
}

// A key of at most seven bytes and its size as one number: no two such keys have the same.
quint64 TaggedKey(std::string_view key)
{
    return PackedKey(key) | quint64(key.size()) << 56;
}

bool SameKey(const TTable::TMember &member, std::string_view key, quint64 packed)
{
    if (member.Key.size() != key.size())
        return false;
    return key.size() <= sizeof packed ? member.Packed == packed : member.Key == key;
}

TSubTable *TFormatCheck::LookUpSubTable(TTable &table, std::string_view serial)
{
    if (!table.Resolved) {
        const std::string &path = table.Path;
        table.WithSerialNo =
            RequireBool(Member(*table.Node, "subTableWithSerialNo", path), path + "/subTableWithSerialNo");
        table.SubTables = &RequireObject(Member(*table.Node, "subTables", path), path + "/subTables");
        for (const auto &member : table.SubTables->get_ref<const Json::object_t &>())
            table.Members.push_back({member.first, PackedKey(member.first), &member.second, nullptr});
        for (TTable::TMember &member : table.Members) {
            if (member.Key.size() < 8) {
                table.ShortKeys.push_back(TaggedKey(member.Key));
                table.ShortMembers.push_back(&member);
            }
        }
        table.Resolved = true;
    }
    TTable::TMember *found = nullptr;
    if (serial.size() < 8) {
        // Only a key of its size can be the serial's.
        const quint64 tagged = TaggedKey(serial);
        for (size_t k = 0; k < table.ShortKeys.size() && !found; ++k) {
            if (table.ShortKeys[k] == tagged)
                found = table.ShortMembers[k];
        }
    } else {
        const quint64 packed = PackedKey(serial);
        for (TTable::TMember &member : table.Members) {
            if (SameKey(member, serial, packed)) {
                found = &member;
                break;
            }
        }
    }
    if (found) {
        if (!found->Sub)
            found->Sub = SubTableOf(table, found->Node, serial);
        return found->Sub;
    }
    if (!table.WithSerialNo)
        return nullptr;
    if (!table.SerialNoSub) {
        if (!table.SerialNoNode)
            table.SerialNoNode = &Member(*table.SubTables, "serialNo", table.Path + "/subTables");
        table.SerialNoSub = SubTableOf(table, table.SerialNoNode, "serialNo");
    }
    return table.SerialNoSub;
}

// The sub-table of the node, made on first use, its definitions resolved.
TSubTable *TFormatCheck::SubTableOf(const TTable &table, const Json *node, std::string_view name)
{
    std::unique_ptr<TSubTable> &sub = FSubTableCache[node];
    if (!sub) {
        sub = std::make_unique<TSubTable>();
        sub->Node = node;
        sub->Path = table.Path + "/subTables/" + std::string(name);
    }
    if (!sub->Definitions) {
        sub->Definitions =
            &RequireObject(Member(*node, "definitions", sub->Path), sub->Path + "/definitions");
        sub->Fields.resize(sub->Definitions->size());
    }
    return sub.get();
}

const TFieldRule &TFormatCheck::FieldRule(TSubTable &sub, qsizetype f)
{
    TFieldRule &rule = sub.Fields[size_t(f - 1)];
    if (rule.Resolved)
        return rule;
    const std::string defsPath = sub.Path + "/definitions";
    const std::string key = std::to_string(f);
    const std::string path = defsPath + "/" + key;
    const Json &field = RequireObject(Member(*sub.Definitions, key, defsPath), path);
    rule.Length = RequireLength(Member(field, "length", path), path + "/length");
    rule.Definition = FindMember(field, "range") ? OptionalString(field, "range", path)
                                                 : OptionalString(field, "decdefinition", path);
    rule.Constraints = OptionalStringArray(field, "constraint", path);
    rule.Resolved = true;
    return rule;
}

std::string_view TFormatCheck::FindTableAndSerial()
{
    const std::vector<TValueSpan> &values = FValues.Kept;
    if (FMode == TTableMode::FromValues) {
        FTableName = ValueBytes(values[1], FTableScratch);
        FSerialIndex = 2;
    } else if (FMode == TTableMode::PickByValue3) {
        const std::string_view v3 = ValueBytes(values[2], FValueScratch);
        FTableScratch = FCode.substr(0, 1) + (v3 == "1" ? "01" : v3 == "2" ? "02" : "00");
        FTableName = FTableScratch;
        FSerialIndex = 1;
    } else {
        FTableName = FCode;
        FSerialIndex = 1;
    }
    const TValueSpan &serial = values[FSerialIndex];
    return serial.Quoted ? ValueBytes(serial, FSerialScratch)
                         : std::string_view(serial.Begin, size_t(serial.End - serial.Begin));
}

// Whether two short texts have the same bytes; without a library call.
bool SameBytes(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Whether the digits of now are those of last plus one ("0099", "0100"; "99", "100").
bool IsNextDigits(std::string_view last, std::string_view now)
{
    size_t i = last.size();
    size_t k = now.size();
    if (k != i && k != i + 1)
        return false;
    // The 9s at the end of last are 0s in now.
    while (i > 0 && last[i - 1] == '9') {
        if (now[--k] != '0')
            return false;
        --i;
    }
    if (i == 0) // all 9s: now is a 1 and as many 0s
        return k == 1 && now[0] == '1';
    if (k != i || now[i - 1] != last[i - 1] + 1)
        return false;
    for (size_t j = 0; j + 1 < i; ++j) {
        if (now[j] != last[j])
            return false;
    }
    return true;
}

// Whether the bytes are ASCII digits, at least one.
bool IsDigitRun(std::string_view bytes)
{
    if (bytes.empty())
        return false;
    for (const char c : bytes) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Appends the characters of ASCII bytes to key, each run of digits as one mark, and the runs to
// runs; false for bytes that are not ASCII.
bool AddDigitRuns(std::string_view bytes, std::string &key, std::vector<std::string_view> &runs)
{
    for (size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        if (uchar(c) >= 0x80)
            return false;
        if (c < '0' || c > '9') {
            key += c;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
            ++end;
        key += '\xFF';
        runs.push_back(bytes.substr(i, end - i));
        i = end;
    }
    key += '\xFE';
    return true;
}

// Up to eight bytes of a value compared a word at a time: the text of the file is followed by
// 64 readable bytes, so the eight bytes at a value's start can always be loaded.
quint64 Load8(const char *p)
{
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The bits of the first n bytes of a word (n at most 8).
quint64 FirstBytes(size_t n)
{
    return n >= 8 ? ~quint64(0) : (quint64(1) << (8 * n)) - 1;
}

// Whether the first n bytes of the word are ASCII digits.
bool AreDigits(quint64 word, size_t n)
{
    constexpr quint64 kHigh = 0x8080808080808080ull;
    const quint64 atLeastZero = (word | kHigh) - 0x3030303030303030ull; // high bit: low 7 bits >= '0'
    const quint64 aboveNine = (word & ~kHigh) + 0x4646464646464646ull;  // high bit: low 7 bits > '9'
    return ((word | ~atLeastZero | aboveNine) & kHigh & FirstBytes(n)) == 0;
}

// Adds the value-count finding of the current line like the last one with other digits, when
// the table and serial allow; else leaves their key in FKey (empty when they are not ASCII).
bool TFormatCheck::AddLikeLastCount(qsizetype count, qsizetype defined)
{
    const std::array<qint64, 3> last = FNumberValues;
    FNumberValues = {FLineNo, count, defined};
    const TValueSpan &serial = FValues.Kept[FSerialIndex];
    const std::string_view serialBytes(serial.Begin, size_t(serial.End - serial.Begin));
    const size_t size = serialBytes.size();
    const bool shortSerial = size >= 1 && size <= 8;
    const quint64 serialWord = shortSerial ? Load8(serial.Begin) : 0;
    const bool digitSerial =
        !serial.Quoted && (shortSerial ? AreDigits(serialWord, size) : IsDigitRun(serialBytes));
    const bool likeLast =
        digitSerial && FLastCount.Valid && FLastCount.DigitSerial && SameBytes(FTableName, FLastCount.Table);
    if (likeLast) {
        // The next line, its serial and counts the last one's or one more: kept as which.
        const size_t serialRun = 1 + FLastCount.TableRuns.size();
        quint64 incremented = FLineNo == last[0] + 1 ? 1 : 0;
        bool next = incremented != 0;
        const auto stepOf = [&](size_t run, qint64 n, qint64 was) {
            if (n == was + 1)
                incremented |= quint64(1) << run;
            else if (n != was)
                next = false;
        };
        const std::string_view lastSerial(FLastCount.Serial.data(), FLastCount.SerialSize);
        if (shortSerial && FLastCount.SerialSize == size) {
            // Both digits: the same, or the same but for a last digit one more.
            const quint64 differ = (serialWord ^ Load8(FLastCount.Serial.data())) & FirstBytes(size);
            if (differ != 0) {
                const int shift = int(8 * (size - 1));
                if ((differ & FirstBytes(size - 1)) == 0 &&
                    ((serialWord >> shift) & 0xFF) == ((Load8(FLastCount.Serial.data()) >> shift) & 0xFF) + 1)
                    incremented |= quint64(1) << serialRun;
                else if (IsNextDigits(lastSerial, serialBytes))
                    incremented |= quint64(1) << serialRun;
                else
                    next = false;
            }
        } else if (IsNextDigits(lastSerial, serialBytes)) {
            incremented |= quint64(1) << serialRun;
        } else if (!SameBytes(lastSerial, serialBytes)) {
            next = false;
        }
        stepOf(serialRun + 1, count, last[1]);
        stepOf(serialRun + 2, defined, last[2]);
        if (next && serialRun + 2 < 64 && FStructure.appendNext(incremented))
            return true;
    }
    FKey.clear();
    FRuns.clear();
    const auto number = [this](size_t k, qint64 n) {
        char *const begin = FNumbers[k].data();
        const char *end = std::to_chars(begin, begin + FNumbers[k].size(), n).ptr;
        FRuns.emplace_back(begin, size_t(end - begin));
    };
    number(0, FLineNo);
    if (likeLast) {
        // The key of the last: its runs are the table's and the serial.
        for (const std::string &run : FLastCount.TableRuns)
            FRuns.emplace_back(run);
        FRuns.push_back(serialBytes);
        number(1, count);
        number(2, defined);
        if (FStructure.appendLikeLast(FRuns))
            return true;
        FRuns.resize(1);
    }
    if (serial.Quoted || !AddDigitRuns(FTableName, FKey, FRuns)) {
        FKey.clear();
        return false;
    }
    FTableRuns = FRuns.size() - 1;
    if (!AddDigitRuns(serialBytes, FKey, FRuns)) {
        FKey.clear();
        return false;
    }
    number(1, count);
    number(2, defined);
    return FLastCount.Valid && FLastCount.Key == FKey && FStructure.appendLikeLast(FRuns);
}

void TFormatCheck::CheckLine()
{
    FLastCountMismatch = false;
    if (FValues.Count < 3) {
        AddStructure(u"第"_s + QString::number(FLineNo) + u"行, 表號, 流水號無此表定義"_s);
        return;
    }
    const std::string_view serial = FindTableAndSerial();
    if (FMode != TTableMode::FromValues && FValues.Kept[FSerialIndex].Units != 7)
        AddStructure(Where() + u" 流水號位數不足"_s);

    // With a fixed code the table is the same on every line.
    if (FMode != TTableMode::Fixed || !FFixedTableLooked) {
        FTable = LookUpTable(FTableName);
        FFixedTableLooked = true;
    }
    TSubTable *sub = FTable ? LookUpSubTable(*FTable, serial) : nullptr;
    if (!sub) {
        AddStructure(Where() + u" 無此表定義"_s);
        return;
    }
    const qsizetype count = FValues.Count;
    const qsizetype defined = qsizetype(sub->Fields.size());
    if (count != defined) {
        if (!AddLikeLastCount(count, defined)) {
            FLine.resize(0);
            AppendWhere(FLine);
            FLine += u": 欄位個數為:"_s;
            AppendNumber(FLine, count);
            FLine += u", 與定義的"_s;
            AppendNumber(FLine, defined);
            FLine += u"個欄位相異"_s;
            FStructure.append(FLine);
            FLastCount.Valid = !FKey.empty();
            std::swap(FLastCount.Key, FKey);
            const TValueSpan &serial = FValues.Kept[FSerialIndex];
            FLastCount.DigitSerial =
                FLastCount.Valid &&
                IsDigitRun(std::string_view(serial.Begin, size_t(serial.End - serial.Begin)));
        }
        // What the next finding is told apart from: this one's table, its runs of digits
        // (which only a line added with its key has to hand: the others have this table)
        // and its serial.
        if (FLastCount.DigitSerial) {
            if (!SameBytes(FLastCount.Table, FTableName)) {
                FLastCount.Table = FTableName;
                FLastCount.TableRuns.assign(FRuns.begin() + 1, FRuns.begin() + 1 + qsizetype(FTableRuns));
            }
            const TValueSpan &serial = FValues.Kept[FSerialIndex];
            FLastCount.SerialSize = size_t(serial.End - serial.Begin);
            if (FLastCount.SerialSize <= FLastCount.Serial.size()) {
                // All of it at once: the text goes on for 64 readable bytes past the serial.
                std::memcpy(FLastCount.Serial.data(), serial.Begin, FLastCount.Serial.size());
            } else
                FLastCount.DigitSerial = false;
        }
        FLastCountMismatch = true;
        FClean = false;
        FLengthsClean = false;
        if (plat::debugOutputEnabled())
            plat::debugOutput(u"Format check: line %1 has %2 values, its definition %3 fields"_s.arg(FLineNo)
                                  .arg(count)
                                  .arg(defined));
        return;
    }
    if (!FDoFieldChecks)
        return;
    if (sub == FSplitAgainst && !FValues.TooLong)
        return; // every value was compared with its field's length as the line was split
    if (qsizetype(FValues.Kept.size()) < count) {
        // Not all values were kept: the line is cut again, keeping all.
        FValues.Limit = size_t(count);
        FValues.Lengths = kNoLengths.data();
        FValues.LengthCount = 0;
        SplitLine(FMasks, FLineBegin, FEnd, true, FValues);
    }
    CheckFields(*sub);
    Settle(*sub);
}

// After all fields of a line of the sub-table were checked, their rules are known: without a
// constraint among them, the next lines are split against its lengths.
void TFormatCheck::Settle(TSubTable &sub)
{
    if (!sub.Settled) {
        sub.Settled = true;
        bool constrained = false;
        for (const TFieldRule &rule : sub.Fields) {
            constrained = constrained || !rule.Resolved || !rule.Constraints.isEmpty();
            sub.Lengths.push_back(rule.Length);
        }
        if (constrained)
            sub.Lengths.clear();
        else
            sub.Lengths.insert(sub.Lengths.end(), kNoLengths.begin(), kNoLengths.end());
        for (const qint64 length : sub.Lengths)
            sub.Gaps.push_back(
                qint32(std::min<qint64>(length, 1 << 20) + 1)); // far beyond a line split at once
    }
    FExpected = sub.Lengths.empty() ? nullptr : &sub;
}

void TFormatCheck::CheckFields(TSubTable &sub)
{
    for (qsizetype f = 1; f <= qsizetype(FValues.Kept.size()); ++f) {
        const TValueSpan &v = FValues.Kept[size_t(f - 1)];
        const TFieldRule &rule = FieldRule(sub, f);
        if (v.Units > rule.Length) {
            FLastCount.Valid = false;
            FLine.resize(0);
            AppendWhere(FLine);
            FLine += u"的第"_s;
            AppendNumber(FLine, f);
            FLine += u"欄位長度為:"_s;
            AppendNumber(FLine, v.Units);
            FLine += u", 比定義的長度"_s;
            AppendNumber(FLine, rule.Length);
            FLine += u"長"_s;
            FStructure.append(FLine);
            FLengthsClean = false;
            if (plat::debugOutputEnabled())
                plat::debugOutput(
                    u"Format check: line %1 field %2 has length %3, its definition %4"_s.arg(FLineNo)
                        .arg(f)
                        .arg(v.Units)
                        .arg(rule.Length));
        }
        if (rule.Constraints.isEmpty())
            continue;
        const QString value = ValueText(v);
        for (const QString &keyword : rule.Constraints) {
            if (CheckFieldConstraint(value, keyword, rule.Definition))
                continue;
            const QString line = ConstraintMessage(FLineNo, f, value, keyword, rule.Definition);
            if (!line.isEmpty())
                FConstraints.append(line);
            break;
        }
    }
}

int TFormatCheck::Report(const TFormatMessageEvent &callback)
{
    TFormatReport report;
    const auto show = [&] {
        if (callback)
            callback(nullptr, report);
    };
    const auto addStructure = [&] {
        report.Add(OneLine(u"錯誤代號0018 資料型態檢查不符:"_s));
        report.Add(FStructure.Lines());
    };
    const auto addConstraints = [&] {
        report.Add(OneLine(u"【00】   格式檢查錯誤"_s));
        report.Add(FConstraints.Lines());
        report.Add(OneLine(QString(70, u'_')));
    };
    if (FClean && !FDoFieldChecks)
        return 0;
    if (FClean && FLengthsClean) {
        if (FConstraints.isEmpty())
            return 0;
        addConstraints();
        show();
        return 5;
    }
    addStructure();
    if (FClean) {
        if (!FConstraints.isEmpty())
            addConstraints();
        show();
        return 2;
    }
    show();
    return FSplitClean ? 1 : 3;
}

} // namespace

void TFormatReport::Add(std::shared_ptr<const TPieceText> part)
{
    FParts.push_back(std::move(part));
}

QString TFormatReport::Text() const
{
    QString text;
    for (const auto &part : FParts)
        part->AppendText(text);
    return text;
}

void TFormatReport::AppendTo(TJoinedLines &lines) const
{
    for (const auto &part : FParts)
        lines.Append(part);
}

nlohmann::ordered_json ParseJsonDefs(const QByteArray &bytes)
{
    std::string_view text(bytes.constData(), size_t(bytes.size()));
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    // The last argument turns exceptions off: malformed text gives a discarded value, which is
    // returned as null below.
    Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return Json();
    return root;
}

nlohmann::ordered_json LoadJsonDefs()
{
    QFile resource(QString::fromLatin1(JsonDefsResourcePath));
    if (!resource.open(QIODevice::ReadOnly))
        return Json();
    return ParseJsonDefs(resource.readAll());
}

int CheckMediaFileFormat(const QString &FileName, const nlohmann::ordered_json &Definitions,
                         bool DoFieldChecks, const QString &TableCode, const TFormatMessageEvent &Callback)
{
    if (FileName.isEmpty() || !QFileInfo::exists(FileName))
        return 0;
    TFormatCheck check(Definitions, DoFieldChecks, TableCode);
    if (Definitions.is_null() || Definitions.is_discarded()) {
        // Without definitions nothing can be checked; that must not pass as a clean file.
        check.AddStructure(u"媒體檔格式定義無法載入，無法檢查媒體檔格式"_s);
        return check.Report(Callback);
    }
    const QString readError = u"無法讀取檔案 "_s + FileName;
    QFile file(FileName);
    if (!QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly))
        throw EStreamError(readError);
    TFileChunks text(file, readError);
    try {
        check.Run(text);
    } catch (const EEncodingError &) {
        throw; // a file that is not UTF-8 reports nothing
    } catch (const EStreamError &) {
        throw; // nor one that cannot be read
    } catch (const nlohmann::json::exception &e) {
        check.Report(Callback);
        throw Exception(u"媒體檔格式定義有誤："_s + QString::fromUtf8(e.what()));
    } catch (...) {
        check.Report(Callback);
        throw;
    }
    return check.Report(Callback);
}

bool CheckFieldConstraint(const QString &Value, const QString &Keyword, const QString &Definition)
{
    if (Keyword == u"ASCII")
        return AllChars(Value, [](char16_t c) { return c < 0x80; });
    if (Keyword == u"NONASCII")
        return AllChars(Value, [](char16_t c) { return c >= 0x80; });
    if (Keyword == u"NUMBER")
        return AllChars(Value, IsDigit);
    if (Keyword == u"INTEGER")
        return AllChars(Value, [](char16_t c) { return IsDigit(c) || c == u'-'; });
    if (Keyword == u"INTRANGE")
        return IntRangeHolds(Value, Definition);
    if (Keyword == u"FLOATALLLENGTH")
        return FloatHolds(Value, Definition, TFloatPart::All);
    if (Keyword == u"FLOATINTLENGTH")
        return FloatHolds(Value, Definition, TFloatPart::Int);
    if (Keyword == u"FLOATDECLENGTH")
        return FloatHolds(Value, Definition, TFloatPart::Dec);
    // An unknown keyword counts as failed, but ConstraintMessage has no text for it, so it adds no
    // line.
    return false;
}
