/*
 * Keeps long texts as compactly encoded pieces and rebuilds them on request, a piece or a line at
 * a time. The text classes encode each piece into a shared byte store while a counter follows the
 * same characters and counts their line breaks. Joined text chains such texts, finds a line by
 * searching the recorded break counts, first by part and then by piece, and reads forward from
 * there. What is fed to the counter must match what AppendPiece later writes, and it must be fed
 * before the piece is closed, because closing records the count reached. Otherwise line numbers
 * would drift from the text.
 */
#include "LongText.h"

#include "Exceptions.h"
#include "TextCompat.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr size_t kBlockSize = size_t(1) << 20;
// The end of a piece is kept as one number, with the block's index from bit 40 up and the offset
// within the block below it. Block 2 and offset 5 give (2 << 40) + 5.
constexpr int kBlockShift = 40;
constexpr qint64 kOffsetMask = (qint64(1) << kBlockShift) - 1;
constexpr char16_t kNoBreakSpace = 0x00A0;

// Writes seven bits a byte, the lowest first, with the top bit set on every byte but the last. 300
// becomes 0xAC 0x02, and a value below 128 is a single byte.
inline void AppendVarint(std::string &bytes, quint64 value)
{
    if (value < 0x80) {
        bytes.push_back(char(value));
        return;
    }
    while (value >= 0x80) {
        bytes += char(0x80 | (value & 0x7F));
        value >>= 7;
    }
    bytes += char(value);
}

// Moves p past the number. It stops at end or after ten bytes, so an empty range gives 0 and a
// number cut short gives the bits read so far.
quint64 ReadVarint(const char *&p, const char *end)
{
    quint64 value = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const uchar b = uchar(*p++);
        value |= quint64(b & 0x7F) << shift;
        if (b < 0x80)
            break;
    }
    return value;
}

// Writes into a buffer with room for what is written, and returns the end of what was written.
char *PutVarint(char *out, quint64 value)
{
    // A 64-bit value takes at most ten bytes, which is what callers allow for each number when
    // they size the buffer.
    while (value >= 0x80) {
        *out++ = char(0x80 | (value & 0x7F));
        value >>= 7;
    }
    *out++ = char(value);
    return out;
}

// The bytes of AppendUtf8's UTF-8 of a text.
qsizetype Utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A surrogate pair is two code units but one character of four bytes, so its second
            // half is skipped. A surrogate without its partner falls to the three-byte case. The
            // cases must match PutUtf8, since this size is written in front of its bytes.
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    return size;
}

// Writes without checking for room: callers allow three bytes a code unit, which also covers a
// pair (four bytes for two units). An unpaired surrogate is encoded in three bytes like other
// characters, so AppendFromUtf8 gives it back unchanged.
char *PutUtf8(char *out, QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const e = p + text.size();
    while (p < e) {
        const char16_t c = *p++;
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p < e && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *out++ = char(0xF0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3F));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The part of an argument that a precision lets through.
QStringView Cut(QStringView arg, int precision)
{
    // A negative precision means no limit, while 0 lets nothing through.
    return precision >= 0 && arg.size() > precision ? arg.first(precision) : arg;
}

} // namespace

// Counts breaks across calls, taking CR LF as one even when it is split between them: "a\r"
// followed by "\nb" gives one break. FPendingCR carries that state from call to call. Empty text
// returns early and leaves a pending CR pending.
void TLineBreakCounter::Feed(QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    if (p == end)
        return;
    FEmpty = false;
    while (p < end) {
        const char16_t *q = p;
        while (q < end && !IsBreak(*q))
            ++q;
        if (q != p) {
            // A character between a CR and an LF separates them, so the LF then counts as a break
            // of its own.
            FPendingCR = false;
            FEndsInLineEnd = false;
        }
        if (q == end)
            return;
        const char16_t c = *q;
        p = q + 1;
        // Only CR and LF set this; another character that IsBreak accepts is counted as a break
        // but not as a line end.
        FEndsInLineEnd = c == u'\r' || c == u'\n';
        // The break was counted at the CR. The flag is cleared so that a second LF counts again:
        // "\r\n\n" gives two.
        if (c == u'\n' && FPendingCR) {
            FPendingCR = false;
            continue;
        }
        ++FBreaks;
        FPendingCR = c == u'\r';
    }
}

// Adds the count of text that follows. That text must have been counted with the same pending CR
// as this counter has now, or a first LF would be counted wrongly. An empty count changes nothing,
// not even the pending CR.
void TLineBreakCounter::Merge(const TLineBreakCounter &after)
{
    if (after.FEmpty)
        return;
    FBreaks += after.FBreaks;
    FPendingCR = after.FPendingCR;
    FEndsInLineEnd = after.FEndsInLineEnd;
    FEmpty = false;
}

// Leaves the counter as if count characters without a break had been fed, without needing the
// characters. Zero or less leaves the state alone, since nothing then separates a CR from an LF.
void TLineBreakCounter::FeedBlanks(qsizetype count)
{
    if (count <= 0)
        return;
    FEmpty = false;
    FPendingCR = false;
    FEndsInLineEnd = false;
}

void AppendUtf8(std::string &bytes, QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const e = p + text.size();
    while (p < e) {
        // A run of ASCII at once.
        const char16_t *ascii = p;
        while (ascii < e && *ascii < 0x80)
            ++ascii;
        if (ascii != p) {
            const size_t at = bytes.size();
            bytes.resize(at + size_t(ascii - p));
            std::copy(p, ascii, bytes.begin() + qsizetype(at));
            p = ascii;
            continue;
        }
        // The loop above has taken the ASCII, so c is at least 0x80 here and needs two bytes or
        // more.
        const char16_t c = *p++;
        if (c < 0x800) {
            bytes += char(0xC0 | (c >> 6));
            bytes += char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p < e && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            bytes += char(0xF0 | (u >> 18));
            bytes += char(0x80 | ((u >> 12) & 0x3F));
            bytes += char(0x80 | ((u >> 6) & 0x3F));
            bytes += char(0x80 | (u & 0x3F));
        } else {
            bytes += char(0xE0 | (c >> 12));
            bytes += char(0x80 | ((c >> 6) & 0x3F));
            bytes += char(0x80 | (c & 0x3F));
        }
    }
}

// The lead byte alone picks the length of a character, and the bytes after it are not verified, so
// the input must come from the encoders here. 0xE4 0xB8 0xAD becomes 0x4E2D. The text is first
// grown to the largest possible size and trimmed at the end to what was written.
void AppendFromUtf8(QString &out, const char *begin, const char *end)
{
    const qsizetype start = out.size();
    out.resize(start + (end - begin)); // never more code units than bytes
    // Taken after the resize, which may move the characters.
    char16_t *const base = reinterpret_cast<char16_t *>(out.data());
    char16_t *d = base + start;
    for (const char *p = begin; p < end;) {
        const uchar b = uchar(*p);
        if (b < 0x80) {
            *d++ = b;
            ++p;
        } else if (b < 0xE0 && p + 1 < end) {
            *d++ = char16_t(((b & 0x1F) << 6) | (uchar(p[1]) & 0x3F));
            p += 2;
        } else if (b < 0xF0 && p + 2 < end) {
            *d++ = char16_t(((b & 0x0F) << 12) | ((uchar(p[1]) & 0x3F) << 6) | (uchar(p[2]) & 0x3F));
            p += 3;
        } else if (p + 3 < end) {
            const char32_t u = char32_t((b & 0x07) << 18) | char32_t((uchar(p[1]) & 0x3F) << 12) |
                               char32_t((uchar(p[2]) & 0x3F) << 6) | char32_t(uchar(p[3]) & 0x3F);
            *d++ = QChar::highSurrogate(u);
            *d++ = QChar::lowSurrogate(u);
            p += 4;
        } else {
            break; // cut short: only bytes of our own making are read here
        }
    }
    out.resize(d - base);
}

void TPieceBytes::AddSlowly(std::string_view piece)
{
    // A piece is not split between blocks, so that Piece can return it as one view; the rest of
    // the old block stays unused. The first piece opens a block even if it is empty, so that Piece
    // has one to point into. A piece larger than kBlockSize gets a block of its own size.
    if (FBlocks.empty() || piece.size() > FRoom) {
        const size_t size = std::max(kBlockSize, piece.size());
        FBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        FWrite = FBlocks.back().get();
        FRoom = size;
        FBlockTag = qint64(FBlocks.size() - 1) << kBlockShift;
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!piece.empty())
        std::memcpy(FWrite, piece.data(), piece.size());
    Added(piece.size());
}

// Only ends are stored: a piece starts where the previous one ended if both lie in the same block,
// and otherwise at 0. With ends at block 1 offset 10 and block 1 offset 30 the piece is bytes 10
// to 29; had the previous end been in block 0, it would be bytes 0 to 29. The index must be that
// of an added piece.
std::string_view TPieceBytes::Piece(qsizetype i) const
{
    const qint64 end = FEnds[size_t(i)];
    const size_t block = size_t(end >> kBlockShift);
    const qint64 previous = i > 0 ? FEnds[size_t(i - 1)] : -1;
    const qint64 start =
        previous >= 0 && size_t(previous >> kBlockShift) == block ? previous & kOffsetMask : 0;
    return std::string_view(FBlocks[block].get() + start, size_t((end & kOffsetMask) - start));
}

TPieceText::~TPieceText() = default;

// While the pieces all have the same number of breaks, that number is multiplied and no table is
// kept. Otherwise entry i - 1 holds the breaks through the end of piece i - 1.
qint64 TPieceText::BreaksBefore(qsizetype i) const
{
    if (i <= 0)
        return 0;
    return FBreaks.empty() ? qint64(i) * FUniform : FBreaks[size_t(i - 1)];
}

// Also notes whether the whole text starts with an LF, since only then does its count depend on a
// CR before it. TJoinedLines asks for this when it appends.
void TPieceText::Feed(QStringView text)
{
    if (FCounter.Empty() && !text.isEmpty())
        FStartsWithLF = text.front() == u'\n';
    FCounter.Feed(text);
}

// Does what Feed does, but with counts made beforehand: entry 0 for text after another character,
// entry 1 for text after a CR. "\nx" adds one break by the first and none by the second.
void TPieceText::FeedCounted(QStringView text, const std::array<TLineBreakCounter, 2> &counts)
{
    if (FCounter.Empty() && !text.isEmpty())
        FStartsWithLF = text.front() == u'\n';
    FCounter.Merge(counts[FCounter.PendingCR() ? 1 : 0]);
}

void TPieceText::PieceAddedSlowly()
{
    const qint64 through = FCounter.Breaks();
    // The breaks of this piece alone: the count so far less the count when the last piece was
    // closed.
    const qint64 breaks = through - FBreaksBeforePiece;
    if (FCount == 0)
        FUniform = breaks;
    // The first piece with a different count starts the table, which is filled in for the earlier
    // pieces. For pieces of 1, 1 and 3 breaks it gets 1 and 2 here, then 5 below. Once started it
    // is used for every later piece.
    if (FBreaks.empty() && breaks != FUniform) {
        FBreaks.reserve(size_t(FCount) * 2 + 16);
        for (qsizetype k = 1; k <= FCount; ++k)
            FBreaks.push_back(qint64(k) * FUniform);
    }
    if (!FBreaks.empty())
        FBreaks.push_back(through);
    ++FCount;
    FBreaksBeforePiece = through;
}

QString TPieceText::Text() const
{
    QString out;
    AppendText(out);
    return out;
}

void TPieceText::AppendText(QString &out) const
{
    for (qsizetype i = 0; i < PieceCount(); ++i)
        AppendPiece(i, out);
}

TTextPiece::TTextPiece(QString text, bool afterCR) : TPieceText(afterCR), FText(std::move(text))
{
    // FText and not text, which has been moved from.
    Feed(FText);
    PieceAdded();
}

void TTextPiece::AppendPiece(qsizetype, QString &out) const
{
    out += FText;
}

namespace {
// Shapes kept at most; a line of a new shape beyond them is kept as it is.
constexpr size_t kMaxShapes = 4096;
constexpr char16_t kDigitsMark = 0xFFFF; // where a run of digits stood (never in a text of ours)
// Repeats that follow one another at most, so that reading a line goes back a few of them.
constexpr int kMaxRepeatDepth = 15;
// Keeps the shift by the number of runs in appendNext below the 64 bits of its mask.
constexpr int kMaxNextRuns = 62;

} // namespace

// Adds in decimal from the last digit, keeping leading zeros and the width as long as the sum
// fits: "0099" plus 5 is "0104". The carry goes into what is left of n, so there is no limit on
// the length of the digits.
void AddToDigits(std::string &digits, quint64 n)
{
    size_t i = digits.size();
    while (n > 0 && i > 0) {
        const quint64 sum = quint64(digits[i - 1] - '0') + n % 10;
        digits[--i] = char('0' + sum % 10);
        n = n / 10 + sum / 10;
    }
    // What remains no longer fits the width and goes in front: "98" plus 5 leaves "03" and 1,
    // which makes "103".
    if (n > 0)
        digits.insert(0, std::to_string(n));
}

namespace {

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// A run of digits: its count, then the digits packed two to a byte.
template <typename Char> void AppendDigits(std::string &out, const Char *begin, const Char *end)
{
    AppendVarint(out, quint64(end - begin));
    for (const Char *k = begin; k < end; k += 2) {
        const int high = *k - '0';
        // An odd count leaves the last low half at zero, and the stored count tells the reader to
        // skip it: "075" is stored as 3, 0x07, 0x50.
        const int low = k + 1 < end ? k[1] - '0' : 0;
        out += char(high << 4 | low);
    }
}
} // namespace

// Takes a line without its line end; the CR LF is counted here and written back by AppendPiece.
// "12:05" is stored as the number of the shape mark, colon, mark, followed by the runs 12 and 05.
// Lines that differ only in their digits, or in how many digits a run has, share one shape.
void TTextLineList::append(QStringView line)
{
    // The shape: the line with every run of digits marked; the runs go on as digits packed two
    // to a byte after their count.
    FScratch.clear();
    FDigits.clear();
    const char16_t *const text = line.utf16();
    const qsizetype size = line.size();
    bool plain = true;
    bool breaks = false;
    qsizetype runs = 0;
    // A shape is never longer than its line, so the line's size is room enough; it is trimmed
    // after the loop.
    FShape.resize(size);
    char16_t *shape = reinterpret_cast<char16_t *>(FShape.data());
    qsizetype shaped = 0;
    for (qsizetype i = 0; plain && i < size;) {
        const char16_t c = text[i];
        if (!IsAsciiDigit(c)) {
            // A line that holds the mark itself could not be told from a shape, so the loop ends
            // and the line is kept whole.
            plain = c != kDigitsMark;
            breaks |= TLineBreakCounter::IsBreak(c);
            shape[shaped++] = c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && IsAsciiDigit(text[end]))
            ++end;
        shape[shaped++] = kDigitsMark;
        AppendDigits(FDigits, text + i, text + end);
        ++runs;
        i = end;
    }
    FShape.resize(shaped);
    // A line without a break of its own counts as blanks.
    if (plain && !breaks)
        FeedBlanks(size);
    else
        Feed(line);
    Feed(u"\r\n");
    // Lines mostly come in runs of one shape.
    qsizetype index = -1;
    if (plain) {
        if (FLastShape >= 0 && FShapes[size_t(FLastShape)] == FShape) {
            index = FLastShape;
        } else if (const auto found = FShapeIndex.constFind(FShape); found != FShapeIndex.constEnd()) {
            index = found.value();
        } else if (FShapes.size() < kMaxShapes) {
            index = qsizetype(FShapes.size());
            FShapeIndex.insert(FShape, quint32(index));
            FShapes.push_back(FShape);
        }
    }
    // Stays -1 unless the line is stored by shape and has no break of its own. Only such a line
    // can be a model for appendLikeLast and appendNext, which count just the CR LF.
    FLastRuns = -1;
    if (index < 0) {
        // 0 says that the whole line follows as UTF-8. Shapes are therefore stored as their index
        // plus one.
        AppendVarint(FScratch, 0);
        AppendUtf8(FScratch, line);
    } else {
        FLastShape = index;
        AppendVarint(FScratch, quint64(index) + 1);
        FScratch += FDigits;
        if (!breaks)
            FLastRuns = runs;
    }
    FBytes.Add(FScratch);
    PieceAdded();
}

// Adds a line of the last line's shape from its runs alone, without building the line. The runs
// must consist of ASCII digits, which are packed as they come. On false nothing has been added.
bool TTextLineList::appendLikeLast(const std::vector<std::string_view> &runs)
{
    if (FLastRuns < 0 || qsizetype(runs.size()) != FLastRuns)
        return false;
    size_t room = 10;
    for (const std::string_view run : runs) {
        // A mark stands for at least one digit, so a line with an empty run would have another
        // shape.
        if (run.empty())
            return false;
        // Ten bytes for the count and half a byte a digit, rounded up: five digits take three
        // bytes.
        room += 10 + (run.size() + 1) / 2;
    }
    if (FScratch.size() < room)
        FScratch.resize(room);
    char *const start = FScratch.data();
    char *out = PutVarint(start, quint64(FLastShape) + 1);
    for (const std::string_view run : runs) {
        out = PutVarint(out, run.size());
        const char *digit = run.data();
        for (size_t pairs = run.size() / 2; pairs > 0; --pairs, digit += 2)
            *out++ = char((digit[0] - '0') << 4 | (digit[1] - '0'));
        if (run.size() % 2 != 0)
            *out++ = char((digit[0] - '0') << 4);
    }
    // A line without a break of its own, then its CR LF.
    FeedLineAndCrLf();
    FBytes.Add(std::string_view(start, size_t(out - start)));
    PieceAdded();
    return true;
}

// Adds the last line again with 1 added to each run whose bit is set in incremented, bit 0 being
// the first run. No bytes are stored, only a repeat that is made or lengthened. After "7: 3" the
// mask 1 gives "8: 3", and the mask 0 gives the same line again. On false nothing has been added.
bool TTextLineList::appendNext(quint64 incremented)
{
    // The shift refuses bits for runs that the line does not have.
    if (FLastRuns < 0 || FLastRuns > kMaxNextRuns || (incremented >> FLastRuns) != 0)
        return false;
    const qsizetype line = PieceCount();
    int depth = 0;
    if (!FRepeats.empty() && FRepeats.back().First + FRepeats.back().Count == line) {
        TRepeat &last = FRepeats.back(); // the line before is the last of a repeat
        if (last.Incremented == incremented) {
            ++last.Count;
            FeedLineAndCrLf();
            PieceAdded();
            return true;
        }
        // A repeat right after another builds on a line that is itself repeated, so RunsOf has to
        // go back through both. Refusing a new one here bounds that recursion; lengthening the
        // last repeat, above, adds no depth.
        if (last.Depth >= kMaxRepeatDepth)
            return false;
        depth = last.Depth + 1;
    }
    // Counts the lines in earlier repeats. They have no bytes, so line numbers and piece numbers
    // in FBytes differ by this much.
    const qsizetype before = FRepeats.empty() ? 0 : FRepeats.back().Before + FRepeats.back().Count;
    FRepeats.push_back({line, 1, before, incremented, depth});
    FeedLineAndCrLf();
    PieceAdded();
    return true;
}

// Repeats are added in line order, which the binary search relies on. The repeat found may have
// ended before line i, so callers compare i with First + Count.
const TTextLineList::TRepeat *TTextLineList::RepeatOf(qsizetype i) const
{
    // The last repeat that starts at or before line i.
    const auto after = std::upper_bound(FRepeats.begin(), FRepeats.end(), i,
                                        [](qsizetype line, const TRepeat &r) { return line < r.First; });
    return after == FRepeats.begin() ? nullptr : &*(after - 1);
}

quint64 TTextLineList::RunsOf(qsizetype i, std::vector<std::string> &runs) const
{
    const TRepeat *repeat = RepeatOf(i);
    if (repeat && i < repeat->First + repeat->Count) {
        const quint64 shape = RunsOf(repeat->First - 1, runs);
        const quint64 steps = quint64(i - repeat->First + 1);
        for (size_t run = 0; run < runs.size(); ++run) {
            if ((repeat->Incremented >> run) & 1)
                AddToDigits(runs[run], steps);
        }
        return shape;
    }
    const std::string_view bytes = FBytes.Piece(repeat ? i - repeat->Before - repeat->Count : i);
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    const quint64 shape = ReadVarint(p, end);
    size_t runCount = 0;
    // The line before a repeat was stored by its shape, so the number is at least 1 there and the
    // subtraction stays in range.
    for (const QChar c : FShapes[size_t(shape - 1)]) {
        if (c.unicode() != kDigitsMark)
            continue;
        const qsizetype count = qsizetype(ReadVarint(p, end));
        if (runs.size() <= runCount)
            runs.emplace_back();
        std::string &run = runs[runCount++];
        run.clear();
        for (qsizetype k = 0; k < count && p < end; k += 2, ++p) {
            run += char('0' + (uchar(*p) >> 4));
            if (k + 1 < count)
                run += char('0' + (uchar(*p) & 0x0F));
        }
    }
    // Drops strings left from a former line with more runs.
    runs.resize(runCount);
    return shape;
}

void TTextLineList::AppendPiece(qsizetype i, QString &out) const
{
    const TRepeat *repeat = RepeatOf(i);
    // A repeated line has no bytes of its own: its runs are worked out and set in place of the
    // marks of its shape. Other lines are decoded straight into out below.
    if (repeat && i < repeat->First + repeat->Count) {
        thread_local std::vector<std::string> runs; // its strings keep their room from line to line
        const quint64 shape = RunsOf(i, runs);
        const QStringView text = FShapes[size_t(shape - 1)];
        size_t run = 0;
        for (qsizetype from = 0;;) {
            const qsizetype mark = text.indexOf(QChar(kDigitsMark), from);
            out += text.mid(from, (mark < 0 ? text.size() : mark) - from);
            if (mark < 0)
                break;
            out += QLatin1StringView(runs[run++]);
            from = mark + 1;
        }
        out += u"\r\n";
        return;
    }
    const std::string_view bytes = FBytes.Piece(repeat ? i - repeat->Before - repeat->Count : i);
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    const quint64 shape = ReadVarint(p, end);
    if (shape == 0) {
        AppendFromUtf8(out, p, end);
        out += u"\r\n";
        return;
    }
    for (const QChar c : FShapes[size_t(shape - 1)]) {
        if (c.unicode() != kDigitsMark) {
            out += c;
            continue;
        }
        // The runs lie in the bytes in the order of the marks, so reading on from p yields the
        // right one for each mark.
        const qsizetype count = qsizetype(ReadVarint(p, end));
        for (qsizetype k = 0; k < count && p < end; k += 2, ++p) {
            out += QChar(u'0' + (uchar(*p) >> 4));
            if (k + 1 < count)
                out += QChar(u'0' + (uchar(*p) & 0x0F));
        }
    }
    out += u"\r\n";
}

// Splits the pattern once into literals and directives, with one literal more than directives:
// "a%-10.3sb" gives "a" and "b" around a left-aligned directive of width 10 and precision 3. "%%"
// stands for a percent sign. A lone percent at the end, or a directive other than s or S, throws.
TTextPattern::TTextPattern(const QString &pattern)
{
    QString literal;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) != u'%') {
            literal += pattern.at(i);
            continue;
        }
        if (++i >= pattern.size())
            throw EConvertError(QStringLiteral("Format 格式字串無效"));
        if (pattern.at(i) == u'%') {
            literal += u'%';
            continue;
        }
        Directive directive;
        if (pattern.at(i) == u'-') {
            directive.leftAlign = true;
            ++i;
        }
        directive.width = plat::readFormatNumber(pattern, i);
        if (i < pattern.size() && pattern.at(i) == u'.') {
            ++i;
            // Once a dot is there the precision must not be negative, since Cut takes that as no
            // limit.
            directive.precision = std::max(0, plat::readFormatNumber(pattern, i));
        }
        if (i >= pattern.size() || pattern.at(i).toLower() != u's')
            throw EConvertError(QStringLiteral("Format 格式字串無效"));
        FLiterals.push_back(std::exchange(literal, QString()));
        FDirectives.push_back(directive);
    }
    // Added even when empty, so that there is a last literal in every pattern.
    FLiterals.push_back(literal);
    for (const QString &text : FLiterals) {
        // Each literal is counted both ways in advance, because only when a piece is composed is
        // it known whether a CR comes before it. FeedCounted picks the one that applies.
        std::array<TLineBreakCounter, 2> counts{TLineBreakCounter(false), TLineBreakCounter(true)};
        counts[0].Feed(text);
        counts[1].Feed(text);
        FLiteralCounts.push_back(counts);
    }
}

// The precision cuts the argument first and the width fills it afterwards: "%6.2s" with "abc"
// gives four blanks and "ab". An argument wider than the width is not cut, and a missing one
// counts as empty.
void TTextPattern::Compose(QString &out, const std::vector<QString> &args) const
{
    for (size_t k = 0; k < FDirectives.size(); ++k) {
        out += FLiterals[k];
        const Directive &directive = FDirectives[k];
        const QStringView arg =
            Cut(k < args.size() ? QStringView(args[k]) : QStringView(), directive.precision);
        const qsizetype fill = directive.width > arg.size() ? directive.width - arg.size() : 0;
        if (!directive.leftAlign)
            out.append(QString(fill, u' '));
        out += arg;
        if (directive.leftAlign)
            out.append(QString(fill, u' '));
    }
    out += FLiterals.back();
}

// Patterns are told apart by address, not by content, so an address must go on meaning the same
// pattern while pieces are added. Two equal patterns at different addresses get two entries.
qsizetype TFormattedText::PatternIndex(const TTextPattern &pattern)
{
    for (size_t k = 0; k < FPatterns.size(); ++k) {
        if (FPatterns[k].first == &pattern)
            return qsizetype(k);
    }
    FPatterns.emplace_back(&pattern, pattern);
    return qsizetype(FPatterns.size() - 1);
}

void TFormattedText::AddText(QStringView text)
{
    FScratch.clear();
    // 0 marks plain text; a pattern is stored as its index plus one.
    AppendVarint(FScratch, 0);
    AppendUtf8(FScratch, text);
    FBytes.Add(FScratch);
    Feed(text);
    PieceAdded();
}

TPatternArg TPatternArg::PaddedAscii(QByteArrayView bytes, qsizetype width)
{
    bool plain = true;
    for (const char b : bytes)
        plain &= uchar(b) < 0x80 && b != '\r' && b != '\n';
    // The width counts characters, which are bytes only in ASCII, so other text is decoded before
    // it is filled. Bytes with a CR or LF go this way too, because Add counts an ASCII argument as
    // blanks.
    if (!plain) {
        QString text = QString::fromUtf8(bytes);
        if (text.size() < width)
            text.append(QString(width - text.size(), u' '));
        return TPatternArg(std::move(text));
    }
    return TPatternArg(bytes, width);
}

// Stores the pattern's number and, for each argument, its count of trailing blanks, its length in
// bytes and the bytes: "ab" with three blanks becomes 3, 2, a, b. Arguments are kept uncut;
// precision and width are applied in AppendPiece. Too few arguments throw before anything is
// changed, and extra ones are ignored.
void TFormattedText::Add(const TTextPattern &pattern, std::initializer_list<TPatternArg> args)
{
    if (qsizetype(args.size()) < pattern.ArgCount())
        throw EConvertError(QStringLiteral("Format 引數不足"));
    const qsizetype index = PatternIndex(pattern);
    const size_t directives = pattern.FDirectives.size();
    // Room for the piece: the pattern's number, then for each argument two counts and at most
    // three bytes a code unit.
    size_t room = 10;
    for (size_t k = 0; k < directives; ++k) {
        const TPatternArg &arg = args.begin()[k];
        room += 20 + size_t(arg.FIsAscii ? arg.FAscii.size() : 3 * arg.FText.size());
    }
    if (FScratch.size() < room)
        FScratch.resize(room);
    char *const start = FScratch.data();
    char *out = PutVarint(start, quint64(index) + 1);
    const TPatternArg *arg = args.begin();
    for (size_t k = 0; k < directives; ++k, ++arg) {
        const TTextPattern::Directive &directive = pattern.FDirectives[k];
        // Literals, fill and arguments must be fed in the order in which they stand in the
        // composed text, since a CR at the end of one and an LF at the start of the next are one
        // break.
        FeedCounted(pattern.FLiterals[k], pattern.FLiteralCounts[k]);
        // Trailing blanks (a field filled to its width) are kept as their count.
        if (arg->FIsAscii) {
            const QByteArrayView bytes = arg->FAscii;
            // The blanks up to FWidth count as trailing blanks along with those in the bytes: "ab
            // " with width 6 keeps two bytes and four blanks.
            const qsizetype size = std::max(bytes.size(), arg->FWidth);
            qsizetype kept = bytes.size();
            while (kept > 0 && bytes[kept - 1] == ' ')
                --kept;
            out = PutVarint(out, quint64(size - kept));
            out = PutVarint(out, quint64(kept));
            std::memcpy(out, bytes.data(), size_t(kept));
            out += kept;
            // A text of blanks and ASCII without a break counts as blanks.
            const qsizetype shown =
                directive.precision >= 0 ? std::min<qsizetype>(size, directive.precision) : size;
            const qsizetype fill = directive.width > shown ? directive.width - shown : 0;
            // Alignment does not matter here, as the counter treats fill and argument alike.
            FeedBlanks(fill + shown);
            continue;
        }
        const QStringView text = arg->FText;
        qsizetype kept = text.size();
        while (kept > 0 && text.at(kept - 1) == u' ')
            --kept;
        out = PutVarint(out, quint64(text.size() - kept));
        out = PutVarint(out, quint64(Utf8Size(text.first(kept))));
        out = PutUtf8(out, text.first(kept));

        // The whole argument is stored, but only the part that is shown may be counted: a break
        // beyond the precision does not appear in the composed text.
        const QStringView shown = Cut(text, directive.precision);
        const qsizetype fill = directive.width > shown.size() ? directive.width - shown.size() : 0;
        if (!directive.leftAlign)
            FeedBlanks(fill);
        Feed(shown);
        if (directive.leftAlign)
            FeedBlanks(fill);
    }
    FeedCounted(pattern.FLiterals.back(), pattern.FLiteralCounts.back());
    FBytes.Add(std::string_view(start, size_t(out - start)));
    PieceAdded();
}

void TFormattedText::AppendPiece(qsizetype i, QString &out) const
{
    const std::string_view bytes = FBytes.Piece(i);
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    const quint64 kind = ReadVarint(p, end);
    if (kind == 0) {
        AppendFromUtf8(out, p, end);
        return;
    }
    const TTextPattern &pattern = FPatterns[size_t(kind - 1)].second;
    QString arg;
    for (size_t k = 0; k < pattern.FDirectives.size(); ++k) {
        const qsizetype blanks = qsizetype(ReadVarint(p, end));
        const qsizetype length = qsizetype(ReadVarint(p, end));
        arg.resize(0);
        AppendFromUtf8(arg, p, std::min(end, p + length));
        p += length;
        // The blanks go back before the cut, because the precision counts them too: "ab" with
        // three blanks and precision 4 shows "ab" and two blanks.
        arg.append(QString(blanks, u' '));
        out += pattern.FLiterals[k];
        const TTextPattern::Directive &directive = pattern.FDirectives[k];
        const QStringView shown = Cut(arg, directive.precision);
        const qsizetype fill = directive.width > shown.size() ? directive.width - shown.size() : 0;
        if (!directive.leftAlign && fill > 0)
            out.append(QString(fill, u' '));
        out += shown;
        if (directive.leftAlign && fill > 0)
            out.append(QString(fill, u' '));
    }
    out += pattern.FLiterals.back();
}

// ---------------------------------------------------------------------------------------

TTextLines::~TTextLines() = default;

// Asks Line for each line, with the range cut to the lines there are, until f returns false. A
// class whose Line calls ForEach, as in TJoinedLines, needs its own ForEach, or the two would call
// each other without end.
void TTextLines::ForEach(qsizetype from, qsizetype to, const std::function<bool(const QString &)> &f) const
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, Count()); ++i) {
        if (!f(Line(i)))
            return;
    }
}

QString TTextLines::Joined(qsizetype from, qsizetype to) const
{
    QString out;
    // A flag rather than a test for an empty result, since the first line may itself be empty: ""
    // and "a" must give "\na".
    bool first = true;
    ForEach(from, to, [&](const QString &line) {
        if (!first)
            out += u'\n';
        first = false;
        out += line;
        return true;
    });
    return out;
}

// Counts the text with the CR pending here, so that the other Append takes it without counting it
// again.
void TJoinedLines::Append(const QString &text)
{
    if (text.isEmpty())
        return;
    Append(std::make_shared<TTextPiece>(text, FCounter.PendingCR()));
}

void TJoinedLines::Append(std::shared_ptr<const TPieceText> text)
{
    if (!text || text->PieceCount() == 0 || text->Counted().Empty())
        return;
    // Counted as following another character than the one it follows: only a first LF
    // counts differently, and then the text is counted anew.
    if (text->CountedAfterCR() != FCounter.PendingCR() && text->StartsWithLF()) {
        // "\nb" counted by itself has one break, but after "a\r" it has none. The new piece is
        // counted with the right state, so the nested call does not come back here.
        Append(std::make_shared<TTextPiece>(text->Text(), FCounter.PendingCR()));
        return;
    }
    // Records the state before the part, and so must come before the merge. The counts are taken
    // once, so a text must not gain pieces after it is appended.
    FParts.push_back({text, FCounter.Breaks(), FCounter.PendingCR(), FPieces});
    FPieces += text->PieceCount();
    FCounter.Merge(text->Counted());
}

// Breaks separate lines, so there is one line more than breaks, and an empty text has none. With
// TFinalBreak::EndsLine a CR or LF at the very end starts no further line: "a\r\nb\r\n" has two
// lines and not three.
qsizetype TJoinedLines::Count() const
{
    if (FCounter.Empty())
        return 0;
    const qint64 lines = FCounter.Breaks() + 1;
    return qsizetype(FFinal == TFinalBreak::EndsLine && FCounter.EndsInLineEnd() ? lines - 1 : lines);
}

void TJoinedLines::Locate(qsizetype line, size_t &part, qsizetype &piece, qint64 &breaksBefore) const
{
    part = 0;
    piece = 0;
    breaksBefore = 0;
    if (line <= 0 || FParts.empty())
        return;
    // The last part whose breaks before are fewer than line holds break number line.
    const auto p = std::partition_point(FParts.begin(), FParts.end(),
                                        [line](const Part &x) { return x.BreaksBefore < line; });
    // The first part has no breaks before it and line is at least 1, so the search ends past it
    // and the subtraction cannot go below 0.
    part = size_t(p - FParts.begin()) - 1;
    const Part &x = FParts[part];
    qsizetype lo = 0, hi = x.Text->PieceCount(); // the last piece with fewer breaks before
    while (hi - lo > 1) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (x.BreaksBefore + x.Text->BreaksBefore(mid) < line)
            lo = mid;
        else
            hi = mid;
    }
    piece = lo;
    breaksBefore = x.BreaksBefore + x.Text->BreaksBefore(lo);
}

// Reads the joined text character by character from a piece on, composing one piece at a time.
class TJoinedLines::Cursor
{
public:
    Cursor(const TJoinedLines &lines, size_t part, qsizetype piece)
        : FLines(lines), FPart(part), FPiece(piece)
    {
        Load();
    }
    // Moves on to the next piece when the current one is used up, passing over empty ones. It must
    // have returned false before each Peek, which reads at FPos without moving on.
    bool AtEnd()
    {
        while (FPos >= FBuffer.size()) {
            if (!Advance())
                return true;
        }
        return false;
    }
    char16_t Peek() const { return FBuffer.at(FPos).unicode(); }
    void Next() { ++FPos; }
    // Whether the character before the current piece is a CR.
    bool AfterCR() const
    {
        const Part &x = FLines.FParts[FPart];
        QString previous;
        // Goes back over pieces that compose to nothing. If the part has no earlier character, the
        // answer is the state recorded when the part was appended.
        for (qsizetype q = FPiece - 1; q >= 0; --q) {
            previous.resize(0);
            x.Text->AppendPiece(q, previous);
            if (!previous.isEmpty())
                return previous.back() == u'\r';
        }
        return x.AfterCR;
    }

private:
    void Load()
    {
        FBuffer.resize(0);
        FPos = 0;
        if (FPart < FLines.FParts.size())
            FLines.FParts[FPart].Text->AppendPiece(FPiece, FBuffer);
    }
    bool Advance()
    {
        if (FPart >= FLines.FParts.size())
            return false;
        if (++FPiece >= FLines.FParts[FPart].Text->PieceCount()) {
            FPiece = 0;
            if (++FPart >= FLines.FParts.size())
                return false;
        }
        Load();
        return true;
    }

    const TJoinedLines &FLines;
    size_t FPart;
    qsizetype FPiece;
    QString FBuffer;
    qsizetype FPos = 0;
};

// A line out of range gives an empty string, as ForEach then calls nothing.
QString TJoinedLines::Line(qsizetype i) const
{
    QString line;
    ForEach(i, i + 1, [&line](const QString &l) {
        line = l;
        return false;
    });
    return line;
}

// Jumps to the piece where the line before from ends and then reads forward once, however many
// lines are asked for. Stops when f returns false.
void TJoinedLines::ForEach(qsizetype from, qsizetype to, const std::function<bool(const QString &)> &f) const
{
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, Count());
    if (from >= to)
        return;
    size_t part = 0;
    qsizetype piece = 0;
    qint64 seen = 0;
    Locate(from, part, piece, seen);
    Cursor cursor(*this, part, piece);
    // The piece may begin with the LF of a CR LF whose break was already counted at the CR.
    // Without this the LF would count again and the lines would be off by one.
    bool pendingCR = from > 0 && cursor.AfterCR();
    // To the break that ends the line before from.
    while (seen < from && !cursor.AtEnd()) {
        const char16_t c = cursor.Peek();
        cursor.Next();
        if (!TLineBreakCounter::IsBreak(c)) {
            pendingCR = false;
        } else if (c == u'\n' && pendingCR) {
            pendingCR = false;
        } else {
            ++seen;
            pendingCR = c == u'\r';
        }
    }
    QString line;
    for (qsizetype i = from; i < to; ++i) {
        // The LF of a CR LF is skipped when the next line begins and not when the CR is read, so a
        // piece after the last wanted line need not be composed.
        if (pendingCR && !cursor.AtEnd() && cursor.Peek() == u'\n')
            cursor.Next();
        pendingCR = false;
        line.resize(0);
        while (!cursor.AtEnd()) {
            const char16_t c = cursor.Peek();
            cursor.Next();
            if (TLineBreakCounter::IsBreak(c)) {
                pendingCR = c == u'\r';
                break;
            }
            // A no-break space is handed out as an ordinary blank; the stored text keeps it.
            line += QChar(c == kNoBreakSpace ? u' ' : c);
        }
        // The same string is refilled for the next line, so f must copy what it wants to keep.
        if (!f(line))
            return;
    }
}
