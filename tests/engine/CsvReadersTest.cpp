/*
 * Checks two CSV readers that split text by different rules. TCSVParser gives quotes a meaning and
 * adds what it parses to the lines it already holds, while TCSVNewParser keeps quotes as text,
 * trims cells and splits at a separator given as a string. The quoting and line-break rules run as
 * one table through the parse helper, which takes a fresh parser for each case. File tests put
 * exact bytes in a TempTree, so that marks, encodings and the size bound act on real files.
 * Several tests reuse one parser, so the order of their steps decides the counts they expect.
 */
#include "CSVNewParser.h"
#include "CSVParser.h"
#include "Exceptions.h"
#include "TempTree.h"

#include <QBuffer>
#include <QFile>

#include "UtilityTestSupport.h"

#include <gtest/gtest.h>

namespace {
// Copies the lines out of a parser that lives for this call alone, because Parse adds to held
// lines and a shared parser would mix the cases.
std::vector<QStringList> parse(const QString &text)
{
    TCSVParser parser;
    parser.Parse(text);
    std::vector<QStringList> lines;
    for (int i = 0; i < parser.Count(); ++i)
        lines.push_back(parser.GetLine(i).Fields());
    return lines;
}

struct ParseCase
{
    const char *name;
    const char *text;
    std::vector<QStringList> lines;
};

QStringList L(std::initializer_list<const char *> fields)
{
    QStringList out;
    for (const char *f : fields)
        out << QString::fromUtf8(f);
    return out;
}

class CsvParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(CsvParse, SplitsAsTheReaderDefines)
{
    const ParseCase &c = GetParam();
    EXPECT_EQ(parse(QString::fromUtf8(c.text)), c.lines) << c.name;
}

// The outer braces list the lines and each L call holds the fields of one. In the doubled-quote
// case the text is three quotes, word, three quotes: the outermost pair encloses the field and
// each inner pair gives one quote. An apostrophe inside a field stays as a double quote, whereas a
// real double quote there disappears.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvParse,
    ::testing::Values(ParseCase{"comma inside quotes", "a,\"b,c\",d", {L({"a", "b,c", "d"})}},
                      ParseCase{"doubled quotes", "\"\"\"word\"\"\"", {L({"\"word\""})}},
                      ParseCase{"apostrophe reads as quote", "it's,x", {L({"it\"s", "x"})}},
                      ParseCase{"quote inside an unquoted field is dropped", "ab\"cd,e", {L({"abcd", "e"})}},
                      ParseCase{"last line without a break", "ID,text", {L({"ID", "text"})}},
                      ParseCase{"final CR LF adds no line", "a,b\r\n", {L({"a", "b"})}},
                      ParseCase{"CR alone ends lines", "a\rb\r", {L({"a"}), L({"b"})}},
                      ParseCase{"empty line is one empty field", "a\r\n\r\nb", {L({"a"}), L({""}), L({"b"})}},
                      ParseCase{"line break inside quotes", "\"a\r\nb\",c", {L({"a\r\nb", "c"})}},
                      ParseCase{"text after the closing quote", "\"ab\"cd,e", {L({"abcd", "e"})}},
                      // A quoted first field on a later line opens quoting too (after LF as after CR).
                      ParseCase{"quote opens on later CR LF lines",
                                "x\r\n\"a,b\",c\r\n\"d\"\"e\",f",
                                {L({"x"}), L({"a,b", "c"}), L({"d\"e", "f"})}},
                      ParseCase{"quote opens on later LF lines", "x\n\"a,b\",c", {L({"x"}), L({"a,b", "c"})}},
                      ParseCase{"blank tail is no line", "a\r\n  ", {L({"a"})}}));

TEST(CsvParser, LinesOfMoreThan1024FieldsKeepEveryField)
{
    QStringList fields;
    for (int i = 0; i < 2000; ++i)
        fields << QString::number(i);
    const auto lines = parse(fields.join(QLatin1Char(',')));
    // The size must be asserted first, since the next lines index lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 2000);
    EXPECT_EQ(lines[0].last(), QStringLiteral("1999"));
}

TEST(CsvParser, StreamSkipsOnlyTheGivenEncodingsMarkAndAddsToHeldLines)
{
    QByteArray bytes("\xEF\xBB\xBF"
                     "ID,\xE4\xB8\xAD\r\n");
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    TCSVParser parser;
    // Takes index 0, so the line read from the stream must come out at index 1.
    parser.Parse(QStringLiteral("first"));
    buffer.read(2); // the reader starts from the beginning whatever the position
    parser.LoadFromStream(buffer, TTextEncoding::UTF8);
    ASSERT_EQ(parser.Count(), 2);
    EXPECT_EQ(parser.GetLine(1).GetColumn(0), QStringLiteral("ID"));
    EXPECT_EQ(parser.GetLine(1).GetColumn(1), QStringLiteral("中"));
    // A column past the last gives an empty string, while a line index outside 0 to Count() - 1
    // throws.
    EXPECT_EQ(parser.GetLine(1).GetColumn(5), QString());
    EXPECT_THROW(parser.GetLine(2), Exception);
    EXPECT_THROW(parser.GetLine(-1), Exception);
}

// Regression: after the file's mark, the decoder also dropped a U+FEFF that begins the first
// field.
TEST(CsvReaders, OnlyTheMarkOfTheFileIsSkipped)
{
    TempTree tree;
    // The mark is written twice: the first belongs to the file, the second is the U+FEFF that must
    // stay at the start of the first field.
    const QString path = tree.write(QStringLiteral("feff.csv"), "\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                "ID,x\r\n");
    const QString id = QString(QChar(0xFEFF)) + QStringLiteral("ID");
    TCSVParser parser;
    parser.LoadFromFile(path, TTextEncoding::UTF8);
    ASSERT_EQ(parser.Count(), 1);
    EXPECT_EQ(parser.GetLine(0).GetColumn(0), id);
    TCSVNewParser newParser;
    // No encoding is named here, yet the same id is expected, so the file's own mark has to select
    // UTF-8.
    newParser.loadFromFile(path, TTextEncoding::None, QStringLiteral(","));
    ASSERT_EQ(newParser.RowCount(), 1);
    EXPECT_EQ(*newParser.getRow(0), (QStringList{id, QStringLiteral("x")}));
}

TEST(CsvParser, FileErrorsReachTheCaller)
{
    TempTree tree;
    TCSVParser parser;
    EXPECT_THROW(parser.LoadFromFile(tree.root() + QStringLiteral("/missing.csv"), TTextEncoding::UTF8),
                 EStreamError);
    // The bytes FF and FE cannot occur in UTF-8, so naming that encoding must fail.
    const QString bad = tree.write(QStringLiteral("bad.csv"), "a,\xFF\xFE");
    EXPECT_THROW(parser.LoadFromFile(bad, TTextEncoding::UTF8), EEncodingError);
    // No encoding: the ANSI code page (Big5 here).
    const QString big5 = tree.write(QStringLiteral("big5.csv"), "\xA4\xA4,x");
    parser.LoadFromFile(big5, TTextEncoding::None);
    // A count of 1 also shows that the two failed loads before it left no line behind.
    ASSERT_EQ(parser.Count(), 1);
    EXPECT_EQ(parser.GetLine(0).GetColumn(0), QStringLiteral("中"));
}

TEST(CsvReaders, FilesOverTheBoundAreRefusedBeforeTheyAreRead)
{
    TempTree tree;
    const QString huge = tree.write(QStringLiteral("huge.csv"), "a,b\r\n");
    // The size is one byte over the bound although the file starts with a valid row, so the
    // refusal can come from the size alone.
    ASSERT_TRUE(QFile::resize(huge, MaxCsvFileSize + 1)); // sparse: nothing is written
    TCSVParser parser;
    EXPECT_THROW(parser.LoadFromFile(huge, TTextEncoding::UTF8), EStreamError);
    EXPECT_EQ(parser.Count(), 0);
    TCSVNewParser newParser;
    EXPECT_THROW(newParser.loadFromFile(huge, TTextEncoding::UTF8, QStringLiteral(",")), EStreamError);
    EXPECT_EQ(newParser.RowCount(), 0);
    // A stream that is not a file is cut at the bound too.
    QByteArray big(MaxCsvFileSize + 1, 'x');
    QBuffer buffer(&big);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_THROW(parser.LoadFromStream(buffer, TTextEncoding::ANSI), EStreamError);
}

TEST(CsvNewParser, SplitsTrimsAndDropsTrailingEmptyCells)
{
    TCSVNewParser parser;
    // Five lines give four rows: the blank second one is dropped. In the first, the cells are
    // trimmed and the empty cell after the last comma goes, while the empty one in the middle
    // stays. CR LF, LF and CR each end a line.
    parser.loadFromText(QStringLiteral("a , ,b,\r\n   \r\n,x||y\n\"q\"\rlast"), QStringLiteral(","));
    ASSERT_EQ(parser.RowCount(), 4);
    EXPECT_EQ(*parser.getRow(0), L({"a", "", "b"}));
    EXPECT_EQ(*parser.getRow(1), L({"", "x||y"}));
    EXPECT_EQ(*parser.getRow(2), L({"\"q\""})); // quotes mean nothing here
    EXPECT_EQ(parser.getColCount(3), 1);
    // One past the last row is answered with -1 or a null pointer, but a negative index throws.
    EXPECT_EQ(parser.getColCount(4), -1);
    EXPECT_EQ(parser.getRow(4), nullptr);
    EXPECT_THROW(parser.getRow(-1), Exception);
    EXPECT_THROW(parser.getColCount(-1), Exception);
}

TEST(CsvNewParser, SeparatorIsATextComparedWithCase)
{
    TCSVNewParser parser;
    // Splitting at "ab" gives "1", "2AB3" and an empty end, which is dropped; "AB" is no
    // separator.
    parser.loadFromText(QStringLiteral("1ab2AB3ab"), QStringLiteral("ab"));
    ASSERT_EQ(parser.RowCount(), 1);
    EXPECT_EQ(*parser.getRow(0), L({"1", "2AB3"}));
}

TEST(CsvNewParser, RemoveAllDoubleQuoteTakesTheTextBetweenExactlyTwo)
{
    TCSVNewParser parser;
    // The four cells hold two, one, three and two quotes. Those with two are cut to the text
    // between them, so x"y"z becomes y and the last cell becomes empty but stays in the row; the
    // others keep their quotes.
    parser.loadFromText(QStringLiteral("x\"y\"z,\"a,b\"c\"d\"e,\"\""), QStringLiteral(","));
    parser.removeAllDoubleQuote();
    EXPECT_EQ(*parser.getRow(0), L({"y", "\"a", "b\"c\"d\"e", ""}));
}

TEST(CsvNewParser, FilesMissingAreIgnoredAndMarksSkipped)
{
    TempTree tree;
    TCSVNewParser parser;
    // A missing file raises nothing here and gives no rows, unlike TCSVParser, which throws
    // EStreamError.
    parser.loadFromFile(tree.root() + QStringLiteral("/none.dat"), TTextEncoding::None, QStringLiteral(","));
    EXPECT_EQ(parser.RowCount(), 0);
    // The literal is split after the mark because a hex escape takes in the hex digits that
    // follow, here 001.
    const QString path = tree.write(QStringLiteral("tax.csv"), "\xEF\xBB\xBF"
                                                               "001,\xE8\x87\xBA\xE5\x8C\x97\r\n");
    parser.loadFromFile(path, TTextEncoding::None, QStringLiteral(","));
    ASSERT_EQ(parser.RowCount(), 1);
    EXPECT_EQ(*parser.getRow(0), L({"001", "臺北"}));
    // C3 opens a two-byte character, and the file ends before its second byte.
    const QString bad = tree.write(QStringLiteral("bad.csv"), "a,\xC3");
    EXPECT_THROW(parser.loadFromFile(bad, TTextEncoding::UTF8, QStringLiteral(",")), EEncodingError);
}
} // namespace
