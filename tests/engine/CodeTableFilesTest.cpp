/*
 * Runs whole tables through loading, saving, searching and copying. Rows come from files in a
 * temporary tree or from AddRow, are laid out by the field definitions as fixed-width records, and
 * are read back through Column or the table's stream. Definitions are added while a table is
 * closed. Beside the data the tests follow the record number, because the operations treat the
 * cursor differently: some restore it, some leave it on the hit, and some failed lookups move it.
 */
#include "DataParsing.h"
#include "EngineModes.h"
#include "Exceptions.h"
#include "ModeScope.h"
#include "TaxAddTable.h"
#include "TempTree.h"
#include "TestHelpers.h"
#include "TextCompat.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A small table: code "K" (3), name "N" (10).
void DefineSmall(TCustomInfoParsing &table)
{
    // Both fields are left-aligned and filled with blanks, so a record is 3 + 10 = 13 characters
    // long.
    table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("K"), 3, u("代碼"));
    table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("N"), 10, u("名稱"));
}

void AddRow(TStreamParsing &table, const QString &k, const QString &n)
{
    // Append starts the new record, the two texts go into it, and Post completes it, so the order
    // is fixed.
    table.Append();
    table.SetText(u("K"), k);
    table.SetText(u("N"), n);
    table.Post();
}

QStringList Column(TStreamParsing &table, const char *field)
{
    QStringList values;
    // GetText reads the current record, so the loop has to move the cursor. It is put back
    // afterwards, which lets a test check RecNo after calling this.
    const int saved = table.RecNo();
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecNo(i);
        values.append(table.GetText(u(field)));
    }
    table.SetRecNo(saved);
    return values;
}

// The comma at the end of each line makes an empty sixth cell, as the tax-office table has six
// fields.
const char *const TaxAddCsv = "A01,範例北區國稅局,範例市中正區示範路一段1號,範例甲分局,10001,\n"
                              "A02,範例北區國稅局,範例市大同區示範路二段22號,範例乙分局,10302,\n"
                              "B01,範例中區國稅局,範例縣示範鄉樣本村4鄰5號,範例丁分局,40004,\n";
} // namespace

// ---------------------------------------------------------------------------------------------
// Loading

TEST(CodeTableLoading, TaxOfficesLoadAndAreFoundByCode)
{
    TempTree tree;
    TMemoryParsing table;
    DefineTaxAdd(table);
    table.Open();
    // The second argument switches the header check, which is off here because the file starts
    // with data.
    table.LoadFromNewCSV(tree.write(u("TaxAdd.csv"), QByteArray(TaxAddCsv)), false, TTextEncoding::UTF8,
                         false, u(","));
    ASSERT_EQ(table.RecordCount(), 3);
    // First use of a fresh table: record 0, at its beginning.
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(table.GetText(u("R_01")), u("A01"));
    EXPECT_FALSE(table.Stream()->data().isEmpty()); // the stream image is written at the end

    ASSERT_TRUE(table.Locate({u("R_01")}, {u("A02")}, true));
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(table.GetText(u("R_02")), u("範例北區國稅局"));
    EXPECT_EQ(table.GetText(u("R_03")), u("範例市大同區示範路二段22號"));
    EXPECT_EQ(table.GetText(u("R_04")), u("範例乙分局"));
    EXPECT_EQ(table.GetText(u("R_05")), u("10302"));

    // A later load keeps the record number the cursor had.
    table.LoadFromNewCSV(tree.write(u("TaxAdd.csv"), QByteArray(TaxAddCsv)));
    // The earlier Locate left the cursor on record 1. Loading the same rows again keeps that
    // number, and the fields show that record.
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(table.GetText(u("R_01")), u("A02"));
    table.Close();
    EXPECT_FALSE(table.Active());
}

TEST(CodeTableLoading, WithoutHeaderCheckAHeaderRowIsARecord)
{
    TempTree tree;
    TMemoryParsing table;
    DefineTaxAdd(table);
    table.LoadFromNewCSV(tree.write(u("t.csv"), u("稽徵所代碼,各區稽徵所\nA01,x\n").toUtf8()));
    EXPECT_TRUE(table.Active());                                            // a closed memory table is opened
    EXPECT_EQ(Column(table, "R_01"), (QStringList{u("稽徵所"), u("A01")})); // cut to the field's size
}

TEST(CodeTableLoading, ExtraCellsAreIgnoredAndMissingOnesStayCleared)
{
    TempTree tree;
    TMemoryParsing table;
    DefineSmall(table);
    table.FieldDefs()->Add(paRight, ftInteger, QLatin1Char('0'), true, u("Q"), 4, u("數量"));
    table.Open();
    // The first row has two cells too many for three fields, the second has two too few.
    table.LoadFromNewCSV(tree.write(u("t.csv"), QByteArray("a,b,7,extra,more\nc\n")));
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(Column(table, "N"), (QStringList{u("b"), u("")}));
    // The missing number reads as 0, not as an empty text.
    EXPECT_EQ(Column(table, "Q"), (QStringList{u("7"), u("0")}));
    table.SetRecNo(0);
    // The record is 3 + 10 + 4 = 17 characters: the two texts are filled with blanks on the right,
    // the number with zeros on the left.
    EXPECT_EQ(table.PlainText(), u("a  b         0007"));
}

struct HeaderCase
{
    const char *name;
    bool taxAdd; // the six fields of the tax-office table, else the two of the small table
    const char *csv;
    const char *error; // "%1" stands for the file name; empty: loads
    // Records that come from the file. The test adds one for the reader that keeps the record
    // already there.
    int records;
};

class HeaderCheck : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(HeaderCheck, NamesRowAndColumn)
{
    const HeaderCase &c = GetParam();
    TempTree tree;
    const QString path = tree.write(u("h.csv"), QByteArray(c.csv));
    // Both readers have to give the same message for the same file, so they share one set of
    // cases.
    for (const bool newReader : {true, false}) {
        SCOPED_TRACE(newReader ? "LoadFromNewCSV" : "LoadFromCSV");
        TMemoryParsing table;
        if (c.taxAdd)
            DefineTaxAdd(table);
        else
            DefineSmall(table);
        table.Open();
        table.Append(); // the new reader replaces this record, the old one adds to it
        // Addressed by position, because the first field has a different name in the two tables.
        table.Fields()->GetFields(0)->SetAsString(u("old"));
        table.Post();
        const QString error = RaisedMessage([&] {
            if (newReader)
                table.LoadFromNewCSV(path, true);
            else
                table.LoadFromCSV(path, true, true);
        });
        // A case with an empty error expects that nothing is raised, so success and failure go
        // through the same comparison.
        EXPECT_EQ(error, u(c.error).replace(u("%1"), path));
        // A header error still costs the new reader the old record: 0 are left. The other reader
        // keeps it, so 1 is left. For the case that loads two rows the counts are 2 and 3.
        EXPECT_EQ(table.RecordCount(), c.records + (newReader ? 0 : 1));
        EXPECT_TRUE(table.Active());
    }
}

// Messages count rows from 1 but columns from 0, so column 1 is the second label. Labels are
// compared without the blanks around them, as the last case shows.
INSTANTIATE_TEST_SUITE_P(
    CodeTableLoading, HeaderCheck,
    testing::Values(
        HeaderCase{"FourCellsForSix", true, "a,b,c,d\nA01,x,y,z,1,\n", "檔案%1第1列的欄位數量不正確.", 0},
        HeaderCase{"SecondLabelDiffers", true, "稽徵所代碼,名稱,各區稽徵所,各區稽徵所,x,y\nA01,n\n",
                   "第1欄的欄位名稱不符，應該必須為[各區稽徵所].", 0},
        HeaderCase{"FirstLabelDiffers", false, "碼,名稱\n", "第0欄的欄位名稱不符，應該必須為[代碼].", 0},
        HeaderCase{"BlankFirstLineSkipped", false, "\n 代碼 , 名稱\nA01,n\nA02,m\n", "", 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CodeTableLoading, HeaderRowCountsSkippedRows)
{
    // A row of one blank cell is skipped but counted.
    TempTree tree;
    TMemoryParsing table;
    DefineSmall(table);
    // The first line is the blank row, so the line holding only "a" is row 2. It has one cell for
    // two fields, and the message names row 2.
    const QString first = tree.write(u("h1.csv"), QByteArray(" ,\na\n"));
    EXPECT_EQ(RaisedMessage([&] { table.LoadFromNewCSV(first, true); }),
              u("檔案%1第2列的欄位數量不正確.").arg(first));
    // The quoting reader counts lines; without SkipEmpty an empty line is the header.
    const QString second = tree.write(u("h2.csv"), u("\n代碼,名稱\n").toUtf8());
    EXPECT_EQ(RaisedMessage([&] { table.LoadFromCSV(second, true, false); }),
              u("檔案%1第1列的欄位數量不正確.").arg(second));
}

TEST(CodeTableLoading, InterruptKeepsTheRowsBeforeAndWritesTheImage)
{
    TempTree tree;
    TMemoryParsing table;
    DefineSmall(table);
    table.Open();
    std::vector<int> seen;
    // The callback gets row numbers from 0. The row for which it sets the flag is not kept: it
    // stops at 3, and rows 0 to 2 remain.
    table.SetonOneRecordProcessed([&](TStreamParsing *, int row, bool &interrupt) {
        seen.push_back(row);
        interrupt = row == 3;
    });
    table.LoadFromNewCSV(tree.write(u("t.csv"), QByteArray("a\nb\nc\nd\ne\n")));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Column(table, "K"), (QStringList{u("a"), u("b"), u("c")}));
    // Records follow one another without separators, so three of them make 39 bytes for this plain
    // ASCII text.
    EXPECT_EQ(table.Stream()->data(), QByteArray("a").leftJustified(13) + QByteArray("b").leftJustified(13) +
                                          QByteArray("c").leftJustified(13));
}

TEST(CodeTableLoading, RefusesAReadOnlyTableAndABadFile)
{
    TempTree tree;
    TMemoryParsing table;
    DefineSmall(table);
    table.SetReadOnly(true);
    table.Open();
    EXPECT_EQ(RaisedMessage([&] { table.LoadFromNewCSV(tree.write(u("t.csv"), QByteArray("a\n"))); }),
              u("RecordStream錯誤: ReadOnly屬性被設定, 不允許刪除、修改或新增."));
    table.Close();
    // The flag is switched while the table is closed, so that the second half can add a record.
    table.SetReadOnly(false);
    table.Open();
    AddRow(table, u("k"), u("kept"));
    // Not UTF-8: the reader's error, before anything is cleared.
    EXPECT_THROW(table.LoadFromNewCSV(tree.write(u("t.csv"), QByteArray("\xB0\x31,x\n"))), EEncodingError);
    EXPECT_EQ(Column(table, "N"), QStringList{u("kept")});
}

TEST(CodeTableLoading, QuotingReaderAddsToTheRecords)
{
    TempTree tree;
    TMemoryParsing table;
    DefineSmall(table);
    table.Open();
    AddRow(table, u("old"), u("x"));
    // Puts the cursor on the old record, to show below that a load which appends rows brings it
    // back there.
    table.SetRecNo(0);
    // The quoted comma stays inside its cell, and the last argument makes the reader pass over the
    // empty line.
    table.LoadFromCSV(tree.write(u("t.csv"), QByteArray("a,\"b,c\"\n\nd,e\n")), false, true);
    EXPECT_EQ(Column(table, "N"), (QStringList{u("x"), u("b,c"), u("e")}));
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(table.GetText(u("K")), u("old"));
}

TEST(CodeTableLoading, TextFileFieldsAreConsecutivePieces)
{
    TempTree tree;
    TMemoryParsing table;
    table.FieldDefs()->Add(paRight, ftInteger, QLatin1Char(' '), true, u("Q"), 3, {});
    table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("N"), 5, {});
    table.Open();
    // A line is cut by character count, not by bytes: three characters for the number, then up to
    // five for the name. The line of blanks gives no record, and a line that ends early leaves a
    // shorter name.
    table.LoadFromTxtFile(tree.write(u("t.txt"), u(" 12臺北市  \r\n   \r\n345ab\n").toUtf8()));
    EXPECT_TRUE(table.pureTxtFile());
    // The blank that opens the right-aligned number stays part of it.
    EXPECT_EQ(Column(table, "Q"), (QStringList{u("12"), u("345")}));
    EXPECT_EQ(Column(table, "N"), (QStringList{u("臺北市"), u("ab")}));
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST(CodeTableSaving, CommaTextQuotesOnlyWhatNeedsIt)
{
    QTemporaryDir dir;
    TMemoryParsing table;
    DefineSmall(table);
    table.Open();
    AddRow(table, u("a b"), u("臺北"));
    AddRow(table, u("ab"), u("x\"y,z"));
    AddRow(table, u(""), u(""));
    table.SetRecNo(1);
    const QString path = dir.filePath(u("out.csv"));
    // Writes a byte order mark and a row of display labels. The later call with the path alone
    // writes neither.
    table.SaveToCSV(path, true, TTextEncoding::UTF8, true);
    // A blank inside a value is enough to have it quoted, and a quote inside a value is doubled.
    // The empty record needs no quotes, because its comma already marks the row.
    EXPECT_EQ(readWholeFile(path), QByteArray("\xEF\xBB\xBF") + u("代碼,名稱\r\n"
                                                                  "\"a b\",臺北\r\n"
                                                                  "ab,\"x\"\"y,z\"\r\n"
                                                                  ",\r\n")
                                                                    .toUtf8());
    EXPECT_EQ(table.RecNo(), 1);

    // With one field there is no comma, and an empty value would leave a bare empty line. It is
    // written as a pair of quotes, so the row stays visible.
    TMemoryParsing single;
    single.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("K"), 3, {});
    single.Open();
    single.Append();
    single.Post();
    single.SaveToCSV(path);
    EXPECT_EQ(readWholeFile(path), QByteArray("\"\"\r\n"));
}

TEST(CodeTableSaving, SeparatedStreamLeavesOutBlankRecordsAndLineFills)
{
    TMemoryParsing table;
    DefineSmall(table);
    table.FieldDefs()->Add(paLeft, ftString, QLatin1Char('\n'), true, u("NL"), 1, {});
    table.Open();
    AddRow(table, u("A01"), u("臺北 中正"));
    // The name is a single blank, so the whole record counts as blank and is left out. The next
    // record has an empty name too, but its code keeps it.
    AddRow(table, u(""), u(" "));
    AddRow(table, u("B"), u(""));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    table.SaveAsCSVStream(out, u("|"), TTextEncoding::UTF8);
    // The field filled with line breaks adds neither a cell nor a separator: the rows have one
    // separator for three fields.
    EXPECT_EQ(out.data(), QByteArray("\xEF\xBB\xBF") + u("A01|臺北 中正\r\nB|\r\n").toUtf8());
}

// The writer has no quoting: a separator or a line break inside a value would shift the row.
TEST(CodeTableSaving, SeparatedStreamRefusesValuesItCannotRepresent)
{
    for (const char *bad : {"a|b", "a\nb", "a\rb"}) {
        SCOPED_TRACE(bad);
        TMemoryParsing table;
        DefineSmall(table);
        table.Open();
        // The good record comes first, so output written row by row would already hold something
        // when the bad one is met.
        AddRow(table, u("ok"), u("fine"));
        AddRow(table, u("no"), u(bad));
        table.SetRecNo(1);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The message counts records from 1, so the second record, number 1 for RecNo, is called
        // 2.
        EXPECT_EQ(RaisedMessage([&] { table.SaveAsCSVStream(out, u("|")); }),
                  u("第2筆資料的欄位[N]含有分隔字元或換行, 無法寫出."));
        // Not even the byte order mark is out, so the values are checked before the first write.
        EXPECT_TRUE(out.data().isEmpty());
        // The cursor is put back on the error path too.
        EXPECT_EQ(table.RecNo(), 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups

struct LocateCase
{
    const char *name;
    // Record numbers that hold the searched code; the others hold a different one.
    std::vector<int> matching;
    bool found;
    // Where the cursor ends. A lookup without a hit leaves it on record 0, not where it started.
    int recNo;
};

class LocateScan : public testing::TestWithParam<LocateCase>
{
};

TEST_P(LocateScan, GivesTheFirstRecordOfTheLastRun)
{
    const LocateCase &c = GetParam();
    TMemoryParsing table;
    DefineSmall(table);
    table.Open();
    for (int i = 0; i < 10; ++i) {
        const bool match = std::find(c.matching.begin(), c.matching.end(), i) != c.matching.end();
        AddRow(table, match ? u("123") : u("9"), QString::number(i));
    }
    // Starts in the middle, to show that the result does not depend on the cursor. With matches at
    // 5, 6 and 9 the last run is 9 alone, giving 9; with 0 to 2 it is one run, giving 0.
    table.SetRecNo(4);
    EXPECT_EQ(table.Locate({u("K")}, {u(" 123 ")}, false), c.found);
    EXPECT_EQ(table.RecNo(), c.recNo);
    // The name of a record is its own number, so this fails if the cursor moved without loading
    // the fields.
    EXPECT_EQ(table.GetText(u("N")), QString::number(c.recNo)); // the fields are loaded
    EXPECT_EQ(table.RecordCount(), 10);
}

INSTANTIATE_TEST_SUITE_P(CodeTableLookups, LocateScan,
                         testing::Values(LocateCase{"FiveSixNine", {5, 6, 9}, true, 9},
                                         LocateCase{"ZeroToTwo", {0, 1, 2}, true, 0},
                                         LocateCase{"TwoThree", {2, 3}, true, 2},
                                         LocateCase{"OnlyZero", {0}, true, 0},
                                         LocateCase{"None", {}, false, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CodeTableLookups, UnusableArgumentsLeaveTheCursor)
{
    TMemoryParsing table;
    DefineSmall(table);
    table.Open();
    EXPECT_FALSE(table.Locate({u("K")}, {u("a")}, true)); // no records
    AddRow(table, u("a"), u("1"));
    AddRow(table, u("b"), u("2"));
    table.SetRecNo(1);
    // Empty lists, or different numbers of keys and values, are turned down before any scan, so
    // the cursor stays on 1.
    EXPECT_FALSE(table.Locate({}, {}, true));
    EXPECT_FALSE(table.Locate({u("K"), u("N")}, {u("a")}, true));
    EXPECT_FALSE(table.Search({u("K")}, {u("a"), u("b")}, true));
    EXPECT_FALSE(table.SearchExactly({}, {}, true));
    EXPECT_FALSE(table.SearchUseRegEx({u("K")}, {}, true));
    EXPECT_EQ(table.RecNo(), 1);
    // A key that is no field never matches.
    EXPECT_FALSE(table.Locate({u("NOPE")}, {u("a")}, true));
    // Unlike the calls above, this one does scan, and it ends on record 0 as a lookup without a
    // hit does.
    EXPECT_EQ(table.RecNo(), 0);
}

// As designed, searching in character storage deleted every record that did not match.
TEST(CodeTableLookups, SearchFindsForwardAndNeverDeletes)
{
    TMemoryParsing table;
    DefineSmall(table);
    table.Open();
    AddRow(table, u("a"), u("1"));
    AddRow(table, u("b"), u("2"));
    AddRow(table, u("b"), u("3"));
    AddRow(table, u("c"), u("4"));
    table.SetRecNo(3);
    // Reports the hit but leaves cursor and fields on record 3. The next call, with true as its
    // last argument, moves to its hit.
    EXPECT_TRUE(table.Search({u("K")}, {u(" b")}, false));
    EXPECT_EQ(table.RecNo(), 3);
    EXPECT_EQ(table.GetText(u("N")), u("4"));
    EXPECT_TRUE(table.Search({u("K"), u("N")}, {u("b"), u("3")}, true));
    EXPECT_EQ(table.RecNo(), 2);
    // Both values exist, but in different records; all keys must match in the same one.
    EXPECT_FALSE(table.Search({u("K"), u("N")}, {u("b"), u("4")}, true));
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(Column(table, "K"), (QStringList{u("a"), u("b"), u("b"), u("c")}));
}

TEST(CodeTableLookups, SearchExactlyComparesIntegersAsNumbers)
{
    TMemoryParsing table;
    table.FieldDefs()->Add(paRight, ftInteger, QLatin1Char('0'), true, u("Q"), 4, {});
    table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("T"), 4, {});
    table.Open();
    for (const char *q : {"7", "42", "42"}) {
        table.Append();
        table.SetText(u("Q"), u(q));
        table.SetText(u("T"), u("t") + u(q));
        table.Post();
    }
    // A record is 4 + 4 characters, so offset 8 is the number field of the second record, stored
    // with its zeros.
    ASSERT_EQ(table.Stream()->data().mid(8, 4), QByteArray("0042"));
    EXPECT_TRUE(table.SearchExactly({u("Q")}, {u(" 42")}, false));
    EXPECT_EQ(table.RecNo(), 1);
    // The key is compared with the number as the field reads it, 42, and not with its stored form.
    // Blanks around the key are ignored, leading zeros are not.
    EXPECT_FALSE(table.SearchExactly({u("Q")}, {u("0042")}, false));
    // A miss leaves the cursor at the end, on the last record, while Search leaves it where it
    // was.
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 2);
    // The hit is in record 0 although the cursor stood at the end, so the scan begins at the first
    // record.
    EXPECT_TRUE(table.SearchExactly({u("T")}, {u("t7")}, false));
    EXPECT_EQ(table.RecNo(), 0);
}

TEST(CodeTableLookups, SearchUseRegExNeedsAMatchInEveryKey)
{
    TMemoryParsing table;
    DefineSmall(table);
    table.Open();
    AddRow(table, u("A01"), u("臺北中正"));
    AddRow(table, u("B01"), u("臺中西區"));
    AddRow(table, u("B02"), u("臺中北區"));
    // The first pattern fits records 1 and 2, the second fits 0 and 2, so only record 2 satisfies
    // both.
    EXPECT_TRUE(table.SearchUseRegEx({u("K"), u("N")}, {u("^B"), u("北")}, true));
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_FALSE(table.SearchUseRegEx({u("K")}, {u("x*")}, true)); // only empty matches
    EXPECT_EQ(table.RecNo(), 2);
    // A faulty pattern raises an error and does not pass for a miss.
    EXPECT_THROW(table.SearchUseRegEx({u("K")}, {u("(")}, true), Exception);
}

TEST(CodeTableLookups, ByteStorageComparesRecordSlices)
{
    // Held for the whole test, so the tables of both rounds are created and used under this mode.
    ModeScope mode(0);
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "ANSI");
        TMemoryParsing table;
        // Chosen before the definitions are added and the table is opened, as it decides how
        // characters are laid out in the stream.
        table.SetWideCharFormat(wide);
        table.FieldDefs()->Add(paRight, ftInteger, QLatin1Char('0'), true, u("Q"), 4, {});
        table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("N"), 6, {});
        table.Open();
        // The second name occurs at 1 and at 3, so the lookups below show which of the two is
        // taken.
        for (const char *n : {"甲", "乙", "丙", "乙"}) {
            table.Append();
            table.SetText(u("Q"), u("5"));
            table.SetText(u("N"), u(n));
            table.Post();
        }
        table.First();
        EXPECT_TRUE(table.Locate({u("Q"), u("N")}, {u("5"), u("乙")}, true));
        // In this storage the first match wins. By the last-run rule of LocateScan the result
        // would be 3.
        EXPECT_EQ(table.RecNo(), 1);
        table.First();
        EXPECT_TRUE(table.Search({u("N")}, {u(" 丙 ")}, false));
        // As in character storage, this form of Search finds the record without moving to it.
        EXPECT_EQ(table.RecNo(), 0);
        EXPECT_FALSE(table.Search({u("N")}, {u("丁")}, true));
        EXPECT_EQ(table.RecNo(), 0);
        EXPECT_TRUE(table.SearchExactly({u("Q"), u("N")}, {u("5"), u("丙")}, true));
        EXPECT_EQ(table.RecNo(), 2);
        EXPECT_FALSE(table.SearchExactly({u("N")}, {u("丁")}, true));
        EXPECT_TRUE(table.Eof());
        EXPECT_EQ(table.RecNo(), 3);
        EXPECT_EQ(table.RecordCount(), 4);
    }
}

// ---------------------------------------------------------------------------------------------
// Copying

TEST(CodeTableCopy, ConvertTDBChecksThenCopiesEveryRecord)
{
    TMemoryParsing from;
    TMemoryParsing to;
    DefineSmall(from);
    DefineSmall(to);
    // The checks are met one after another: both tables open, source not empty, target empty, same
    // number of fields. Each step below clears one condition to reach the next message.
    EXPECT_EQ(RaisedMessage([&] { TStreamParsing::ConvertTDB(from, to); }),
              u("FromParsing 與 ToParsing 均必須 Active."));
    from.Open();
    to.Open();
    EXPECT_EQ(RaisedMessage([&] { TStreamParsing::ConvertTDB(from, to); }), u("FromParsing 筆數必須大於零."));
    AddRow(from, u("a"), u("1"));
    AddRow(from, u("b"), u("2"));
    AddRow(to, u("z"), u("9"));
    EXPECT_EQ(RaisedMessage([&] { TStreamParsing::ConvertTDB(from, to); }), u("ToParsing 筆數必須為零."));
    // Closing a memory table drops its records: after reopening, the target passes the check for
    // being empty that it failed just before.
    to.Close();
    to.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("X"), 1, {});
    to.Open();
    EXPECT_EQ(RaisedMessage([&] { TStreamParsing::ConvertTDB(from, to); }),
              u("FromParsing 與 ToParsing 欄位數量不相同."));
    to.Close();
    to.FieldDefs()->Delete(2);
    to.Open();
    // The source cursor stands on the last record, so the copy has to go back to the first one by
    // itself and restore the cursor afterwards.
    from.SetRecNo(1);
    TStreamParsing::ConvertTDB(from, to);
    EXPECT_EQ(Column(to, "K"), (QStringList{u("a"), u("b")}));
    EXPECT_EQ(Column(to, "N"), (QStringList{u("1"), u("2")}));
    EXPECT_EQ(from.RecNo(), 1);
}
