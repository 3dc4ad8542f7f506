// Long texts kept as pieces: the formatted pieces against the runtime's format(), the lines as
// a text box breaks them, across the pieces and parts they are read from, and the compact line
// lists given back as they were added.

#include "LongText.h"
#include "BaseLib.h"
#include "Exceptions.h"
#include "TextCompat.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList AllLines(const TTextLines &lines)
{
    QStringList out;
    lines.ForEach(0, lines.Count(), [&out](const QString &line) {
        out << line;
        return true;
    });
    return out;
}

QStringList LinesOneByOne(const TTextLines &lines)
{
    QStringList out;
    for (qsizetype i = 0; i < lines.Count(); ++i)
        out << lines.Line(i);
    return out;
}

struct PatternCase
{
    const char16_t *pattern;
    std::vector<const char16_t *> args;
};

TEST(TextPattern, ComposesAsTheRuntimesFormat)
{
    const PatternCase cases[] = {
        {u"%13s 第%7s行 ,１卡 欄位代號〔%1s〕【%13s】", {u" ", u"12", u"AB", u"  12   "}},
        {u"%-21s|%-3s|", {u"投資額(4)_合計", u"abcdef"}},
        {u"\r\n%.3s%5.2s%%%s", {u"abcdef", u"xyz", u""}},
        {u"no directive", {}},
        {u"%S", {u"upper-case directive"}},
        {u"%s|%4s|%-3s", {u"😀é中 ", u"\xD800", u"a\xDC00"}},
    };
    for (const PatternCase &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        std::vector<QString> args;
        std::vector<plat::FormatArg> formatArgs;
        for (const char16_t *a : c.args)
            args.push_back(QString::fromUtf16(a));
        QString viaPattern;
        TTextPattern(pattern).Compose(viaPattern, args);
        // The runtime's format() with the same arguments.
        QString expected;
        switch (args.size()) {
        case 0:
            expected = plat::format(pattern, {});
            break;
        case 1:
            expected = plat::format(pattern, {args[0]});
            break;
        case 2:
            expected = plat::format(pattern, {args[0], args[1]});
            break;
        case 3:
            expected = plat::format(pattern, {args[0], args[1], args[2]});
            break;
        default:
            expected = plat::format(pattern, {args[0], args[1], args[2], args[3]});
        }
        EXPECT_EQ(viaPattern, expected) << pattern.toStdString();

        // Kept as its arguments, composed later: the same text.
        TFormattedText kept(false);
        switch (args.size()) {
        case 0:
            kept.Add(TTextPattern(pattern), {});
            break;
        case 1:
            kept.Add(TTextPattern(pattern), {args[0]});
            break;
        case 2:
            kept.Add(TTextPattern(pattern), {args[0], args[1]});
            break;
        case 3:
            kept.Add(TTextPattern(pattern), {args[0], args[1], args[2]});
            break;
        default:
            kept.Add(TTextPattern(pattern), {args[0], args[1], args[2], args[3]});
        }
        EXPECT_EQ(kept.Text(), expected) << pattern.toStdString();
    }
    EXPECT_THROW(TTextPattern(u"%d"_s), EConvertError);
    EXPECT_THROW(TTextPattern(u"100%"_s), EConvertError);
}

// A field's padded value given as its bytes and width composes, and counts its lines, as its
// padded text does: shorter and longer than the width, with blanks of its own, under a width,
// a precision and left alignment, and bytes that are no plain ASCII taken as their text.
TEST(TextPattern, PaddedBytesComposeAsTheirPaddedText)
{
    const TTextPattern pattern(u"\r\n%13s【%23s】%-5s|%.3s|%4.2s\r\n"_s);
    const std::pair<QByteArray, qsizetype> values[] = {
        {"", 0},      {"", 4},     {"12", 14},  {"-1234567890123456789012345", 14},
        {"  7  ", 3}, {"abc", 3},  {"1 2", 8},  {"\xE7\x8E\x8B\xE5\xB0\x8F", 5},
        {"a\rb", 5},  {"a\nb", 2}, {"\r\n", 0},
    };
    for (const auto &[bytes, width] : values) {
        QString text = QString::fromUtf8(bytes);
        text += QString(std::max<qsizetype>(0, width - text.size()), u' ');
        auto viaBytes = std::make_shared<TFormattedText>(false);
        auto viaText = std::make_shared<TFormattedText>(false);
        for (int k = 0; k < 2; ++k) {
            viaBytes->Add(pattern,
                          {u" "_s, TPatternArg::PaddedAscii(bytes, width),
                           TPatternArg::PaddedAscii(bytes, width), TPatternArg::PaddedAscii(bytes, width),
                           TPatternArg::PaddedAscii(bytes, width)});
            viaText->Add(pattern, {u" "_s, text, text, text, text});
        }
        EXPECT_EQ(viaBytes->Text(), viaText->Text()) << bytes.toStdString() << " " << width;
        // Read as lines from the counted pieces: the lines of the whole text.
        TJoinedLines fromPieces, fromText;
        fromPieces.Append(viaBytes);
        fromText.Append(viaText->Text());
        EXPECT_EQ(AllLines(fromPieces), AllLines(fromText)) << bytes.toStdString() << " " << width;
        EXPECT_EQ(viaBytes->Counted().Breaks(), viaText->Counted().Breaks()) << bytes.toStdString();
        for (qsizetype i = 0; i < viaText->PieceCount(); ++i)
            EXPECT_EQ(viaBytes->BreaksBefore(i), viaText->BreaksBefore(i));
    }
}

// A detail of a thousand findings, each line formatted from the record's values, and the same
// detail as one text: the same composed list, line for line.
TEST(ErrDetail, FindingsKeptAsTheirValuesComposeAsTheWholeText)
{
    const QString text = u"\r\n%13s 第%7s行【投資額合計(4)】:%23s %3s【投資額(13)】:%23s\r\n"_s;
    const TTextPattern pattern(text);
    auto kept = std::make_shared<TErrDetail>();
    QString whole = u" \r\n"_s;
    kept->AddText(u" \r\n"_s);
    for (int i = 1; i <= 1000; ++i) {
        const QString line = QString::number(i + 3);
        const QString amount = QString::number(i * 7).leftJustified(14, u' ');
        kept->Add(pattern, {u" "_s, line, amount, u" "_s, u"0             "_s});
        whole += plat::format(text, {u" "_s, line, amount, u" "_s, u"0             "_s});
    }
    kept->AddText(u"\r\n"_s);
    whole += u"\r\n"_s;

    TError compact, plain;
    compact.Add(u" 《1310》 "_s, u"M"_s, kept);
    plain.Add(u" 《1310》 "_s, u"M"_s, whole);
    EXPECT_EQ(compact.ComposeErrorStr(), plain.ComposeErrorStr());
    TJoinedLines a, b;
    compact.AppendComposed(a);
    b.Append(plain.ComposeErrorStr());
    ASSERT_EQ(a.Count(), b.Count());
    EXPECT_EQ(AllLines(a), AllLines(b));
    EXPECT_EQ(LinesOneByOne(a), AllLines(b));
    // ID and message, the opening blank, an empty line and the finding for each record, and the
    // two empty lines of the closing CR LF and the entry's CR.
    EXPECT_EQ(a.Count(), 2 + 2 * 1000 + 2);
    EXPECT_EQ(a.Line(2 * 500 + 1), u"              第    503行【投資額合計(4)】:         3500         "
                                   u"     【投資額(13)】:         0             "_s);
}

struct LinesCase
{
    std::vector<const char16_t *> parts;
    std::vector<const char16_t *> lines;
};

class JoinedLinesBreaks : public ::testing::TestWithParam<LinesCase>
{
};

// Breaks at CR LF, a lone CR or LF and the four separators of a text box, also where a part
// ends and the next begins; a final CR or LF starts no line, a final separator does; a no-break
// space reads as a blank.
TEST_P(JoinedLinesBreaks, AsATextBoxHoldsTheLines)
{
    TJoinedLines lines;
    for (const char16_t *part : GetParam().parts)
        lines.Append(QString::fromUtf16(part));
    QStringList expected;
    for (const char16_t *line : GetParam().lines)
        expected << QString::fromUtf16(line);
    EXPECT_EQ(AllLines(lines), expected);
    EXPECT_EQ(LinesOneByOne(lines), expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, JoinedLinesBreaks,
                         ::testing::Values(LinesCase{{u"a\r\nb\rc\nd"}, {u"a", u"b", u"c", u"d"}},
                                           LinesCase{{u"a\r", u"\nb"}, {u"a", u"b"}},
                                           LinesCase{{u"a\r", u"\r\nb\r\n"}, {u"a", u"", u"b"}},
                                           LinesCase{{u"x\u2029"}, {u"x", u""}},
                                           LinesCase{{u"x\u2028y\uFDD0z\uFDD1"}, {u"x", u"y", u"z", u""}},
                                           LinesCase{{u"\u00A0a\u00A0\r\n"}, {u" a "}},
                                           LinesCase{{u"", u"\n"}, {u""}},
                                           LinesCase{{u"a", u"", u"b\r\n\r\n"}, {u"ab", u""}},
                                           LinesCase{{}, {}}));

TEST(JoinedLines, PieceTextsCountedAfterACrJoinAsTheirText)
{
    // A detail follows its entry's CR: an LF at its start is part of that break.
    auto detail = std::make_shared<TErrDetail>(u"\nfirst\r\nsecond"_s);
    TJoinedLines lines;
    lines.Append(u"head\r"_s);
    lines.Append(detail);
    lines.Append(u"\r"_s);
    EXPECT_EQ(AllLines(lines), (QStringList{u"head"_s, u"first"_s, u"second"_s}));
    // After another character the LF is a break of its own.
    TJoinedLines other;
    other.Append(u"head"_s);
    other.Append(detail);
    EXPECT_EQ(AllLines(other), (QStringList{u"head"_s, u"first"_s, u"second"_s}));
    TJoinedLines afterLf;
    afterLf.Append(u"head\n"_s);
    afterLf.Append(detail);
    EXPECT_EQ(AllLines(afterLf), (QStringList{u"head"_s, u""_s, u"first"_s, u"second"_s}));
}

// A line added like the last is the last line's shape with other runs of digits; a last line
// without that many runs, kept whole or holding a break takes none.
TEST(TextLineList, LinesLikeTheLastWithOtherDigits)
{
    auto list = std::make_shared<TTextLineList>();
    using Runs = std::vector<std::string_view>;
    EXPECT_FALSE(list->appendLikeLast(Runs{"1"}));
    list->append(u"第9行, 表號: K01, 流水號: A000002: 欄位個數為:24"_s);
    EXPECT_TRUE(list->appendLikeLast(Runs{"10", "01", "000003", "7"}));
    EXPECT_TRUE(list->appendLikeLast(Runs{"18446744073709551615", "0", "1", "123"}));
    EXPECT_FALSE(list->appendLikeLast(Runs{"10", "01", "000003"}));
    EXPECT_FALSE(list->appendLikeLast(Runs{"10", "01", "", "7"}));
    QString whole = u"第9行, 表號: K01, 流水號: A000002: 欄位個數為:24\r\n"_s
                    u"第10行, 表號: K01, 流水號: A000003: 欄位個數為:7\r\n"_s
                    u"第18446744073709551615行, 表號: K0, 流水號: A1: 欄位個數為:123\r\n"_s;
    for (const QString &line : {u"a\uFFFFb 1"_s, u"1\u2028 2"_s}) {
        list->append(line);
        EXPECT_FALSE(list->appendLikeLast(Runs{"5", "6"})) << line.toStdString();
        whole += line + u"\r\n"_s;
    }
    EXPECT_EQ(list->Text(), whole);
    TJoinedLines lines, expected;
    lines.Append(list);
    expected.Append(whole);
    EXPECT_EQ(AllLines(lines), AllLines(expected));
}

// A line added as the next of the last has its runs counted up by one where asked, carries
// and all, in runs of any length; after fifteen changes of the runs counted up in a row, or
// for runs the last line lacks, none is taken.
TEST(TextLineList, NextLinesCountTheirRunsUp)
{
    auto list = std::make_shared<TTextLineList>();
    EXPECT_FALSE(list->appendNext(1));
    list->append(u"第98行, 流水號: 0000099, 共 9 筆"_s);
    QString whole = u"第98行, 流水號: 0000099, 共 9 筆\r\n"_s;
    EXPECT_TRUE(list->appendNext(0b011));
    whole += u"第99行, 流水號: 0000100, 共 9 筆\r\n"_s;
    EXPECT_TRUE(list->appendNext(0b101));
    whole += u"第100行, 流水號: 0000100, 共 10 筆\r\n"_s;
    EXPECT_FALSE(list->appendNext(0b1000));
    EXPECT_TRUE(list->appendLikeLast({"7", "0000001", "99"}));
    whole += u"第7行, 流水號: 0000001, 共 99 筆\r\n"_s;
    for (int i = 1; i <= 1200; ++i) {
        EXPECT_TRUE(list->appendNext(0b111));
        whole +=
            u"第%1行, 流水號: %2, 共 %3 筆\r\n"_s.arg(7 + i).arg(1 + i, 7, 10, QLatin1Char('0')).arg(99 + i);
    }
    // Changes of the runs counted up: the line number alone, then all, by turns.
    qint64 line = 1207, serial = 1201, count = 1299;
    for (int change = 1; change <= 15; ++change) {
        const bool all = change % 2 == 0;
        EXPECT_TRUE(list->appendNext(all ? 0b111 : 0b001));
        ++line;
        serial += all ? 1 : 0;
        count += all ? 1 : 0;
        whole +=
            u"第%1行, 流水號: %2, 共 %3 筆\r\n"_s.arg(line).arg(serial, 7, 10, QLatin1Char('0')).arg(count);
    }
    EXPECT_FALSE(list->appendNext(0b111));
    list->append(u"第0行"_s);
    whole += u"第0行\r\n"_s;
    EXPECT_TRUE(list->appendNext(1));
    whole += u"第1行\r\n"_s;
    EXPECT_EQ(list->Text(), whole);
    TJoinedLines lines, expected;
    lines.Append(list);
    expected.Append(whole);
    EXPECT_EQ(AllLines(lines), AllLines(expected));
}

TEST(TextLineList, GivesBackEveryLineAsAdded)
{
    const QStringList added = {
        u"第1000004行, 表號: K01, 流水號: 0000002: 欄位個數為:24, 與定義的25個欄位相異"_s,
        u"第1000005行, 表號: K01, 流水號: 0000003: 欄位個數為:24, 與定義的25個欄位相異"_s,
        u"007 0 00 12345678901234567890123"_s,
        QString(),
        u"a\uFFFFb 1"_s,
        u"😀 1 "_s + QChar(0xD800) + u" lone"_s,
        u"         媒體檔第9行的第3欄位定義應為數字，【12a】當中包含非數字之字元"_s,
    };
    auto list = std::make_shared<TTextLineList>();
    QString whole;
    for (const QString &line : added) {
        list->append(line);
        whole += line + u"\r\n"_s;
    }
    EXPECT_EQ(list->Text(), whole);
    TJoinedLines lines;
    lines.Append(list);
    EXPECT_EQ(AllLines(lines), added);
    EXPECT_EQ(lines.Line(1), added[1]);
}

} // namespace
