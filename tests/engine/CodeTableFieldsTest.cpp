/*
 * Exercises single fields, field definitions and the define files that store them. The field tests
 * build a one-field table from a shape, write a value, and compare the text held, the filled
 * record form and what that form reads back as. The definition tests change sizes, order, names
 * and types and watch positions, record size and default names follow. The define-file tests save
 * and reload through temporary files. A scripted presenter answers the message boxes, and a box
 * has to be queued there before the call that shows it.
 */
#include "DataParsing.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "ScriptedPresenter.h"
#include "TempTree.h"
#include "TestHelpers.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The shapes below are brace-initialised in this member order, so inserting or moving a member
// silently shifts their values.
struct FieldShape
{
    TFieldType type;
    // Number of decimals. With -1 none is fixed, so CurFree turns 2.50 into 2.5, while Cur0 rounds
    // 2.5 to 3.
    int percision;
    // With fixed decimals the dot is left out of the stored text and implied on reading: 1.24 is
    // held as 124. With -1 there is no place to imply it from, so CurFree holds 2.5, dot included.
    bool hideDot;
    // Packs the minus into the last digit instead of spending a character on it: in the cases
    // below -15 is held as 1N, -10 as 1! and -1.34 as 13M.
    bool signBit;
    TParsingAlignment alignment;
    char fill;
    quint32 size;
};

// A closed table with one field "F" (character storage).
std::unique_ptr<TMemoryParsing> TableWith(const FieldShape &shape)
{
    auto table = std::make_unique<TMemoryParsing>();
    TParsingFieldDef *def = table->FieldDefs()->Add(shape.alignment, shape.type, QLatin1Char(shape.fill),
                                                    true, u("F"), shape.size, {});
    // Decimals, dot and sign are not among the arguments of Add, so they are set on the definition
    // afterwards.
    def->SetPercision(shape.percision);
    def->SetHideDot(shape.hideDot);
    def->SetSignBit(shape.signBit);
    return table;
}

// The field reads its record form back as a loaded record would give it.
QString ReadBack(TMemoryParsing &table, const QString &plain)
{
    TParsingField *field = table.FieldByName(u("F"));
    // SetPlainText puts the text in as it stands, without the rounding and cutting that
    // SetAsString does. PreparePlainText works on the text already held, so it has to run after
    // this and before the read.
    field->SetPlainText(plain);
    table.PreparePlainText();
    return field->AsString();
}

const FieldShape Cur2{ftCurrency, 2, true, false, paRight, '0', 10};
const FieldShape Cur2Sign{ftCurrency, 2, true, true, paRight, '0', 10};
const FieldShape Cur0{ftCurrency, 0, true, false, paRight, '0', 10};
const FieldShape CurFree{ftCurrency, -1, true, false, paRight, '0', 10};
const FieldShape Float3{ftFloat, 3, true, false, paRight, '0', 10};
const FieldShape Float2Dot{ftFloat, 2, false, false, paRight, ' ', 8};
const FieldShape IntSign{ftInteger, -1, true, true, paRight, '0', 6};
const FieldShape Int3{ftInteger, -1, true, false, paRight, '0', 3};
const FieldShape Int4{ftInteger, -1, true, false, paRight, '0', 4};
const FieldShape Text3{ftString, -1, true, false, paLeft, ' ', 3};
const FieldShape TextLeft{ftString, -1, true, false, paLeft, ' ', 7};
// With zeros as the trailing fill, zeros that end the value cannot be told from fill: 1020300
// reads as 10203.
const FieldShape TextLeftZero{ftString, -1, true, false, paLeft, '0', 7};
const FieldShape TextRightZero{ftString, -1, true, false, paRight, '0', 6};
const FieldShape TextRightZero4{ftString, -1, true, false, paRight, '0', 4};
} // namespace

// Writing a value: what the field stores, its form in the record, and what that form reads as.
TEST(ParsingField, WritingValues)
{
    // Ties round away from zero: 2.5 gives 3 and -2.5 gives -3. Without the sign bit the minus
    // takes a character of its own and stands behind the zero fill, as in 00000000-3, which still
    // reads as -3. Text that is no number is stored as zero, and a string too long for its field
    // is cut.
    struct Case
    {
        FieldShape shape;
        // The first row shows the path: 1.236 rounds to 1.24, is stored as 124 without its dot, is
        // filled on the left to ten characters, and reads back as 1.24.
        const char *input, *stored, *form, *read;
    } cases[] = {
        {Cur2, "1.236", "124", "0000000124", "1.24"},
        {Cur2Sign, "-1.34", "13M", "000000013M", "-1.34"},
        {Cur0, "2.5", "3", "0000000003", "3"},
        {Cur0, "-2.5", "-3", "00000000-3", "-3"},
        {CurFree, "2.50", "2.5", "00000002.5", "2.5"},
        // Rounding is exact: floating point would give 0.26, 0.031, 1.00.
        {Cur2, "0.265", "027", "0000000027", "0.27"},
        {Float3, "0.0315", "0032", "0000000032", "0.032"},
        {Float2Dot, "1.005", "1.01", "    1.01", "1.01"},
        {Cur2, "-0.125", "-013", "000000-013", "-0.13"},
        {Cur2, "1.2e2", "12000", "0000012000", "120.00"},
        {Cur2, "abc", "000", "0000000000", "0"},
        {IntSign, "-15", "1N", "00001N", "-15"},
        {IntSign, "-10", "1!", "00001!", "-10"},
        // A "-" before something that is no digit is kept, not dropped.
        {IntSign, "-5 ", "-5 ", "0000-5", "-5"},
        {Int3, "00123", "123", "123", "123"},
        {Text3, "12345", "123", "123", "123"},
        {TextLeft, "AB C", "AB C", "AB C   ", "AB C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        auto table = TableWith(c.shape);
        TParsingField *field = table->FieldByName(u("F"));
        // Fatal on purpose, because the lines after it use the pointer.
        ASSERT_NE(field, nullptr);
        field->SetAsString(u(c.input));
        EXPECT_EQ(field->PlainText(), u(c.stored));
        EXPECT_EQ(field->RecordForm(), u(c.form));
        // This check comes last because ReadBack overwrites the field's text, which the two checks
        // above still need.
        EXPECT_EQ(ReadBack(*table, u(c.form)), u(c.read));
    }
}

TEST(ParsingField, ReadingStoredTexts)
{
    // These texts go in as a record would hold them, so forms that writing does not produce can be
    // tried too. A bare 5 with two implied decimals is 0.05. Four zeros read as 0 in an integer
    // field, but as an empty text in a right-aligned string field, where all of them count as
    // fill.
    struct Case
    {
        FieldShape shape;
        const char *stored, *read;
    } cases[] = {
        {Cur2, "5", "0.05"},
        {Cur2, "", "0"}, // an empty number in a loaded record reads 0
        {Cur2Sign, "13M", "-1.34"},
        {TextRightZero, "000120", "120"},
        {Int4, "0000", "0"},
        {TextRightZero4, "0000", ""},
        // Left-aligned fill goes only at the end: inner blanks and digits stay.
        {TextLeft, "AB C   ", "AB C"},
        {TextLeftZero, "1020300", "10203"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        auto table = TableWith(c.shape);
        EXPECT_EQ(ReadBack(*table, u(c.stored)), u(c.read));
    }
    auto raw = TableWith(TextLeft);
    // With the filter off, the three trailing blanks are part of the value.
    raw->FieldDefs()->GetItems(0)->SetAutoFilterFillChar(false);
    EXPECT_EQ(ReadBack(*raw, u("AB C   ")), u("AB C   "));
}

TEST(ParsingField, NumbersThatDoNotFitAreErrors)
{
    auto table = TableWith(Int3);
    TParsingField *field = table->FieldByName(u("F"));
    EXPECT_THROW(field->SetAsString(u("12345")), EConvertError);
    // Without a sign bit the minus needs a place too, so -100 takes four characters in a field of
    // three. Numbers throw here, where a string would be cut.
    EXPECT_THROW(field->SetAsInteger(-100), EConvertError);
    // A width of 30 rules out the field size as the cause. Twenty nines exceed the 64-bit maximum
    // of 9223372036854775807, and the error comes from the conversion in AsInteger, as
    // SetPlainText accepts the text.
    auto wide = TableWith({ftLargeint, -1, true, false, paRight, '0', 30});
    TParsingField *large = wide->FieldByName(u("F"));
    large->SetPlainText(u("99999999999999999999"));
    EXPECT_THROW(large->AsInteger(), EConvertError);
    auto money = TableWith({ftCurrency, -1, true, false, paRight, '0', 30});
    EXPECT_THROW(money->FieldByName(u("F"))->SetAsString(u("1e20")), EConvertError);
}

TEST(ParsingField, TypedReadsAndWrites)
{
    // A string field holds whatever text it is given, so the typed getters have to do the parsing
    // themselves.
    auto table = TableWith({ftString, -1, true, false, paLeft, ' ', 12});
    TParsingField *f = table->FieldByName(u("F"));
    // Only the last dot counts as the decimal point and earlier ones are dropped: 1.2.3 gives
    // 12.3. Text that is no number gives 0 instead of an error.
    const std::pair<const char *, double> floats[] = {
        {"1.2.3", 12.3}, {"12.5", 12.5}, {"1.2.3.4", 123.4}, {"x", 0}};
    for (const auto &[text, value] : floats) {
        f->SetPlainText(u(text));
        EXPECT_DOUBLE_EQ(f->AsFloat(), value) << text;
    }
    // Single letters and the word TRUE count, but YES does not. Whatever is not recognised reads
    // as false, the empty text included.
    const std::pair<const char *, bool> flags[] = {{"y", true},  {"TRUE", true}, {"t", true},  {"是", true},
                                                   {"對", true}, {"YES", false}, {"N", false}, {"", false}};
    for (const auto &[text, value] : flags) {
        f->SetPlainText(u(text));
        EXPECT_EQ(f->AsBoolean(), value) << text;
    }
    f->SetAsBoolean(true);
    EXPECT_EQ(f->PlainText(), u("Y"));
    // The whole text must be an integer: 4.2 gives 0, not 4.
    const std::pair<const char *, qint64> integers[] = {
        {"42", 42}, {"-7", -7}, {"4.2", 0}, {"x", 0}, {"", 0}};
    for (const auto &[text, value] : integers) {
        f->SetPlainText(u(text));
        EXPECT_EQ(f->AsInteger(), value) << text;
    }
    // Currency values count ten-thousandths, so 12345 is 1.2345. Trailing zeros are not written:
    // -5000 becomes -0.5.
    f->SetAsCurrency(12345);
    EXPECT_EQ(f->PlainText(), u("1.2345"));
    EXPECT_EQ(f->AsCurrency(), 12345);
    f->SetAsCurrency(-5000);
    EXPECT_EQ(f->PlainText(), u("-0.5"));

    // Nineteen characters is exactly the length of 2025/05/01 08:30:05.
    auto dates = TableWith({ftDateTime, -1, true, false, paLeft, ' ', 19});
    TParsingField *d = dates->FieldByName(u("F"));
    const QDateTime when(QDate(2025, 5, 1), QTime(8, 30, 5), QTimeZone::utc());
    d->SetAsDateTime(when);
    EXPECT_EQ(d->PlainText(), u("2025/05/01 08:30:05"));
    EXPECT_EQ(d->AsDateTime(), when);
    EXPECT_TRUE(std::holds_alternative<QDateTime>(d->Value()));
    d->SetPlainText(u("none"));
    // Text that is no date gives day zero of the Delphi calendar instead of an error.
    EXPECT_EQ(d->AsDateTime().date(), QDate(1899, 12, 30));

    auto ints = TableWith({ftInteger, -1, true, false, paRight, '0', 6});
    TParsingField *i = ints->FieldByName(u("F"));
    i->SetValue(TParsingValue(u("12")));
    EXPECT_EQ(std::get<qint64>(i->Value()), 12);
    // 25000 ten-thousandths are 2.5, which rounds up to 3.
    i->SetValue(TParsingValue(TCurrencyValue{25000}));
    EXPECT_EQ(std::get<qint64>(i->Value()), 3);
    EXPECT_THROW(i->SetValue(TParsingValue(when)), EConvertError);
    // SetValue is stricter than the getters: the same kind of bad text that AsInteger reads as 0
    // is refused here.
    EXPECT_THROW(i->SetValue(TParsingValue(u("1x"))), EConvertError);
}

TEST(ParsingFieldDefs, PositionsFollowTheSizes)
{
    TMemoryParsing table;
    TParsingFieldDefs *defs = table.FieldDefs();
    TParsingFieldDef *first = defs->AddItem();
    EXPECT_EQ(first->FieldName(), u("Untitled_0"));
    EXPECT_EQ(first->StartPos(), 0u);
    first->SetSize(3);
    TParsingFieldDef *second = defs->AddItem();
    second->SetSize(3);
    EXPECT_EQ(second->StartPos(), 3u);
    // Growing the first field from 3 to 5 moves the second from 3 to 5, and the record becomes 5 +
    // 3 = 8 characters.
    first->SetSize(5);
    EXPECT_EQ(second->StartPos(), 5u);
    EXPECT_EQ(table.RecordSize(), 8u);
    second->SetSize(1);
    EXPECT_EQ(first->StartPos(), 0u);
    EXPECT_EQ(table.RecordSize(), 6u);
    // Moving the second definition to the front puts the first one behind its single character, so
    // positions follow the order as well as the sizes.
    second->SetIndex(0);
    EXPECT_EQ(first->StartPos(), 1u);
    EXPECT_EQ(table.Fields()->Count(), 2);

    // The record may not grow past 65,535 characters; the old size stays.
    EXPECT_THROW(first->SetSize(65535), Exception);
    EXPECT_EQ(first->Size(), 5u);
    // The other field takes one character, so 65534 fills the record exactly to its limit, while
    // 65535 was one too many.
    first->SetSize(65534);
    EXPECT_EQ(table.RecordSize(), 65535u);
}

TEST(ParsingFieldDefs, EditorColumns)
{
    TMemoryParsing table;
    TParsingFieldDefs *defs = table.FieldDefs();
    defs->Add(paLeft, ftString, QLatin1Char(' '), true, u("R_01"), 3, u("代碼"));
    defs->Add(paRight, ftCurrency, QLatin1Char('0'), true, u("AMT"), 0, {});
    defs->GetItems(1)->SetPercision(2);
    // Pairs of column number and expected text for the first definition. Positions are a
    // zero-based range with both ends included, so three characters from 0 show as 0-2. A blank
    // fill would be invisible and appears as its character code.
    const std::vector<std::pair<int, const char *>> first = {
        {0, "R_01"}, {1, "3"},    {2, "0-2"},  {3, "String"}, {4, "Left"},
        {5, "#32"},  {6, "代碼"}, {7, "不限"}, {8, "False"},  {9, "True"},
    };
    for (const auto &[column, text] : first)
        EXPECT_EQ(defs->GetItemAttr(column, 0), u(text)) << column;
    // A field of size 0 covers no positions, so there is no range to show.
    EXPECT_EQ(defs->GetItemAttr(2, 1), u("---"));
    EXPECT_EQ(defs->GetItemAttr(3, 1), u("Currency"));
    EXPECT_EQ(defs->GetItemAttr(5, 1), u("0"));
    EXPECT_EQ(defs->GetItemAttr(7, 1), u("2"));
    EXPECT_EQ(defs->GetAttr(8), u("負號文字"));
    // Column 9 is the last one; asking beyond it gives an empty heading.
    EXPECT_EQ(defs->GetAttr(10), QString());
    EXPECT_EQ(defs->GetItems(0)->GetDisplayName(), u("代碼-R_01"));
}

TEST(ParsingFieldDefs, ForbiddenTypeShowsTheErrorBox)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    TMemoryParsing table;
    TParsingFieldDef *def = table.FieldDefs()->AddItem();
    def->SetFieldType(ftCurrency);
    // Queued only now, so the accepted change to currency above has to pass without a box.
    presenter.expectBox(plat::Ok);
    def->SetFieldType(ftBCD);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].icon, plat::MsgIcon::Error);
    EXPECT_TRUE(presenter.boxes()[0].text.startsWith(u("您僅可於TParsingFieldDef中定義欄位型態為ftString")));
    // The refused change leaves the earlier type in place.
    EXPECT_EQ(def->FieldType(), ftCurrency);
    // At run time the type alone changes.
    EXPECT_EQ(def->FillChar(), QLatin1Char(' '));
    EXPECT_EQ(def->Alignment(), paLeft);
}

TEST(ParsingFieldDefs, RenamingTheFormatRenamesDefaultNames)
{
    TMemoryParsing table;
    table.FieldDefs()->AddItem();
    table.FieldDefs()->AddItem();
    table.FieldDefs()->AddItem()->SetFieldName(u("R_01"));
    table.SetRecordFormatName(u("TaxAdd"));
    QStringList names;
    table.GetFieldNames(names);
    EXPECT_EQ(names, (QStringList{u("TaxAdd_0"), u("TaxAdd_1"), u("R_01")}));
    // The number is the position in the list, not a count of default names: with three definitions
    // held the next is 3, although only two carry default names.
    EXPECT_EQ(table.FieldDefs()->AddItem()->FieldName(), u("TaxAdd_3"));
}

TEST(ParsingFields, LookupsAndPatterns)
{
    TMemoryParsing table;
    table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("R_01"), 5, {});
    // Names are compared without regard to case.
    EXPECT_EQ(table.FindField(u("r_01")), table.FieldByNumber(0));
    EXPECT_EQ(table.FieldByNumber(1), nullptr);
    EXPECT_EQ(table.FindField(u("R_02")), nullptr);
    try {
        table.GetText(u("R_02"));
        // Reached only if GetText did not throw. FindField reports the same missing name with a
        // null pointer.
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), u("欄位[R_02]不存在."));
    }

    TParsingFieldDef *def = table.FieldDefs()->GetItems(0);
    TParsingField *field = table.FieldByName(u("R_01"));
    field->SetAsString(u("bba"));
    // A field without a pattern accepts any text.
    EXPECT_TRUE(field->IsRegExMatch());
    def->SetMatchPattern(u("x*"));
    EXPECT_FALSE(field->IsRegExMatch()); // an empty match does not count
    def->SetMatchPattern(u("a+"));
    // The pattern may match anywhere: a+ finds the last letter of bba.
    EXPECT_TRUE(field->IsRegExMatch());
    EXPECT_FALSE(field->IsRegExMatch(u("bbb")));
    def->SetMatchPattern(u("稽徵所$"));
    EXPECT_TRUE(field->IsRegExMatch(u("中正稽徵所")));
    EXPECT_THROW(def->SetMatchPattern(u("(")), Exception);
    // The faulty pattern was refused before it replaced the one in use.
    EXPECT_EQ(def->MatchPattern(), u("稽徵所$"));
    def->SetMatchPattern(QString());
    EXPECT_TRUE(field->IsRegExMatch(u("anything")));
}

// ---------------------------------------------------------------------------------------------
// Define files

namespace {
// The values are picked to strain the ini format: quotes in a label and a name, a line break and a
// quote as fill. The sizes add up to 3 + 12 + 1 + 2 = 18.
void FillDefinitions(TMemoryParsing &table)
{
    TParsingFieldDefs *defs = table.FieldDefs();
    defs->Add(paLeft, ftString, QLatin1Char(' '), true, u("R_01"), 3, u("稽徵所代碼"));
    TParsingFieldDef *amount =
        defs->Add(paRight, ftCurrency, QLatin1Char('0'), true, u("AMT"), 12, u("金額 \"含稅\""));
    amount->SetPercision(2);
    amount->SetSignBit(true);
    amount->SetHideDot(false);
    defs->Add(paLeft, ftString, QLatin1Char('\n'), true, u("NL"), 1, {});
    defs->Add(paLeft, ftString, QLatin1Char('"'), false, u("Q\"uote"), 2, u("'x'"));
}

void ExpectSameDefinition(const TParsingFieldDef &a, const TParsingFieldDef &b)
{
    // Names the field in the output, as the caller compares several definitions in a loop.
    SCOPED_TRACE(a.FieldName().toStdString());
    EXPECT_EQ(a.Alignment(), b.Alignment());
    EXPECT_EQ(a.FieldType(), b.FieldType());
    EXPECT_EQ(a.FillChar(), b.FillChar());
    EXPECT_EQ(a.AutoFilterFillChar(), b.AutoFilterFillChar());
    EXPECT_EQ(a.FieldName(), b.FieldName());
    EXPECT_EQ(a.Size(), b.Size());
    EXPECT_EQ(a.StartPos(), b.StartPos());
    EXPECT_EQ(a.Percision(), b.Percision());
    EXPECT_EQ(a.SignBit(), b.SignBit());
    EXPECT_EQ(a.HideDot(), b.HideDot());
    EXPECT_EQ(a.DisplayLabel(), b.DisplayLabel());
}
} // namespace

TEST(DefineFile, RoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("TaxAdd.def"));
    TMemoryParsing source;
    source.SetName(u("mpTaxAdd"));
    source.SetRecordFormatName(u("TaxAdd.Dat"));
    FillDefinitions(source);
    source.SaveDefineToFile(path);

    const plat::IniFile ini(path);
    EXPECT_EQ(ini.readString(u("FileParsingDefine"), u("Name")), u("mpTaxAdd"));
    // The raw read shows the quotes in the file. They keep a fill that is a single blank from
    // being lost as white space around the value.
    EXPECT_EQ(ini.readRawString(u("FieldDef0"), u("FillChar")), u("\" \""));
    EXPECT_EQ(ini.readRawString(u("FieldDef1"), u("DisplayLabel")), u("\"金額 \"\"含稅\"\"\""));
    EXPECT_EQ(ini.readString(u("FieldDef1"), u("FieldType")), u("Currency"));
    EXPECT_EQ(ini.readString(u("FieldDef1"), u("Alignment")), u("Right"));
    // A real line break would end the entry, so it is written as a character code.
    EXPECT_EQ(ini.readRawString(u("FieldDef2"), u("FillChar")), u("\"#10\""));
    EXPECT_EQ(ini.readRawString(u("FieldDef3"), u("FillChar")), u("\"\"\"\""));

    TMemoryParsing copy;
    copy.LoadDefineFromFile(path);
    EXPECT_EQ(copy.RecordFormatName(), u("TaxAdd.Dat"));
    ASSERT_EQ(copy.FieldDefs()->Count(), 4);
    for (int i = 0; i < 4; ++i)
        ExpectSameDefinition(*source.FieldDefs()->GetItems(i), *copy.FieldDefs()->GetItems(i));
    EXPECT_EQ(copy.RecordSize(), 18u);

    // Reading appends to the definitions held.
    copy.LoadDefineFromFile(path);
    EXPECT_EQ(copy.FieldDefs()->Count(), 8);
}

TEST(DefineFile, WritingRemovesNothingElse)
{
    TempTree tree;
    const QString path = tree.write(u("x.def"), "; kept\r\n[Keep]\r\nX=1\r\n");
    TMemoryParsing wide;
    FillDefinitions(wide);
    // Writes the sections FieldDef0 to FieldDef3. The second save has one definition and replaces
    // only the contents of FieldDef0.
    wide.SaveDefineToFile(path);
    TMemoryParsing narrow;
    narrow.FieldDefs()->Add(paRight, ftInteger, QLatin1Char('0'), true, u("ONLY"), 4, {});
    narrow.SaveDefineToFile(path);
    const plat::IniFile ini(path);
    EXPECT_TRUE(ini.sectionExists(u("Keep")));
    EXPECT_TRUE(ini.sectionExists(u("FieldDef3"))); // from the longer, earlier definition
    EXPECT_EQ(ini.readString(u("FieldDef0"), u("FieldName")), u("ONLY"));
    EXPECT_TRUE(readWholeFile(path).startsWith("; kept\r\n[Keep]\r\nX=1\r\n"));
}

TEST(DefineFile, ReadingStopsQuietly)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    TempTree tree;
    // Sections are read from FieldDef0 upwards until one is missing or has an unusable size. In
    // the third case 70000 breaks the record limit, so the first definition stays and FieldDef2 is
    // not reached. A forbidden type shows a box, an unknown one does not, and both leave a string
    // field.
    struct Case
    {
        const char *name;
        QByteArray text;
        int count;
        int boxes;
    } cases[] = {
        {"memo", "[FieldDef0]\r\nFieldType=Memo\r\nSize=4\r\n", 1, 1},
        {"gap", "[FieldDef1]\r\nSize=4\r\n", 0, 0},
        {"too long", "[FieldDef0]\r\nSize=4\r\n[FieldDef1]\r\nSize=70000\r\n[FieldDef2]\r\nSize=1\r\n", 1, 0},
        {"negative size", "[FieldDef0]\r\nSize=-1\r\n", 0, 0},
        {"unknown type, bad number", "[FieldDef0]\r\nFieldType=Nonsense\r\nSize=x\r\nPercision=2\r\n", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.boxes; ++i)
            presenter.expectBox(plat::Ok);
        // The presenter is shared by all cases and keeps its boxes, so only the difference belongs
        // to this one.
        const size_t before = presenter.boxes().size();
        TMemoryParsing table;
        table.LoadDefineFromFile(tree.write(u("d.def"), c.text));
        ASSERT_EQ(table.FieldDefs()->Count(), c.count);
        EXPECT_EQ(presenter.boxes().size() - before, size_t(c.boxes));
        if (c.count > 0) {
            EXPECT_EQ(table.FieldDefs()->GetItems(0)->FieldType(), ftString);
            EXPECT_EQ(table.FieldDefs()->GetItems(0)->FieldName(), u("Untitled_0"));
        }
    }
    TMemoryParsing none;
    none.LoadDefineFromFile(tree.root() + u("/missing.def"));
    // A file that does not exist gives no definitions and no error.
    EXPECT_EQ(none.FieldDefs()->Count(), 0);
}
