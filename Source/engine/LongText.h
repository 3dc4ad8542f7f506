#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <QHash>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Texts of any length (an error list of a million findings, the report of a format check) kept
// as compact pieces that are composed only when they are shown, saved or printed, and read
// line by line as a multi-line text box holds them.

// Counts the line breaks of a text as a multi-line text box breaks it: CR LF, a lone CR, a lone
// LF, and the separators U+2028, U+2029, U+FDD0 and U+FDD1, each a break of its own.
class TLineBreakCounter
{
public:
    explicit TLineBreakCounter(bool afterCR = false) : FPendingCR(afterCR) {}
    void Feed(QStringView text);
    void FeedBlanks(qsizetype count);
    // Goes on as after, a counter that started in this one's state.
    void Merge(const TLineBreakCounter &after);
    // A line without a break of its own, then CR LF: FeedBlanks and Feed(u"\r\n") at once.
    void FeedLineAndCrLf()
    {
        ++FBreaks;
        FPendingCR = false;
        FEmpty = false;
        FEndsInLineEnd = true;
    }

    qint64 Breaks() const { return FBreaks; }
    // The last character was a CR: an LF right after it adds no break.
    bool PendingCR() const { return FPendingCR; }
    // Whether anything was fed, and whether it ends with CR or LF (such a final break starts no
    // further line where a text ends).
    bool Empty() const { return FEmpty; }
    bool EndsInLineEnd() const { return FEndsInLineEnd; }

    static bool IsBreak(char16_t c)
    {
        // CR, LF, U+2028, U+2029, U+FDD0 and U+FDD1.
        return c <= u'\r' ? c == u'\r' || c == u'\n' : (c & 0xFFFE) == 0x2028 || (c & 0xFFFE) == 0xFDD0;
    }

private:
    qint64 FBreaks = 0;
    bool FPendingCR = false;
    bool FEmpty = true;
    bool FEndsInLineEnd = false;
};

// UTF-16 text stored as UTF-8 (a lone surrogate in the three bytes of its code), appended to
// and read back from a byte string.
void AppendUtf8(std::string &bytes, QStringView text);
void AppendFromUtf8(QString &out, const char *begin, const char *end);

// Adds n to a run of decimal digits, keeping its width unless it grows: "0099" and 1 give
// "0100", "0099" and 2 "0101", "99" and 1 "100".
void AddToDigits(std::string &digits, quint64 n);

// The bytes of pieces in blocks of a mebibyte, so that growing never copies what is stored.
class TPieceBytes
{
public:
    void Add(std::string_view piece)
    {
        // A piece of a few bytes that fits: copied without a library call.
        if (piece.size() <= 8 && piece.size() < FRoom) {
            char *out = FWrite;
            for (const char c : piece)
                *out++ = c;
            Added(piece.size());
            return;
        }
        AddSlowly(piece);
    }
    std::string_view Piece(qsizetype i) const;
    qsizetype Count() const { return qsizetype(FEnds.size()); }

private:
    void AddSlowly(std::string_view piece);
    void Added(size_t size)
    {
        FWrite += size;
        FRoom -= size;
        FEnds.push_back(FBlockTag | qint64(FWrite - FBlocks.back().get()));
    }

    std::vector<std::unique_ptr<char[]>> FBlocks;
    std::vector<qint64> FEnds; // block << 40 | the piece's end in its block
    char *FWrite = nullptr;    // where the last block goes on
    size_t FRoom = 0;          // bytes left in it
    qint64 FBlockTag = 0;      // its index << 40
};

// A long text as a sequence of pieces, each composed on demand, with the line breaks of every
// piece counted as it was added.
class TPieceText
{
public:
    virtual ~TPieceText();
    TPieceText(const TPieceText &) = delete;
    TPieceText &operator=(const TPieceText &) = delete;

    qsizetype PieceCount() const { return FCount; }
    // Appends the text of piece i to out.
    virtual void AppendPiece(qsizetype i, QString &out) const = 0;
    // The line breaks in the pieces before piece i.
    qint64 BreaksBefore(qsizetype i) const;
    // Whether the text was counted as following a CR, and how it ends.
    bool CountedAfterCR() const { return FCountedAfterCR; }
    bool StartsWithLF() const { return FStartsWithLF; }
    const TLineBreakCounter &Counted() const { return FCounter; }
    // The whole text.
    QString Text() const;
    void AppendText(QString &out) const;

protected:
    explicit TPieceText(bool afterCR) : FCounter(afterCR), FCountedAfterCR(afterCR) {}
    // Feeds the text of the piece being added.
    void Feed(QStringView text);
    // Feeds a text whose count is known: counts[1] after a CR, counts[0] after anything else.
    void FeedCounted(QStringView text, const std::array<TLineBreakCounter, 2> &counts);
    void FeedBlanks(qsizetype count) { FCounter.FeedBlanks(count); }
    // A line without a break of its own, then CR LF.
    void FeedLineAndCrLf() { FCounter.FeedLineAndCrLf(); }
    // Ends the piece being added.
    void PieceAdded()
    {
        const qint64 through = FCounter.Breaks();
        if (FCount > 0 && FBreaks.empty() && through - FBreaksBeforePiece == FUniform) {
            ++FCount; // as many breaks as every piece before it
            FBreaksBeforePiece = through;
            return;
        }
        PieceAddedSlowly();
    }

private:
    void PieceAddedSlowly();

    TLineBreakCounter FCounter;
    bool FCountedAfterCR;
    bool FStartsWithLF = false;
    qsizetype FCount = 0;
    qint64 FUniform = -1;          // the breaks of every piece while they all have as many
    std::vector<qint64> FBreaks;   // the breaks through each piece, once they differ
    qint64 FBreaksBeforePiece = 0; // of the piece being added
};

// One piece of plain text.
class TTextPiece final : public TPieceText
{
public:
    explicit TTextPiece(QString text, bool afterCR = false);
    void AppendPiece(qsizetype i, QString &out) const override;

private:
    QString FText;
};

// Lines of text, each followed by CR LF, stored compactly: a line is kept as its shape (the
// line with its runs of digits taken out) and those digits, shapes that recur stored once.
class TTextLineList final : public TPieceText
{
public:
    TTextLineList() : TPieceText(false) {}
    void append(QStringView line);
    // A line of the last line's shape, its runs of digits these (each a run of ASCII digits);
    // false, and nothing added, when the last line is not kept by its shape, holds a line
    // break, or has another number of runs.
    bool appendLikeLast(const std::vector<std::string_view> &runs);
    // A line of the last line's shape whose runs of digits are the last line's, those of the
    // bits set in `incremented` (bit k for run k) one more (AddToDigits). Lines added so
    // with the same bits one after another are kept as their number alone. False, and nothing
    // added, when appendLikeLast would take none, or after some changes of the bits in a row:
    // the next is then added with its digits.
    bool appendNext(quint64 incremented);
    bool isEmpty() const { return PieceCount() == 0; }
    void AppendPiece(qsizetype i, QString &out) const override;

private:
    // Lines added by appendNext with the same bits, right after one another: line First + d
    // (d from 0) is the line before First with those runs d + 1 more.
    struct TRepeat
    {
        qsizetype First;
        qsizetype Count;
        qsizetype Before; // lines of repeats before this one
        quint64 Incremented;
        int Depth; // repeats right before this one, each ending where the next starts
    };
    // The record of line i, or the repeat that holds it.
    const TRepeat *RepeatOf(qsizetype i) const;
    // The shape and runs of digits of line i, which is kept by its shape.
    quint64 RunsOf(qsizetype i, std::vector<std::string> &runs) const;

    std::vector<QString> FShapes;
    QHash<QString, quint32> FShapeIndex;
    TPieceBytes FBytes; // a record for every line that is not in a repeat
    std::vector<TRepeat> FRepeats;
    std::string FScratch, FDigits;
    QString FShape;
    qsizetype FLastShape = -1; // of the last line added
    qsizetype FLastRuns = -1;  // of digits in the last line, when another can be added like it
};

// A pattern of the runtime's format() with text directives only ("%13s", "%-21s", "%.3s").
class TTextPattern
{
public:
    explicit TTextPattern(const QString &pattern); // raises EConvertError for another directive
    qsizetype ArgCount() const { return qsizetype(FDirectives.size()); }
    // The pattern's text with the arguments put in, as format() puts them.
    void Compose(QString &out, const std::vector<QString> &args) const;

private:
    friend class TFormattedText;
    struct Directive
    {
        int width = -1;
        int precision = -1;
        bool leftAlign = false;
    };
    std::vector<QString> FLiterals; // one more than FDirectives: the text around the directives
    std::vector<Directive> FDirectives;
    // What each literal adds to a line-break count, fed after anything but a CR and after one.
    std::vector<std::array<TLineBreakCounter, 2>> FLiteralCounts;
};

// An argument of a pattern: a text, or ASCII bytes followed by blanks up to a width (a
// field's padded value), put in without a text being made of them.
class TPatternArg
{
public:
    TPatternArg(QStringView text) : FText(text) {}
    TPatternArg(const QString &text) : FText(text) {}
    TPatternArg(QString &&text) : FOwned(std::move(text)), FText(FOwned) {}
    TPatternArg(const char16_t *text) : FText(text) {}
    TPatternArg(const TPatternArg &) = delete;
    TPatternArg &operator=(const TPatternArg &) = delete;
    // Bytes that are ASCII and hold no line break; any others are taken as their text.
    static TPatternArg PaddedAscii(QByteArrayView bytes, qsizetype width);

private:
    friend class TFormattedText;
    TPatternArg(QByteArrayView ascii, qsizetype width) : FAscii(ascii), FWidth(width), FIsAscii(true) {}

    QString FOwned;
    QStringView FText;
    QByteArrayView FAscii;
    qsizetype FWidth = 0;
    bool FIsAscii = false;
};

// A long text built from plain pieces and pieces formatted from a pattern and its arguments;
// the arguments are kept, and the formatting is done only when a piece is composed.
class TFormattedText : public TPieceText
{
public:
    explicit TFormattedText(bool afterCR) : TPieceText(afterCR) {}
    void AddText(QStringView text);
    // The pattern is copied on its first use; patterns are told apart by their address.
    void Add(const TTextPattern &pattern, std::initializer_list<TPatternArg> args);
    void AppendPiece(qsizetype i, QString &out) const override;

private:
    qsizetype PatternIndex(const TTextPattern &pattern);

    std::vector<std::pair<const TTextPattern *, TTextPattern>> FPatterns;
    TPieceBytes FBytes;
    std::string FScratch;
};

// Lines of a text as a read-only multi-line text box holds them: the text broken at every
// break that TLineBreakCounter counts, each no-break space shown as a blank.
class TTextLines
{
public:
    virtual ~TTextLines();
    virtual qsizetype Count() const = 0;
    virtual QString Line(qsizetype i) const = 0;
    // Calls f with lines from to to - 1 in order, until f returns false.
    virtual void ForEach(qsizetype from, qsizetype to, const std::function<bool(const QString &)> &f) const;
    // The lines from to to - 1 joined by LF, as the text box gives a selection of them.
    QString Joined(qsizetype from, qsizetype to) const;
};

// The lines of texts and piece texts put one after another.
class TJoinedLines final : public TTextLines
{
public:
    // A final line break ends the last line (a memo's lines) or starts an empty one (what a
    // text box holds after its text was set).
    enum class TFinalBreak
    {
        EndsLine,
        StartsLine
    };
    explicit TJoinedLines(TFinalBreak finalBreak = TFinalBreak::EndsLine) : FFinal(finalBreak) {}

    void Append(const QString &text);
    void Append(std::shared_ptr<const TPieceText> text);
    // How what was appended so far ends.
    bool Empty() const { return FCounter.Empty(); }
    bool EndsInLineEnd() const { return FCounter.EndsInLineEnd(); }

    qsizetype Count() const override;
    QString Line(qsizetype i) const override;
    void ForEach(qsizetype from, qsizetype to, const std::function<bool(const QString &)> &f) const override;

private:
    struct Part
    {
        std::shared_ptr<const TPieceText> Text;
        qint64 BreaksBefore;  // in the parts before
        bool AfterCR;         // the part follows a CR
        qsizetype FirstPiece; // of all parts' pieces
    };
    class Cursor;
    // Where line i starts to be read from: the part and piece holding the break before it.
    void Locate(qsizetype line, size_t &part, qsizetype &piece, qint64 &breaksBefore) const;

    TFinalBreak FFinal;
    std::vector<Part> FParts;
    TLineBreakCounter FCounter;
    qsizetype FPieces = 0;
};
