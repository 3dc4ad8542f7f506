// Separated records are kept unpadded and padded only when read: every read through the
// cursor must give what padding them on storing gave.
#include "EngineModes.h"
#include "Exceptions.h"
#include "LongText.h"
#include "StructFile.h"
#include "TestHelpers.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A line as text, a U+FEFF at its start kept (QString::fromUtf8 drops it).
QString lineText(const char *s)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArray(s));
}

// R_01 8, R_02 3, A_01 NUMBER 14, A_02 10, then FromLineNo.
std::unique_ptr<TStructRecord> makeCard(bool lineNo = true)
{
    auto type = std::make_unique<TStructRecord>();
    type->SetAddReferenceLineNo(lineNo);
    type->BeginLoading();
    type->SetFieldDefineText({u("[CARD]"), u("R_01,STRING,8,BAN"), u("R_02,STRING,3,卡號"),
                              u("A_01,NUMBER,14,金額"), u("A_02,STRING,10,名稱")});
    type->EndLoading();
    return type;
}

QString padded(const QString &value, int length)
{
    return value.size() >= length ? value : value + QString(length - value.size(), QLatin1Char(' '));
}

// What a record reads as: each value the line holds for a field, padded to the field.
struct Expected
{
    QStringList values; // one per field, the line number last when there is one
    QString Padded(const TStructRecord &type, int i) const
    {
        return padded(values.value(i), type.FieldByIndex(i)->DataLen());
    }
    QByteArray Bytes(const TStructRecord &type) const
    {
        QString out;
        for (int i = 0; i < type.FieldCount(); ++i)
            out += Padded(type, i);
        return out.toUtf8();
    }
};

Expected expect(const QString &line, int lineNo, const TStructRecord &type, bool withLineNo)
{
    Expected e;
    const QStringList parts = line.split(QLatin1Char('|'));
    const int valueFields = type.FieldCount() - (withLineNo ? 1 : 0);
    for (int i = 0; i < valueFields; ++i)
        e.values << parts.value(i);
    if (withLineNo)
        e.values << QString::number(lineNo);
    return e;
}

void checkFields(const TStructRecord &type, const Expected &e, const char *where)
{
    for (int i = 0; i < type.FieldCount(); ++i) {
        const TXField *f = type.FieldByIndex(i);
        const QString p = e.Padded(type, i);
        ASSERT_EQ(f->AsString(), p) << where << " field " << i;
        EXPECT_EQ(f->AsBytes(), p.toUtf8()) << where << " field " << i;
        QString trimmed = p;
        while (!trimmed.isEmpty() && trimmed.back().unicode() <= 32)
            trimmed.chop(1);
        EXPECT_EQ(f->BeautifyStr(), trimmed) << where << " field " << i;
        // A loaded value is the padded one: blanks after digits keep Text from padding zeros.
        EXPECT_EQ(f->Text(), p) << where << " field " << i;
    }
}

class StructFileCompactTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StructEncodingMode = 1;
        ResetSeparatedRecordDecision();
    }
    void TearDown() override { StructEncodingMode = 1; }
};

TEST_F(StructFileCompactTest, ReadsAsThePaddedRecordAfterStoringAndOnTheCursor)
{
    const char *const lines[] = {
        "12345678|000|12|王小明",                           // every value shorter than its field
        "12345678|001|00000000000012|十個字的投資人姓名呀", // values exactly as long as their fields
        "123456789|ABCDE|7|名稱超過十個字元的投資人姓名",   // longer values stay whole
        "ab  |  c|-5 |tail  |ignored|values",               // blanks inside values are values
        "87654321|001",                                     // missing values are empty
        "",                                                 // an empty line
        "😀😀😀😀|x|1|😀",                                       // characters outside the BMP
        "\xEF\xBB\xBF"
        "11111111|002|3|bom", // a U+FEFF at the start is a character
        "|||",                // every value empty
    };
    const auto type = makeCard();
    std::vector<Expected> expected;
    int lineNo = 10;
    for (const char *line : lines) {
        ++lineNo;
        type->AddGarbageData(lineNo, QByteArray(line));
        Expected e = expect(lineText(line), lineNo, *type, true);
        // Right after storing, the fields hold the record just stored.
        checkFields(*type, e, line);
        expected.push_back(e);
    }
    ASSERT_EQ(type->Count(), int(std::size(lines)));
    int i = 0;
    for (type->First(); !type->Eof(); type->Next(), ++i) {
        checkFields(*type, expected[size_t(i)], lines[i]);
        EXPECT_EQ(type->CurrentRecordBytes(), expected[size_t(i)].Bytes(*type)) << lines[i];
        EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), 11 + i);
    }
    EXPECT_EQ(i, int(std::size(lines)));
    type->Prior();
    type->Prior();
    checkFields(*type, expected[size_t(std::size(lines) - 3)], "after Prior");
}

TEST_F(StructFileCompactTest, WithoutLineNumbersAndWithAnEightDigitLineNumber)
{
    const auto plain = makeCard(false);
    plain->AddGarbageData(3, QByteArray("1|2|3|4|5"));
    plain->AddGarbageData(4, QByteArray("a"));
    plain->First();
    EXPECT_EQ(plain->CurrentRecordBytes(), QByteArray("1       2  3             4         "));
    plain->Next();
    checkFields(*plain, Expected{{u("a"), QString(), QString(), QString()}}, "short line");

    const auto type = makeCard();
    type->AddGarbageData(123456789, QByteArray("1|2|3|4"));
    type->AddGarbageData(-7, QByteArray("5|6|7|8"));
    type->First();
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsString(), u("123456789"));
    EXPECT_EQ(type->FieldByName(u("A_02"))->AsString(), u("4         "));
    type->Next();
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), -7);

    // A type of no fields but the line number takes no value of the line.
    TStructRecord lineOnly;
    lineOnly.BeginLoading();
    lineOnly.SetFieldDefineText({u("[LINES]")});
    lineOnly.EndLoading();
    ASSERT_EQ(lineOnly.FieldCount(), 1);
    lineOnly.AddGarbageData(5, QByteArray("ab|c|d|e"));
    EXPECT_EQ(lineOnly.FieldByIndex(0)->AsString(), u("5      "));
    lineOnly.AddGarbageData(6, QByteArray("abcdefghij|c|d|e"));
    lineOnly.First();
    EXPECT_EQ(lineOnly.FieldByIndex(0)->AsString(), u("5      "));
    EXPECT_EQ(lineOnly.CurrentRecordBytes(), QByteArray("5      "));
    lineOnly.Next();
    EXPECT_EQ(lineOnly.FieldByIndex(0)->AsNumber(), 6);
}

// A reference model over many records, across the blocks of the record store, with one
// record larger than a block.
TEST_F(StructFileCompactTest, ManyRecordsReadBackExactly)
{
    const auto type = makeCard();
    QRandomGenerator random(114);
    const QString alphabet = u("0123456789ABCXYZ 王小明投資人😀-");
    auto value = [&](int maxLength) {
        QString v;
        const int n = int(random.bounded(maxLength + 1));
        for (int i = 0; i < n; ++i) {
            const QChar c = alphabet.at(int(random.bounded(int(alphabet.size()))));
            if (c.isSurrogate())
                v += u("😀");
            else
                v += c;
        }
        return v;
    };
    std::vector<QString> lines;
    for (int n = 0; n < 30000; ++n) {
        QStringList values;
        const int count = int(random.bounded(7));
        for (int i = 0; i < count; ++i)
            values << value(i == 3 ? 14 : 10);
        lines.push_back(values.join(QLatin1Char('|')));
    }
    lines[12345] = u("1|2|3|") + QString(5 << 20, QLatin1Char('x'));
    lines[0] = u("a|b|c|d"); // the first record decides: separated
    for (size_t n = 0; n < lines.size(); ++n)
        type->AddGarbageData(int(n + 1), lines[n].toUtf8());
    ASSERT_EQ(type->Count(), int(lines.size()));

    size_t n = 0;
    for (type->First(); !type->Eof(); type->Next(), ++n) {
        const Expected e = expect(lines[n], int(n + 1), *type, true);
        for (int i = 0; i < type->FieldCount(); ++i) {
            ASSERT_EQ(type->FieldByIndex(i)->AsString(), e.Padded(*type, i))
                << "record " << n << " field " << i;
        }
        if (n % 997 == 0 || n == 12345) {
            ASSERT_EQ(type->CurrentRecordBytes(), e.Bytes(*type)) << "record " << n;
        }
    }
    EXPECT_EQ(n, lines.size());

    type->Clear();
    EXPECT_EQ(type->Count(), 0);
    type->AddGarbageData(1, QByteArray("x|y|z|w"));
    type->First();
    EXPECT_EQ(type->FieldByName(u("A_02"))->AsString(), u("w         "));
}

TEST_F(StructFileCompactTest, RecordBytesOutliveTheRecords)
{
    const auto type = makeCard();
    type->AddGarbageData(1, QByteArray("1|2|3|4"));
    const QByteArray separated = type->CurrentRecordBytes();
    ResetSeparatedRecordDecision();
    const auto fixed = makeCard();
    fixed->AddGarbageData(1, QByteArray("AAAAAAAABBB"));
    EXPECT_EQ(SeparatedRecordDecision(), TSeparatedDecision::FixedWidth);
    const QByteArray plain = fixed->CurrentRecordBytes();
    type->Clear();
    fixed->Clear();
    EXPECT_EQ(separated, QByteArray("1       2  3             4         1      "));
    EXPECT_EQ(plain, QByteArray("AAAAAAAABBB"));
}

TEST_F(StructFileCompactTest, AnUndecodableLineIsRefusedWhole)
{
    const auto type = makeCard();
    type->AddGarbageData(1, QByteArray("1|2|3|4"));
    // Bytes that are not UTF-8, even in a value no field takes, refuse the line.
    EXPECT_THROW(type->AddGarbageData(2, QByteArray("1|2|3|4|\xff")), EEncodingError);
    EXPECT_EQ(type->Count(), 1);
    type->Last();
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), 1);
}

TEST_F(StructFileCompactTest, OneRecordHeldWithoutMaintainData)
{
    const auto type = makeCard();
    type->SetMaintainData(false);
    for (int n = 1; n <= 500; ++n)
        type->AddGarbageData(n, QByteArray::number(n) + "|0|" + QByteArray(n, 'v') + "|x");
    EXPECT_EQ(type->Count(), 1);
    type->First();
    EXPECT_EQ(type->FieldByName(u("R_01"))->AsString(), u("500     "));
    EXPECT_EQ(type->FieldByName(u("A_01"))->AsString().size(), 500);
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), 500);
}

// A value of a separated record is read from the stored bytes (and its fields cut from them
// only when one is first read); a value given as text is read from the text. Each reading of a
// loaded value must be that of the same value given as its padded text: digits, signs, blanks,
// hexadecimal and overflowing numbers, full-width digits, Chinese, characters outside the BMP
// and a leading U+FEFF, in a number and in a text field.
TEST_F(StructFileCompactTest, StoredBytesReadAsTheirPaddedText)
{
    const QStringList values = {u(""),
                                u("0"),
                                u("12"),
                                u("00000000012345"),
                                u("-5"),
                                u("-0"),
                                u(" 7"),
                                u("7 "),
                                u("\t5\t"),
                                u("12.50"),
                                u("1,000"),
                                u("abc"),
                                u("$1F"),
                                u("0x1F"),
                                u("x1f"),
                                u("-"),
                                u("+3"),
                                u("123456789012345678"),
                                u("1234567890123456789"),
                                u("9223372036854775807"),
                                u("92233720368547758070"),
                                u("-9223372036854775808"),
                                u("１２"),
                                u("12中"),
                                u("王小明"),
                                lineText("\xEF\xBB\xBF"
                                         "123"),
                                u("😀😀"),
                                u("100J")};
    const auto type = makeCard();
    for (const QString &value : values) {
        type->AddGarbageData(7, (u("1|2|") + value + QLatin1Char('|') + value).toUtf8());
        // A_01 (definition 2) is a NUMBER of 14, A_02 (definition 3) a STRING of 10.
        for (size_t definition : {size_t(2), size_t(3)}) {
            const TXField *stored = type->FieldByIndex(int(definition));
            TXField text(type->FieldDefine()[definition], nullptr);
            text.SetAsString(padded(value, stored->DataLen()));
            const std::string where = stored->FieldName().toStdString() + " " + value.toStdString();
            EXPECT_EQ(stored->AsString(), text.AsString()) << where;
            EXPECT_EQ(stored->AsNumber(), text.AsNumber()) << where;
            EXPECT_EQ(stored->Text(), text.Text()) << where;
            EXPECT_EQ(stored->BeautifyStr(), text.BeautifyStr()) << where;
            EXPECT_EQ(stored->AsBytes(), text.AsBytes()) << where;
            EXPECT_EQ(stored->AsFloat(), text.AsFloat()) << where;
            EXPECT_EQ(stored->Utf8(), value.toUtf8()) << where;
            // As arguments of a pattern, read from the bytes where they are ASCII.
            TFormattedText args(false);
            args.Add(TTextPattern(u("%s|%s")), {stored->TextArg(), stored->AsStringArg()});
            EXPECT_EQ(args.Text(), text.Text() + u("|") + text.AsString()) << where;
        }
    }
}

// A record offered by a record file that knows its data to be UTF-8 is stored without being
// validated again; offered by any other, it is validated.
TEST_F(StructFileCompactTest, RecordsOfAKnownUtf8FileAreNotValidatedAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("data"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a|b|c|d\r\n1|2|3|\xC3\r\n");
    file.close();
    for (bool known : {false, true}) {
        TStructFile records;
        const auto type = makeCard();
        type->SetStructFile(&records);
        type->OnRecordFetchBytes = [](TStructRecord *, int, const QByteArray &, bool &accept) {
            accept = true;
        };
        records.SetDataFileName(path);
        records.SetDataIsUtf8(known);
        if (known) {
            records.Execute();
            EXPECT_EQ(type->Count(), 2);
        } else {
            EXPECT_THROW(records.Execute(), Exception);
            EXPECT_EQ(type->Count(), 1);
        }
        // Setting the data file forgets it.
        records.SetDataFileName(path);
        EXPECT_FALSE(records.DataIsUtf8());
        // Stored by anything but the file, the same record is validated.
        EXPECT_THROW(type->AddGarbageData(3, QByteArray("1|2|3|\xC3")), EEncodingError);
    }
}

// In the ANSI mode the cursor cuts the padded record by bytes, as it always did.
TEST_F(StructFileCompactTest, AnsiModeCutsThePaddedRecord)
{
    const auto type = makeCard();
    type->AddGarbageData(9, QByteArray("12345678|001|42|name"));
    StructEncodingMode = 2;
    type->First();
    EXPECT_EQ(type->FieldByName(u("R_02"))->AsString(), u("001"));
    EXPECT_EQ(type->FieldByName(u("A_01"))->AsNumber(), 42);
    EXPECT_EQ(type->FieldByName(u("A_02"))->BeautifyStr(), u("name"));
    EXPECT_EQ(type->FieldByName(u("FromLineNo"))->AsNumber(), 9);
}

} // namespace
