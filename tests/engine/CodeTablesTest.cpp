/*
 * Checks fixed-width record tables from field layout to file output: fields are defined first, the
 * table is opened, rows are posted or loaded from a file, and Close releases the stream. Every
 * test builds its own tables, so none depends on another's rows. The table's state decides what a
 * call may do: read-only and line mode are changed while it is closed, and a currency sum needs a
 * table that is not being edited. Refusals are compared by their exact message through
 * ExpectMessage. The last test turns to byte storage, where the same field sizes give different
 * record sizes in ANSI and UTF-16.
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

#include <gtest/gtest.h>

namespace {

// Pads on the right with blanks up to width, counted in characters and not in bytes. A text longer
// than width stays whole, because QString makes an empty string from a negative size.
QString Cell(const char *text, qsizetype width)
{
    const QString s = u(text);
    return s + QString(width - s.size(), QLatin1Char(' '));
}

// A table of one integer field "N" (Size 20, right-aligned, zero fill) and a text "T".
void DefineNumbers(TCustomInfoParsing &table, TFieldType type = ftInteger, int percision = -1)
{
    TParsingFieldDef *n = table.FieldDefs()->Add(paRight, type, QLatin1Char('0'), true, u("N"), 20, {});
    n->SetPercision(percision);
    table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("T"), 4, {});
}

// Append opens a closed TMemoryParsing by itself but not a plain TStreamParsing, so a plain one
// would have to be open already. Values count as stored only after Post.
void AddRow(TStreamParsing &table, const char *number, const char *text)
{
    table.Append();
    table.SetText(u("N"), u(number));
    table.SetText(u("T"), u(text));
    table.Post();
}

// The message must match as a whole. A normal return is recorded as a failure without stopping the
// test, and an exception of another type is not caught here.
void ExpectMessage(const std::function<void()> &action, const QString &text)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected " << text.toStdString();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), text);
    }
}
} // namespace

TEST(CodeTables, TaxOfficeTableLayoutAndLifecycle)
{
    TMemoryParsing table;
    DefineTaxAdd(table);
    // StartPos counts from 0: item 2 begins after 3 + 24 = 27 characters, item 5 after 3 + 24 + 44
    // + 20 + 5 = 96, which leaves two characters up to the record size of 98.
    EXPECT_EQ(table.RecordSize(), 98u);
    EXPECT_EQ(table.FieldDefs()->GetItems(2)->StartPos(), 27u);
    EXPECT_EQ(table.FieldDefs()->GetItems(5)->StartPos(), 96u);
    EXPECT_FALSE(table.Active());

    TempTree tree;
    const QString line1 = Cell("331", 3) + Cell("臺北國稅局 中正稽徵所", 24) +
                          Cell("臺北市中正區 中華路一段2號", 44) + Cell("(02)2311-3711", 20) +
                          Cell("10041", 5);
    const QString line2 = Cell("332", 3) + Cell("萬華稽徵所", 24);
    // Three lines give two records, as the line of blanks is skipped; both CRLF and a lone LF end
    // a line. The second record's text stops after 27 characters, so its later fields read as
    // empty.
    const QString path = tree.write(u("taxadd.txt"), (line1 + u("\r\n   \r\n") + line2 + u("\n")).toUtf8());

    table.Open();
    ASSERT_TRUE(table.Active());
    EXPECT_TRUE(table.Opened());
    EXPECT_EQ(table.RecordCount(), 0);
    table.LoadFromFile(path);
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(table.GetText(u("R_01")), u("331"));
    EXPECT_EQ(table.GetText(u("R_02")), u("臺北國稅局 中正稽徵所")); // the inner blank stays
    EXPECT_EQ(table.GetText(u("R_03")), u("臺北市中正區 中華路一段2號"));
    EXPECT_EQ(table.GetText(u("R_04")), u("(02)2311-3711"));
    EXPECT_EQ(table.GetText(u("R_05")), u("10041"));
    EXPECT_EQ(table.PlainText().size(), 98);
    table.Next();
    EXPECT_EQ(table.GetText(u("R_02")), u("萬華稽徵所"));
    EXPECT_EQ(table.GetText(u("R_03")), QString());
    // The stream image holds every record at its full width.
    EXPECT_EQ(QString::fromUtf8(table.Stream()->data()).size(), 2 * 98);

    table.Close();
    EXPECT_FALSE(table.Active());
    EXPECT_FALSE(table.Opened());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.Stream(), nullptr);
    table.Open();
    EXPECT_EQ(table.RecordCount(), 0); // the records went with the stream
}

TEST(CodeTables, RecordTextInLineMode)
{
    TMemoryParsing table;
    table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("A"), 8, {});
    table.SetTextLineMode(true);
    EXPECT_TRUE(table.ReadOnly());
    // The table is not open here, yet the record text can be set and read. Line mode cuts only
    // what PlainText returns, before the LF: the whole text is back once the mode is off.
    table.SetPlainText(u("abc\r\ndef"));
    EXPECT_EQ(table.PlainText(), u("abc\r"));
    table.SetTextLineMode(false);
    EXPECT_EQ(table.PlainText(), u("abc\r\ndef"));
    table.SetPlainText(u("toolongtext"));
    EXPECT_EQ(table.PlainText(), u("toolongt"));
    // Regression: a record's leading U+FEFF vanished when the record was decoded.
    table.SetPlainText(QChar(0xFEFF) + u("abcdefg"));
    // The mark takes one of the eight places, so 1 + 7 characters just fit and nothing is cut.
    EXPECT_EQ(table.PlainText(), QChar(0xFEFF) + u("abcdefg"));
}

TEST(CodeTables, RecNoPastTheEndReloadsAndTells)
{
    TMemoryParsing table;
    DefineNumbers(table);
    table.Open();
    for (const char *n : {"1", "2", "3"})
        AddRow(table, n, "x");
    int dataChanges = 0;
    table.MsgRegister([&](unsigned msg, TCustomInfoParsing *sender) {
        EXPECT_EQ(sender, &table);
        if (msg == PARSING_DATACHANGE)
            ++dataChanges;
    });
    table.SetRecNo(1);
    EXPECT_EQ(table.GetText(u("N")), u("2"));
    table.SetText(u("N"), u("99")); // not posted
    // Drops the changes counted so far. With three records 3 is the first number past the end: the
    // cursor stays on 1, the stored "2" replaces the unposted "99", and exactly one data change is
    // sent. A negative number goes to record 0 instead.
    dataChanges = 0;
    table.SetRecNo(3);
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(table.GetText(u("N")), u("2"));
    EXPECT_EQ(dataChanges, 1);
    table.SetRecNo(-5);
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_TRUE(table.Bof());
}

TEST(CodeTables, SumsAreExactAndLeaveTheCursor)
{
    TMemoryParsing table;
    DefineNumbers(table);
    table.Open();
    AddRow(table, "12", "a");
    AddRow(table, "30", "b");
    AddRow(table, "", "c");
    table.SetRecNo(1);
    table.SetText(u("T"), u("edit")); // a field value that was not posted stays too
    // 12 + 30 and an empty number give 42. The cursor stands on the middle row, so a sum that
    // walked the records without restoring both position and field values would show in the next
    // three checks.
    EXPECT_EQ(table.Sum(u("N")), 42);
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(table.GetText(u("N")), u("30"));
    EXPECT_EQ(table.GetText(u("T")), u("edit"));
    ExpectMessage([&] { table.Sum(u("Nope")); }, u("欄位[Nope]不存在."));

    TMemoryParsing big;
    DefineNumbers(big);
    big.Open();
    // Each value fits a signed 64-bit integer, whose maximum is about 9.22e18, but their sum of
    // 1.8e19 does not. The sum must throw rather than wrap.
    AddRow(big, "9000000000000000000", "a");
    AddRow(big, "9000000000000000000", "b");
    big.SetRecNo(0);
    ExpectMessage([&] { big.Sum(u("N")); }, u("欄位[N]的加總超出範圍."));
    EXPECT_EQ(big.RecNo(), 0);

    TMemoryParsing money;
    DefineNumbers(money, ftCurrency, 2);
    money.Open();
    AddRow(money, "1.25", "a");
    AddRow(money, "2.505", "b");
    AddRow(money, "-0.5", "c");
    // The result is scaled by 10,000, so 3.26 is 32600. The second value is rounded to the field's
    // two decimals before it is added.
    EXPECT_EQ(money.SumCurrency(u("N")), 32600); // 1.25 + 2.51 - 0.50
    EXPECT_EQ(money.Sum(u("N")), 0);             // "1.25" is no integer
    money.Edit();
    EXPECT_EQ(money.SumCurrency(u("N")), 0); // only while browsing
    money.Cancel();
}

TEST(CodeTables, AppendOpensAMemoryTableOnly)
{
    TMemoryParsing memory;
    DefineNumbers(memory);
    memory.Append();
    EXPECT_TRUE(memory.Active());
    EXPECT_EQ(memory.RecData()->State(), dsInsert);
    memory.SetText(u("N"), u("7"));
    memory.Post();
    EXPECT_EQ(memory.RecordCount(), 1);

    TStreamParsing plain;
    DefineNumbers(plain);
    // No exception is expected: a plain table ignores Append while it is closed.
    plain.Append();
    EXPECT_FALSE(plain.Active());
    EXPECT_EQ(plain.RecordCount(), 0);

    TMemoryParsing never;
    never.Close(); // never opened: nothing happens
    EXPECT_FALSE(never.Active());
}

TEST(CodeTables, FailedOpenLeavesTheTableClosed)
{
    TMemoryParsing table;
    DefineNumbers(table);
    table.SetOnReadPlainText([](void *, QString &) { throw Exception(QStringLiteral("broken")); });
    // Open itself does not let the callback's exception out, so a caller has to look at Active.
    // After the failure no stream is left, and the same table can be opened again once the
    // callback is removed.
    table.Open();
    EXPECT_FALSE(table.Active());
    EXPECT_FALSE(table.Opened());
    EXPECT_EQ(table.Stream(), nullptr);
    table.SetOnReadPlainText({});
    table.Open();
    EXPECT_TRUE(table.Active());
}

TEST(CodeTables, RefusalsReachTheCaller)
{
    TMemoryParsing table;
    DefineNumbers(table);
    table.SetReadOnly(true);
    table.Open();
    ExpectMessage([&] { table.Append(); },
                  u("RecordStream錯誤: ReadOnly屬性被設定, 不允許刪除、修改或新增."));
    ExpectMessage([&] { table.SetReadOnly(false); }, u("RecordStream錯誤: State不是在dsInactive中."));
    ExpectMessage([&] { table.SetTextLineMode(true); }, u("RecordStream錯誤: State不是在dsInactive中."));
    table.SetSortFields(u("N;T"));
    // The field list is checked before it is taken over, so a refused list leaves the earlier one
    // in force.
    ExpectMessage([&] { table.SetSortFields(u("N;Nope")); }, u("欄位[Nope]不存在."));
    EXPECT_EQ(table.SortFields(), u("N;T"));
    table.Close();
    table.SetReadOnly(false);
}

TEST(CodeTables, CloseDropsAPendingEdit)
{
    TMemoryParsing table;
    DefineNumbers(table);
    table.Open();
    AddRow(table, "1", "a");
    table.Edit();
    table.Close();
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.RecData()->State(), dsInactive);
}

TEST(CodeTables, SaveToFileWritesTheRecords)
{
    TempTree tree;
    TMemoryParsing table;
    DefineNumbers(table);
    table.Open();
    AddRow(table, "5", "abc");
    AddRow(table, "6", "def");
    table.Last();
    table.Delete();
    const QString path = tree.root() + u("/out.dat");
    table.SaveToFile(path);
    // "5" is right-aligned with zeros in 20 characters and "abc" gets one blank to fill its four.
    // The deleted second row is not in the file, and no line break follows the record.
    EXPECT_EQ(readWholeFile(path), QByteArray("00000000000000000005abc "));
    table.Close();
    EXPECT_THROW(table.SaveToFile(path), Exception);
}

// ---------------------------------------------------------------------------------------------
// Byte storage

TEST(CodeTablesBytes, FieldsAreSlicesOfTheRecordBytes)
{
    ModeScope mode(0);
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "ANSI");
        TMemoryParsing table;
        ASSERT_FALSE(table.CharStorage());
        table.SetWideCharFormat(wide);
        table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("NAME"), 6, {});
        table.FieldDefs()->Add(paRight, ftInteger, QLatin1Char('0'), true, u("NO"), 4, {});
        // The sizes 6 and 4 are bytes in ANSI, 10 in all, and two-byte characters in UTF-16, which
        // makes 20.
        EXPECT_EQ(table.RecordSize(), wide ? 20u : 10u);
        table.Open();
        ASSERT_TRUE(table.Active());
        table.Append();
        table.SetText(u("NAME"), u("臺北市中正區"));
        table.SetText(u("NO"), u("12"));
        table.Post();
        table.Append();
        table.SetText(u("NAME"), u("ab"));
        table.SetText(u("NO"), u("3"));
        table.Post();
        ASSERT_EQ(table.RecordCount(), 2);
        table.First();
        // ANSI: three characters of two bytes fill the six; UTF-16: six characters.
        EXPECT_EQ(table.GetText(u("NAME")), wide ? u("臺北市中正區") : u("臺北市"));
        EXPECT_EQ(table.Fields()->FieldByName(u("NO"))->AsInteger(), 12);
        const QByteArray image = table.Stream()->data();
        if (wide) {
            EXPECT_TRUE(image.startsWith("\xFF\xFE"));
            // Two bytes of byte order mark come once before the two records of 20 bytes; the ANSI
            // image has no mark.
            EXPECT_EQ(image.size(), 2 + 40);
        } else {
            EXPECT_EQ(image, plat::toAnsi(u("臺北市0012ab    0003")));
        }
        table.Next();
        EXPECT_EQ(table.GetText(u("NAME")), u("ab"));
        table.Delete();
        EXPECT_EQ(table.RecordCount(), 1);
        table.Close(); // packs
        EXPECT_FALSE(table.Active());
    }
}
