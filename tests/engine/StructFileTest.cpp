/*
 * Feeds hand-made definitions, lines and small files through TStructRecord, TXField and
 * TStructFile, then compares the results down to the exact blank, byte and message text. A
 * definition becomes fields, a stored line is joined into one record, and the cursor cuts that
 * record back into the fields that the tests read. A file hands its lines to the record types
 * linked to it, so those tests set links, handlers and file name before Execute or Open. How a
 * line is split, at pipes or by position, is a decision shared by the whole process, which the
 * fixture resets before each test.
 */
#include "StructFile.h"
#include "EngineModes.h"
#include "Exceptions.h"
#include "Progress.h"
#include "TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Order is kept, and it matters: in a definition the place of a blank or star line decides what
// the texts after it mean.
QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << u(t);
    return out;
}

// The text is parsed in EndLoading, not when it is set, so definition errors surface there and
// options that shape the fields must be set earlier.
std::unique_ptr<TStructRecord> makeType(const QStringList &definition)
{
    auto type = std::make_unique<TStructRecord>();
    type->BeginLoading();
    type->SetFieldDefineText(definition);
    type->EndLoading();
    return type;
}

// R_01 8, R_02 3, A_01 NUMBER 14, A_02 10, then FromLineNo.
QStringList cardDefinition()
{
    // Widths add up to 8 + 3 + 14 + 10 = 35, and FromLineNo adds 7 more. Blanks around the name,
    // type and length of R_02 are trimmed. The remarks BAN and 卡號 reappear in the duplicate-key
    // message, so changing them breaks the UniqueKeys test.
    return lines({"#test card", "[CARD]", "R_01,STRING,8,BAN", "R_02 , string , 3 ,卡號",
                  "A_01,NUMBER,14,金額", "A_02,STRING,10,名稱"});
}

class StructFileTest : public ::testing::Test
{
protected:
    // Both settings here are global and outlive a test. A test that ends with a fixed-width
    // decision would otherwise make the next one cut its piped lines by position.
    void SetUp() override
    {
        StructEncodingMode = 1;
        ResetSeparatedRecordDecision();
        // A fatal failure in SetUp makes gtest skip the test body, so nothing runs against a
        // missing directory.
        ASSERT_TRUE(dir.isValid());
    }

    // Writes the bytes unchanged, since QIODevice::Text is not set, so CR LF and \x1a reach the
    // disk as given. The local QFile closes on return, which flushes the data before a caller
    // opens the path. Calling again with the same name replaces the content.
    QString writeFile(const QByteArray &data, const char *name = "data.txt")
    {
        const QString path = dir.filePath(u(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        return path;
    }

    // gtest builds a new fixture for each test, so files do not carry over; the directory is
    // removed with the fixture.
    QTemporaryDir dir;
};

// ---------------------------------------------------------------------------------------
// Record types

TEST_F(StructFileTest, DefinitionGrammar)
{
    // The comment is skipped and the header is trimmed to PZEL_X. The empty text then ends the
    // definition, so A_01 is not read.
    auto type =
        makeType(lines({"# comment", "  [PZEL_X] ", "", "A_01,NUMBER,14,ignored after the empty line"}));
    EXPECT_TRUE(type->ActiveRecord());
    EXPECT_EQ(type->RecordName(), u("PZEL_X"));
    EXPECT_EQ(type->FieldCount(), 1); // only the line-number field

    // A text of three blanks, unlike an empty one, does not end the definition: X is still read,
    // which gives A_20, X and FromLineNo. Name and type are trimmed and upper-cased, while the
    // remark keeps its leading blank.
    type = makeType(lines({"a_20,String , 2, 居住地國或地區代碼(19)", "   ", "x,date,7,d"}));
    ASSERT_EQ(type->FieldCount(), 3);
    const TRecordDef d = type->GetFieldDefine(0);
    EXPECT_EQ(d.DefName, u("A_20"));
    EXPECT_EQ(d.DefType, u("STRING"));
    EXPECT_EQ(d.DefLength, 2);
    EXPECT_EQ(d.DefRemark, u(" 居住地國或地區代碼(19)"));
    EXPECT_EQ(type->FieldByIndex(1)->FieldDataType(), dtDate);
    // 2 + 7; the seven columns of FromLineNo are not counted.
    EXPECT_EQ(type->RecordLength(), 9);
    EXPECT_EQ(type->ListAllField(),
              u("A_20:STRING:2: 居住地國或地區代碼(19)\rX:DATE:7:d\rFromLineNo:NUMBER:7:原始行數\r"));

    // The first three lack one of the three commas, and each message says which. A length that is
    // no number, such as "ab", is reported as 0, while -3 is shown as read.
    const std::pair<const char *, const char *> errors[] = {
        {"A_01", "找不到欄位名稱定義Field Name第1個逗點"},
        {"A_01,STRING", "找不到欄位型態定義Field Data Type第2個逗點"},
        {"A_01,STRING,5 remark", "找不到欄位長度Field Data Length第3個逗點"},
        {"A_01,STRING,0,r", "欄位長度0必需為大於0之整數"},
        {"A_01,STRING,ab,r", "欄位長度0必需為大於0之整數"},
        {"A_01,STRING,-3,r", "欄位長度-3必需為大於0之整數"},
    };
    for (const auto &[line, text] : errors) {
        TStructRecord bad;
        bad.BeginLoading();
        // A valid line comes first, so the check below also shows that one bad line leaves the
        // whole type inactive.
        bad.SetFieldDefineText(lines({"OK,STRING,1,r", line}));
        EXPECT_EQ(RaisedMessage([&] { bad.EndLoading(); }), u(text)) << line;
        EXPECT_FALSE(bad.ActiveRecord());
    }

    TStructRecord plain;
    // Has to precede EndLoading, which is where FromLineNo is added.
    plain.SetAddReferenceLineNo(false);
    plain.BeginLoading();
    plain.SetFieldDefineText(lines({"A,STRING,1,r"}));
    plain.EndLoading();
    EXPECT_EQ(plain.FieldCount(), 1);
}

TEST_F(StructFileTest, SeparatedStoreFillsFieldsAndLineNumber)
{
    auto type = makeType(cardDefinition());
    // This first stored line contains pipes, so it settles the shared decision as Separated.
    type->AddGarbageData(5, QByteArray("12345678|000|12|王小明"));
    EXPECT_EQ(SeparatedRecordDecision(), TSeparatedDecision::Separated);
    EXPECT_EQ(type->Count(), 1);
    // Storing moves the cursor to the new record, and RecNo counts from 1.
    EXPECT_EQ(type->RecNo(), 1);
    // The fields hold the stored record straight away.
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->Text(), u("5      "));
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), 5);
    EXPECT_EQ(type->FieldByName(u("A_01"))->AsString(), u("12            "));
    EXPECT_EQ(type->FieldByName(u("A_01"))->BeautifyStr(), u("12"));
    EXPECT_EQ(type->FieldByName(u("A_01"))->Text(),
              u("12            ")); // blank-padded: not read as a number
    // Padding counts characters, not bytes: three characters plus seven blanks make the width of
    // 10, although the name takes 9 bytes in UTF-8.
    EXPECT_EQ(type->FieldByName(u("A_02"))->AsString(), u("王小明       "));
    // The joined record has no pipes, just the padded fields in order: 42 characters, or 48 bytes
    // with the three-character name.
    EXPECT_EQ(type->CurrentRecordBytes(), u("12345678000"
                                            "12            "
                                            "王小明       "
                                            "5      ")
                                              .toUtf8());

    // Values missing from a short line are empty; values beyond the fields are ignored.
    type->AddGarbageData(6, QByteArray("87654321|001"));
    // The fourth value, 4, lands in A_02, the last field of the definition; 5, 6 and 7 have no
    // field left.
    type->AddGarbageData(7, QByteArray("1|2|3|4|5|6|7"));
    type->Last();
    EXPECT_EQ(type->FieldByName(u("A_02"))->AsString(), u("4         "));
    // Back on the line "87654321|001", whose third value is missing, so A_01 is 14 blanks.
    type->Prior();
    EXPECT_EQ(type->FieldByName(u("A_01"))->AsString(), QString(14, QLatin1Char(' ')));
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), 6);
}

TEST_F(StructFileTest, LongValuesAndLongLineNumbersReCutExactly)
{
    // A value longer than its field, and a line number of eight digits, used to shift every
    // field after them when the cursor cut the record again.
    auto type = makeType(cardDefinition());
    // Nothing is cut off: the widths in this record are 9, 5, 14, 14 and 8 instead of the defined
    // 8, 3, 14, 10 and 7. Cutting it by the defined widths would put the ninth digit of R_01 into
    // R_02.
    type->AddGarbageData(12345678, QByteArray("123456789|ABCDE|7|名稱超過十個字元的投資人姓名"));
    // A second record moves the cursor away, so First below has to cut the long record again
    // instead of finding its fields still filled.
    type->AddGarbageData(2, QByteArray("11111111|000|8|x"));
    type->First();
    EXPECT_EQ(type->FieldByName(u("R_01"))->AsString(), u("123456789"));
    EXPECT_EQ(type->FieldByName(u("R_02"))->AsString(), u("ABCDE"));
    EXPECT_EQ(type->FieldByName(u("A_01"))->AsNumber(), 7);
    EXPECT_EQ(type->FieldByName(u("A_02"))->AsString(), u("名稱超過十個字元的投資人姓名"));
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsString(), u("12345678"));
    EXPECT_EQ(type->CurrentRecordBytes(),
              u("123456789ABCDE7             名稱超過十個字元的投資人姓名12345678").toUtf8());
    // The widths belong to the record, not to the type: after the long record, this one is cut at
    // the normal places again.
    type->Next();
    EXPECT_EQ(type->FieldByName(u("A_02"))->AsString(), u("x         "));
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), 2);
}

TEST_F(StructFileTest, FixedWidthRowsFromTheDefinitionText)
{
    // The star line switches from field definitions to data rows, and the empty text ends those
    // rows, so two are stored. By position, "Y1304:..." gives Y to FATAL_ERROR, 1304 to R_01 and
    // the rest, from the colon on, to R_02.
    auto type = makeType(lines({"# catalogue", "[TZEL_ERROR]", "FATAL_ERROR,String,1,不可上傳之錯誤",
                                "R_01,String,4,錯誤代碼", "R_02,String,900,錯誤資料內容",
                                "*下一行開始載入資料*", "Y1304:第９頁缺營利事業投資人明細及分配盈餘表03卡。",
                                "N 001:短|文|字|", "", "Y9999:after the empty line"}));
    // The first row has no pipe and settles the matter, so the pipes in the second row stay
    // ordinary text.
    EXPECT_EQ(SeparatedRecordDecision(), TSeparatedDecision::FixedWidth);
    ASSERT_EQ(type->Count(), 2);
    type->First();
    EXPECT_EQ(type->FieldByName(u("R_01"))->AsString(), u("1304"));
    const QString text = type->FieldByName(u("R_02"))->AsString();
    EXPECT_EQ(text.size(), 900);
    EXPECT_TRUE(text.startsWith(u(":第９頁缺營利事業投資人明細及分配盈餘表03卡。  ")));
    // Rows from a definition have no source line, so the field is seven blanks.
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsString(), u("       "));
    type->Next();
    // The decision stays fixed-width for the rest of the process until a load starts.
    EXPECT_EQ(type->FieldByName(u("R_01"))->AsString(), u(" 001"));
    EXPECT_EQ(type->FieldByName(u("R_02"))->BeautifyStr(), u(":短|文|字|"));

    // A fixed-width record is cut to the record length.
    type->AddGarbageData(3, QByteArray("Y0001") + QByteArray(1000, 'x'));
    // 1005 bytes go in and 1 + 4 + 900 = 905 remain; FromLineNo adds nothing to this count.
    EXPECT_EQ(type->CurrentRecordBytes().size(), 905);
}

TEST_F(StructFileTest, AsNumberReadsAsFarAsItReads)
{
    TXField field({u("A"), u("NUMBER"), 14, QString()}, nullptr);
    // Leading blanks and a sign are accepted, then digits are read up to the first character that
    // does not fit, so "12.50" gives 12 and "1,000" gives 1. With nothing readable the result is
    // 0, not an error. A $ or 0x prefix switches to hexadecimal: 1F is 16 + 15 = 31.
    const std::pair<const char *, qint64> cases[] = {
        {"12.50", 12},
        {"1,000", 1},
        {"abc", 0},
        {"", 0},
        {"-5", -5},
        {"  -5  ", -5},
        {"00000000012345", 12345},
        {"$1F", 31},
        {"0x1F", 31},
        {"-$10", -16},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", 922337203685477580LL}, // stops before the digit that overflows
    };
    for (const auto &[text, number] : cases) {
        field.SetAsString(u(text));
        EXPECT_EQ(field.AsNumber(), number) << text;
    }
    // Stored without padding to the field length of 14.
    field.SetAsNumber(-42);
    EXPECT_EQ(field.AsBytes(), QByteArray("-42"));
}

TEST_F(StructFileTest, TextOfNumberAndStringFields)
{
    TXField number({u("A"), u("number"), 14, QString()}, nullptr);
    // Zeros are filled in just for a positive whole number shorter than the field: "12" gets
    // twelve zeros in front. Zero, a negative, a blank-padded value, plain text and the 15-digit
    // number come back unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"12", "00000000000012"}, {"0", "0"},     {"-3", "-3"},
        {"12  ", "12  "},         {"abc", "abc"}, {"123456789012345", "123456789012345"},
    };
    for (const auto &[value, text] : cases) {
        number.SetAsString(u(value));
        EXPECT_EQ(number.Text(), u(text)) << value;
    }
    TXField string({u("B"), u("STRING"), 4, QString()}, nullptr);
    string.SetAsString(u("ab"));
    EXPECT_EQ(string.Text(), u("ab  "));
    // The field length pads but does not truncate: six characters stay in a field of four.
    string.SetAsString(u("abcdef"));
    EXPECT_EQ(string.AsString(), u("abcdef"));
    // The bytes are not valid UTF-8. Setting them succeeds, because decoding waits until the value
    // is read as text, and after that failure the raw bytes can still be read.
    string.SetAsBytes(QByteArray("\xff\xfe"));
    EXPECT_THROW(string.AsString(), EEncodingError);
    EXPECT_EQ(string.AsBytes(), QByteArray("\xff\xfe"));
}

TEST_F(StructFileTest, AsFloatAndFillText)
{
    TXField field({u("F"), u("NUMBER"), 6, QString()}, nullptr);
    // Outer blanks are ignored, but unlike AsNumber the rest must parse as a whole, so "1,5" gives
    // 0 and not 1.
    field.SetAsString(u(" 12.5 "));
    EXPECT_FLOAT_EQ(field.AsFloat(), 12.5f);
    field.SetAsString(u("1,5"));
    EXPECT_FLOAT_EQ(field.AsFloat(), 0.0f);
    // Stored in its short form; widening the float to double first would show digits such as
    // 0.10000000149.
    field.SetAsFloat(0.1f);
    EXPECT_EQ(field.BeautifyStr(), u("0.1"));

    struct Case
    {
        const char *type;
        int length;
        char fill;
        bool valid;
    };
    // Each field is filled to its length with one character and then tested against its type. A
    // NUMBER may be blank. In a DATE the last four digits are month and day, so seven ones pass
    // while six nines fail on month 99.
    const Case cases[] = {
        {"NUMBER", 5, ' ', true}, {"NUMBER", 5, '7', true}, {"NUMBER", 5, 'A', false},
        {"STRING", 5, 'A', true}, {"DATE", 7, '1', true}, // ROC 111/11/11
        {"DATE", 8, '1', true},                           // ROC 1111/11/11
        {"DATE", 6, '9', false},                          // 99/99/99
        {"DATE", 7, 'x', false},  {"DATE", 5, '1', true},
    };
    for (const Case &c : cases) {
        TXField f({u("X"), u(c.type), c.length, QString()}, nullptr);
        f.FillFieldWithChar(QLatin1Char(c.fill));
        EXPECT_EQ(f.ValueMatchDataType(), c.valid) << c.type << c.length << c.fill;
    }
    TXField date({u("D"), u("DATE"), 6, QString()}, nullptr);
    date.FillFieldWithChar(QLatin1Char('9'));
    // Clears the fill text that made the check fail, so the same field passes again.
    date.ResetField();
    EXPECT_TRUE(date.ValueMatchDataType());
}

TEST_F(StructFileTest, CursorLoopsAndEvents)
{
    auto type = makeType(cardDefinition());
    type->SetFieldFileName(u("CARD.DFS"));
    int scrolled = 0;
    type->OnRecordScrollBytes = [&](TStructRecord *, const QByteArray &) { ++scrolled; };
    // A built but empty type accepts First and reports both ends at once, so neither loop form
    // below would run its body.
    type->First();
    EXPECT_TRUE(type->Eof());
    EXPECT_TRUE(type->Bof());
    for (int i = 1; i <= 3; ++i)
        type->AddGarbageData(i, QByteArray::number(i) + "|000|" + QByteArray::number(i * 10) + "|n");

    QList<qint64> seen;
    // Eof turns true when Next is called on the last record, not on arrival there, so the loop
    // body still sees 30.
    for (type->First(); !type->Eof(); type->Next())
        seen << type->FieldByName(u("A_01"))->AsNumber();
    EXPECT_EQ(seen, (QList<qint64>{10, 20, 30}));
    // First and the two Next calls that moved. The earlier First on the empty type and the final
    // Next add no event.
    EXPECT_EQ(scrolled, 3);
    EXPECT_EQ(type->RecNo(), 3); // Next on the last leaves the fields on the last record
    // Field names are found regardless of case.
    EXPECT_EQ(type->FieldByName(u("a_01"))->AsNumber(), 30);

    seen.clear();
    // Mirror of the loop above: Bof turns true when Prior is called on the first record, so 10 is
    // still visited.
    for (type->Last(); !type->Bof(); type->Prior())
        seen << type->FieldByName(u("A_01"))->AsNumber();
    EXPECT_EQ(seen, (QList<qint64>{30, 20, 10}));
    EXPECT_EQ(type->RecNo(), 1);

    EXPECT_EQ(type->FieldNameAndData().left(13), u("Record No:1\rR"));
    EXPECT_EQ(RaisedMessage([&] { type->FieldByName(u("NOPE")); }), u("找不到欄位名稱:NOPE"));
    // Four defined fields and FromLineNo have the indexes 0 to 4, so 5 is the first one out of
    // range.
    EXPECT_EQ(RaisedMessage([&] { type->FieldByIndex(5); }), u("欄位索引值5不符合"));
    EXPECT_EQ(RaisedMessage([&] { type->GetFieldNameByIndex(-1); }), u("輸入索引值: -1 不在資料長度內"));

    // Removes the records but keeps the field definitions; the fields fall back to blanks of their
    // own width.
    type->Clear();
    EXPECT_EQ(type->Count(), 0);
    EXPECT_EQ(type->FieldByName(u("A_01"))->AsString(), QString(14, QLatin1Char(' ')));

    // A type without a definition differs from an empty one: First and Last raise an error that
    // names the field file.
    TStructRecord unbuilt;
    unbuilt.SetFieldFileName(u("CARD.DFS"));
    EXPECT_EQ(RaisedMessage([&] { unbuilt.First(); }), u("尚未開啟CARD.DFS記錄資料"));
    EXPECT_EQ(RaisedMessage([&] { unbuilt.Last(); }), u("尚未開啟CARD.DFS記錄資料"));
    unbuilt.Next(); // does nothing
}

TEST_F(StructFileTest, FetchDecidesAndBeforeAddReplaces)
{
    auto type = makeType(cardDefinition());
    // The handler sees the raw line, pipes included, and its answer decides whether the record is
    // stored.
    type->OnRecordFetchBytes = [](TStructRecord *, int, const QByteArray &record, bool &accept) {
        accept = record.startsWith('1');
    };
    // Gets the record by reference after it was accepted and before it is stored, so the change
    // shows up in the fields.
    type->OnRecordBeforeAddRecord = [](TStructRecord *, QByteArray &record) { record.replace("old", "new"); };
    // FetchData clears this flag when it claims the line and otherwise leaves it true, which is
    // how a caller learns that nobody took the record.
    bool leaked = true;
    type->FetchData(1, QByteArray("2|000|1|x"), leaked);
    EXPECT_TRUE(leaked);
    type->FetchData(2, QByteArray("1|000|1|old"), leaked);
    EXPECT_FALSE(leaked);
    ASSERT_EQ(type->Count(), 1);
    EXPECT_EQ(type->FieldByName(u("A_02"))->BeautifyStr(), u("new"));

    TStructRecord silent; // no event: claims nothing
    leaked = true;
    silent.FetchData(1, QByteArray("1|2|3|4"), leaked);
    EXPECT_TRUE(leaked);
    EXPECT_EQ(silent.Count(), 0);
}

TEST_F(StructFileTest, UniqueKeys)
{
    auto type = makeType(cardDefinition());
    // Names are separated by semicolons, trimmed and matched regardless of case. Together they
    // form one key.
    type->SetUnique(u(" r_01 ;R_02"));
    type->SetFetchUniqueError(true);
    type->OnRecordFetchBytes = [](TStructRecord *, int, const QByteArray &, bool &accept) { accept = true; };
    bool leaked = true;
    type->FetchData(1, QByteArray("11111111|000|1|a"), leaked);
    // Same R_01 but 001 instead of 000 in R_02, so the combined key is new.
    type->FetchData(2, QByteArray("11111111|001|1|b"), leaked);
    // The message lists the remarks of the key fields, not their names, along with the source
    // line.
    EXPECT_EQ(RaisedMessage([&] { type->FetchData(3, QByteArray("11111111|000|1|c"), leaked); }),
              u("第3行資料:[BAN,卡號]鍵值資料重覆"));

    EXPECT_FALSE(type->CheckUnique());
    EXPECT_EQ(type->DuplicateLines(), QStringList{u("3")});

    // The caller keeps the set of keys between calls, and each call tests just the current record
    // against it. First adds its key; Last is the stored duplicate, so it fails and its padded
    // line number is appended.
    QSet<QString> ids;
    QStringList duplicated;
    type->First();
    EXPECT_TRUE(type->CheckAllRecordUnique(ids, duplicated));
    type->Last();
    EXPECT_FALSE(type->CheckAllRecordUnique(ids, duplicated));
    EXPECT_EQ(duplicated, QStringList{u("3      ")});

    EXPECT_EQ(RaisedMessage([&] { type->SetUnique(u("R_01;NOPE")); }), u("找不到欄位名稱:NOPE"));
    type->SetUnique(u("R_01")); // a key of one field is never tested
    EXPECT_TRUE(type->CheckUnique());
}

TEST_F(StructFileTest, TypeTestFindings)
{
    TStructRecord type;
    type.SetCheckFieldValue(true);
    type.BeginLoading();
    // "12X" is loaded as a data row into a NUMBER field, yet the checks below find nothing wrong
    // until the fill text is changed.
    type.SetFieldDefineText(lines({"A,NUMBER,3,a", "*", "12X"}));
    type.EndLoading();
    // The fill text is what is tested, and storing never writes it.
    EXPECT_FALSE(type.MismatchValueExists());
    EXPECT_FALSE(type.ExistErrorDataType());
    type.FieldByName(u("A"))->FillFieldWithChar(QLatin1Char('Z'));
    EXPECT_TRUE(type.ExistErrorDataType());
    EXPECT_EQ(type.GetErrorDataList(), QStringList{u("0行A之欄位資料不符合所定義之型態:12X")});
}

TEST_F(StructFileTest, TextFormRecords)
{
    auto type = makeType(lines({"A,STRING,3,a", "B,STRING,2,b"}));
    // Text records have their own fetch event, separate from the byte one; the handler reads
    // front(), so the record must not be empty.
    type->OnRecordFetch = [](TStructRecord *, int, const TAnsiText &record, bool &accept) {
        accept = record.front() == 'k';
    };
    bool leaked = true;
    type->FetchData(12, TAnsiText("kab"), leaked);
    EXPECT_FALSE(leaked);
    // kab, two blanks for B, then the line number right-aligned in seven columns. The byte form
    // aligns it to the left instead.
    EXPECT_EQ(type->CurrentRecord(), TAnsiText("kab       12"));
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), 12);
    // The byte form stays empty, because this record was stored as text.
    EXPECT_EQ(type->CurrentRecordBytes(), QByteArray());

    type->FieldByName(u("B"))->SetAsString(u("zz"));
    // Joins the fields into the current record again, so zz takes the two columns of B.
    type->Update();
    EXPECT_EQ(type->CurrentRecord(), TAnsiText("kabzz     12"));

    TAnsiText requested;
    type->OnDataRequest = [&](TStructRecord *, TComponent *, const TAnsiText &record) { requested = record; };
    type->RequestData(nullptr);
    EXPECT_EQ(requested, TAnsiText("kabzz     12"));
}

// ---------------------------------------------------------------------------------------
// Record files

struct Collected
{
    // Both lists grow together: equal positions describe the same record.
    QList<int> lineNos;
    QList<QByteArray> records;
};

// The handler keeps a reference to the collection, which must therefore outlive the reading. It
// leaves both flags alone, so no record is refused and reading runs to the end.
void collect(TStructFile &file, Collected &into)
{
    file.OnLoadingRecordWithBytes = [&into](TStructFile *, int lineNo, const QByteArray &record, bool &,
                                            bool &) {
        into.lineNos << lineNo;
        into.records << record;
    };
}

TEST_F(StructFileTest, LineReadingEdgeCases)
{
    // Just CR LF together ends a line; a lone CR or LF is data. The one-byte rule also holds at
    // the start of a file, so "X" yields nothing while the two bytes of a trailing "L2" are a
    // record. An empty line counts as a record, which keeps later line numbers in step with the
    // file.
    const std::pair<QByteArray, QList<QByteArray>> cases[] = {
        {"L1\r\nL2\r\nL3\r\n", {"L1", "L2", "L3"}},
        {"L1\r\nL2\r\n\x1a", {"L1", "L2"}}, // one byte after the last CR LF is the end
        {"", {}},
        {"X", {}},
        {"L1\r\nL2", {"L1", "L2"}}, // the last line without CR LF keeps all its bytes
        {"L1\r\nLast", {"L1", "Last"}},
        {"L1\r\n\r\nL3\r\n", {"L1", "", "L3"}},
        {"A\rB\nC\r\n", {"A\rB\nC"}},
    };
    for (const auto &[data, expected] : cases) {
        TStructFile file;
        file.SetDataFileName(writeFile(data));
        Collected got;
        collect(file, got);
        EXPECT_TRUE(file.Execute());
        EXPECT_EQ(got.records, expected) << data.toStdString();
        EXPECT_EQ(file.Count(), expected.size());
        for (int i = 0; i < got.lineNos.size(); ++i)
            EXPECT_EQ(got.lineNos[i], i + 1);
        // Holds for the empty file too: it opens with no records, whereas a missing file leaves
        // Active false.
        EXPECT_TRUE(file.Active());
        EXPECT_TRUE(file.Eof());
    }
}

TEST_F(StructFileTest, LongFileAcrossReadBuffers)
{
    QByteArray data;
    for (int i = 0; i < 20000; ++i)
        data += "12345678|000|" + QByteArray::number(i) + "|name\r\n";
    auto type = makeType(cardDefinition());
    type->OnRecordFetchBytes = [](TStructRecord *, int, const QByteArray &, bool &accept) { accept = true; };
    TStructFile file;
    type->SetStructFile(&file);
    file.SetDataFileName(writeFile(data));
    ASSERT_TRUE(file.Execute());
    ASSERT_EQ(type->Count(), 20000);
    type->Last();
    EXPECT_EQ(type->FieldByName(u("A_01"))->AsNumber(), 19999);
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), 20000);
}

TEST_F(StructFileTest, OfferingLeakedAndRejectedRecords)
{
    TStructFile file;
    auto first = makeType(cardDefinition());
    auto second = makeType(cardDefinition());
    auto garbage = makeType(cardDefinition());
    auto rejected = makeType(cardDefinition());
    QList<int> offered;
    first->OnRecordFetchBytes = [&](TStructRecord *, int lineNo, const QByteArray &record, bool &accept) {
        offered << lineNo;
        accept = record.startsWith('A');
    };
    second->OnRecordFetchBytes = [](TStructRecord *, int, const QByteArray &record, bool &accept) {
        accept = record.startsWith("AB"); // asked also after the first type claimed
    };
    first->SetStructFile(&file);
    second->SetStructFile(&file);
    file.AddFeedBack(first.get()); // linked once only
    EXPECT_EQ(file.LinkRecord().size(), 2u);
    file.SetLeakedRecord(garbage.get());
    file.SetLoadingErrorRecord(rejected.get());

    QByteArray data;
    // Multiples of three start with Z, which neither type accepts; other odd lines start with AB,
    // which both accept, and other even lines with A, which just the first accepts.
    for (int i = 1; i <= 12; ++i)
        data += (i % 3 == 0 ? "Z|x|x|" : i % 2 ? "AB|x|x|" : "A|x|x|") + QByteArray::number(i) + "\r\n";
    file.SetDataFileName(writeFile(data));
    file.OnLoadingRecordWithBytes = [](TStructFile *, int lineNo, const QByteArray &, bool &accept,
                                       bool &stop) {
        accept = lineNo != 5;
        stop = lineNo == 9;
    };
    EXPECT_TRUE(file.Execute());
    EXPECT_EQ(offered, (QList<int>{1, 2, 3, 4, 6, 7, 8}));
    // A stopped load leaves the file inactive with a count of 0, although Execute returns true and
    // the types keep what they stored.
    EXPECT_FALSE(file.Active());
    EXPECT_EQ(file.Count(), 0);
    ASSERT_EQ(rejected->Count(), 1);
    rejected->First();
    EXPECT_EQ(rejected->FieldByName(u("FromLineNo"))->AsNumber(), 5);
    EXPECT_EQ(first->Count(), 5);   // 1, 2, 4, 7, 8
    EXPECT_EQ(second->Count(), 2);  // 1 and 7, also claimed by the first
    EXPECT_EQ(garbage->Count(), 2); // 3 and 6
    garbage->Last();
    EXPECT_EQ(garbage->FieldByName(u("FromLineNo"))->AsNumber(), 6);

    // Without a leaked-record type an unclaimed record is dropped.
    file.SetLeakedRecord(nullptr);
    file.OnLoadingRecordWithBytes = nullptr;
    // Execute does not empty the record types, so the two records of the first run have to be
    // removed by hand.
    garbage->Clear();
    EXPECT_TRUE(file.Execute());
    // Counts the records read, claimed or not.
    EXPECT_EQ(file.Count(), 12);
    EXPECT_EQ(garbage->Count(), 0);
}

TEST_F(StructFileTest, ExecuteStartsAgainAndDecidesAgain)
{
    // Loading these rows leaves the shared decision at FixedWidth. Execute has to drop it, or the
    // piped lines below would be cut by position.
    auto catalogue = makeType(lines({"A,STRING,5,a", "*", "Y0001 no separators"}));
    EXPECT_EQ(SeparatedRecordDecision(), TSeparatedDecision::FixedWidth);

    auto type = makeType(cardDefinition());
    type->OnRecordFetchBytes = [](TStructRecord *, int, const QByteArray &, bool &accept) { accept = true; };
    TStructFile file;
    type->SetStructFile(&file);
    file.SetDataFileName(writeFile("11111111|000|1|a\r\n22222222|000|2|b\r\n"));
    ASSERT_TRUE(file.Execute());
    EXPECT_EQ(SeparatedRecordDecision(), TSeparatedDecision::Separated);
    ASSERT_TRUE(file.Execute());
    EXPECT_EQ(type->Count(), 4);
    type->Last();
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), 2);
    EXPECT_EQ(type->FieldByName(u("R_01"))->AsString(), u("22222222"));
}

TEST_F(StructFileTest, LoadErrorsCarryTheFileName)
{
    TStructFile file;
    // The percent signs in the file name and in the message below must come out unchanged, so
    // neither may be used as a format string.
    const QString path = writeFile("a|b|c|d\r\nbad\r\n", "k%s01.txt");
    file.SetDataFileName(path);
    // An exception from the handler ends the load and is raised again with the data file path
    // appended after a CR.
    file.OnLoadingRecordWithBytes = [](TStructFile *, int lineNo, const QByteArray &, bool &, bool &) {
        if (lineNo == 2)
            throw Exception(u("金額 100%d 有誤"));
    };
    EXPECT_EQ(RaisedMessage([&] { file.Execute(); }),
              u("金額 100%d 有誤\r批次載入資料檔:") + path + u("有誤"));

    auto type = makeType(cardDefinition());
    type->OnRecordFetchBytes = [](TStructRecord *, int, const QByteArray &, bool &accept) { accept = true; };
    type->SetStructFile(&file);
    file.OnLoadingRecordWithBytes = nullptr;
    // The second line begins with bytes that are not valid UTF-8, so the failure arises while
    // loading into the type, not in a handler. It gets the same file name suffix.
    file.SetDataFileName(writeFile("a|b|c|d\r\n\xff\xfe|x|y|z\r\n"));
    const QString message = RaisedMessage([&] { file.Execute(); });
    EXPECT_TRUE(message.endsWith(u("\r批次載入資料檔:") + file.DataFileName() + u("有誤")))
        << message.toStdString();
    EXPECT_EQ(type->Count(), 1); // what was stored before the failure stays

    // A missing file is not an error: Execute returns true and the file simply stays inactive.
    file.SetDataFileName(dir.filePath(u("missing.txt")));
    EXPECT_TRUE(file.Execute());
    EXPECT_FALSE(file.Active());
    EXPECT_EQ(file.Count(), 0);
}

TEST_F(StructFileTest, ExecuteWithProgress)
{
    struct Sink final : plat::ProgressSink
    {
        // Starting at -1 tells a position that was set to 0 from one that was not set at all.
        int maximum = -1, position = -1, steps = 0;
        void setMaximum(int m) override { maximum = m; }
        void setPosition(int p) override { position = p; }
        void step() override { ++steps; }
    } sink;
    TStructFile file;
    file.SetDataFileName(writeFile("1\r\n2\r\n3\r\n"));
    // The second argument becomes the maximum; the position is set to 0 and each record makes one
    // step.
    EXPECT_TRUE(file.Execute(&sink, 3));
    EXPECT_EQ(sink.maximum, 3);
    EXPECT_EQ(sink.position, 0);
    EXPECT_EQ(sink.steps, 3);
}

TEST_F(StructFileTest, FixedLengthRecords)
{
    // Two left-over bytes form a short last record, while a single one is taken as the end of the
    // data, as in line mode.
    const std::pair<QByteArray, QList<QByteArray>> cases[] = {
        {"AAAABBBBCC", {"AAAA", "BBBB", "CC"}},
        {"AAAABBBBC", {"AAAA", "BBBB"}},
        {"AAAA", {"AAAA"}},
    };
    for (const auto &[data, expected] : cases) {
        TStructFile file;
        file.SetFileReadMode(fmFixedLength);
        file.SetFileRecordLength(4);
        file.SetDataFileName(writeFile(data));
        Collected got;
        collect(file, got);
        file.Execute();
        EXPECT_EQ(got.records, expected) << data.toStdString();
    }
    // The record length was not set and is 0, which raises an error once reading starts. Only the
    // start is compared, because the file path follows.
    TStructFile zero;
    zero.SetFileReadMode(fmFixedLength);
    zero.SetDataFileName(writeFile("AAAA"));
    EXPECT_TRUE(RaisedMessage([&] { zero.Execute(); }).startsWith(u("記錄長度0必需為大於0之整數\r")));
}

TEST_F(StructFileTest, BothDirectionModeWithUndo)
{
    TStructFile file;
    file.SetBiDirection(true);
    file.SetCacheUpdate(true);
    QList<int> scrolled;
    file.OnDataBytesScroll = [&](TStructFile *, int lineNo, const QByteArray &) { scrolled << lineNo; };
    file.SetDataFileName(writeFile("r1\r\nr2\r\nr3\r\n"));
    file.Open();
    ASSERT_TRUE(file.Active());
    EXPECT_EQ(file.Count(), 3);
    // Open stops at the first record and reports just that one, although the three are already
    // counted.
    EXPECT_EQ(scrolled, QList<int>{1});
    EXPECT_TRUE(file.Bof());
    file.Next();
    file.Next();
    // One call more than there are records to move to: the cursor, counted from 1, stays at 3.
    file.Next();
    EXPECT_EQ(file.Cursor(), 3);
    EXPECT_EQ(file.CurrentRecordBytes(), QByteArray("r3"));
    file.Prior();
    EXPECT_EQ(file.CurrentRecord(), TAnsiText("r2"));

    // The edits start at r2 and give r1 R2 r3, then r4 at the end, r0 in front, r4 removed again,
    // and r1 changed through its index, which counts from 0, unlike Cursor.
    file.Update("R2");
    file.Append("r4");
    file.First();
    file.Insert("r0");
    file.Last();
    file.Delete();
    file.SetItems(1, "R1");
    QList<QByteArray> now;
    for (int i = 0; i < file.Count(); ++i)
        now << QByteArray::fromStdString(file.Items(i));
    EXPECT_EQ(now, (QList<QByteArray>{"r0", "R1", "R2", "r3"}));
    // Update, Append, Insert, Delete and SetItems count one each; adding and then deleting r4 does
    // not cancel out.
    EXPECT_EQ(file.DirtyCount(), 5);

    file.RollBack();
    now.clear();
    for (int i = 0; i < file.Count(); ++i)
        now << QByteArray::fromStdString(file.Items(i));
    EXPECT_EQ(now, (QList<QByteArray>{"r1", "r2", "r3"}));
    EXPECT_EQ(file.DirtyCount(), 0);
    file.Append("x");
    // Drops the undo entries but keeps the change, so the count stays at 4.
    file.Commit();
    EXPECT_EQ(file.DirtyCount(), 0);
    EXPECT_EQ(file.Count(), 4);
    file.Close();
    EXPECT_EQ(file.Count(), 0);
}

TEST_F(StructFileTest, FreedComponentsAreUnlinked)
{
    // Links between a file and its record types hold no ownership, so whichever side is destroyed
    // first must clear the pointers of the other.
    auto file = std::make_unique<TStructFile>();
    auto linked = makeType(cardDefinition());
    auto garbage = makeType(cardDefinition());
    linked->SetStructFile(file.get());
    file->SetLeakedRecord(garbage.get());
    // The same type serves in two roles, and freeing it has to clear both.
    file->SetLoadingErrorRecord(garbage.get());
    garbage.reset();
    EXPECT_EQ(file->LeakedRecord(), nullptr);
    EXPECT_EQ(file->LoadingErrorRecord(), nullptr);
    file.reset();
    EXPECT_EQ(linked->StructFile(), nullptr);

    TStructFile other;
    auto shortLived = makeType(cardDefinition());
    shortLived->SetStructFile(&other);
    shortLived.reset();
    EXPECT_TRUE(other.LinkRecord().empty());
}

TEST_F(StructFileTest, ActiveSetDuringLoadingOpensAfterwards)
{
    TStructFile file;
    file.BeginLoading();
    file.SetDataFileName(writeFile("x\r\n"));
    // Only noted while loading; EndLoading then opens the file, when the properties are complete.
    file.SetActive(true);
    EXPECT_FALSE(file.Active());
    file.EndLoading();
    EXPECT_TRUE(file.Active());
    // Changing the name closes the open file, and the new one is not opened by itself.
    file.SetDataFileName(dir.filePath(u("other.txt")));
    EXPECT_FALSE(file.Active());
}

} // namespace
