/*
 * Exercises the format check of bar-separated media files by writing bytes to a temporary file,
 * running CheckMediaFileFormat on it with a set of JSON definitions and comparing the result
 * number and the report text with literal expectations. Small builders make valid lines, which
 * tests damage by replacing bytes or values. Most cases are rows of parameterised tests; others
 * loop over byte offsets or random lines and build the expected report beside the file, so a
 * running line number must move with each line appended. The remaining tests cover single-value
 * constraints, the shipped definitions and a generated file, which must itself pass the check.
 */
#include "MediaFormat.h"

#include "Exceptions.h"
#include "GenK01.h"
#include "IdCheck.h"
#include "LongText.h"
#include "TempTree.h"
#include "TestHelpers.h"
#include "TextCompat.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {
// Opens the part of a report that holds structure, value-count and length findings. Constraint
// findings have their own heading in Framed, and a report with both kinds has this part first.
const QString kHeading = u"錯誤代號0018 資料型態檢查不符:"_s;
// Must stay above kValidHead: namespace-scope objects of one source file are initialised in order
// of definition, and kValidHead calls the card builders, which read this value.
const QByteArray kBan = "12345675";

// Gives 13 values, the number the sub-table A000000 defines. The name is field 3, with a limit of
// 30 characters, so tests pass other names to probe quoting and length without touching the count.
QByteArray Card00(const QByteArray &name = "永豐精密科技股份有限公司")
{
    return kBan + "|A000000|" + name +
           "|A|03|1|1|財務部|王志明|林雅婷|02-23456789|臺北市中正區忠孝西路一段100號|02-23456790";
}
// Gives 18 values: number, serial, twelve amounts, "N", two empty values and the year. The empty
// ones count as values, so the bars around them must stay.
QByteArray Card01()
{
    return kBan + "|0000000|1000|900|100|0|0|0|0|0|0|0|0|0|N|||114";
}
// Gives the 6 values that the sub-table 0000001 defines.
QByteArray Card02()
{
    return kBan + "|0000001|廠房擴建計畫|1130315|經授字第11300012345號|1141231";
}
// Gives 25 values, matching the serialNo sub-table. Fields 21 and 22 are empty, which makes the
// only "|||" in the line; tests rely on that, replacing it with "||" for a line of 24 values or
// with "|" for one of 23.
QByteArray Investor(const QByteArray &serial, const QByteArray &name = "陳志明")
{
    return kBan + "|" + serial + "|" + name +
           "|A123456789|0|065|0|0|1000|1000|100|0|0|0|0|0|0|0|0|0|||100|0|100";
}
// Ends every line with CR LF, the last one too. An empty element therefore becomes an empty line
// that counts in the line numbers; tests that need a last line without a break append its bytes
// after the call.
QByteArray Crlf(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + "\r\n";
    return out;
}
// Repeats the whole byte sequence, so a character of several bytes is never cut: 31 times a
// three-byte character is 93 bytes but 31 characters.
QByteArray Repeat(const char *utf8, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += utf8;
    return out;
}
// Builds the block of constraint findings: its own heading, the finding lines and a closing rule
// of 70 underscores. It follows the kHeading block when a report has length findings as well.
QString Framed(const QStringList &lines)
{
    return CrLfLines(QStringList{u"【00】   格式檢查錯誤"_s} + lines + QStringList{QString(70, u'_')});
}

// Parses the shipped definitions on the first call and hands out the same object afterwards, so
// the many checks run in loops don't parse them again.
const Json &ShippedDefs()
{
    static const Json defs = LoadJsonDefs();
    return defs;
}

// Parses the named file again on each call. Definitions that do not parse to an object come back
// null, so callers assert is_object() before they trust any outcome.
Json Fixture(const char *name)
{
    return ParseJsonDefs(readWholeFile(fixturePath(u"mediaformat/"_s + QLatin1String(name))));
}

// Runs the check on the bytes and records what reached the callback.
struct TRun
{
    // Starts at a number that no test expects, so a result that was never stored can't pass for a
    // real one.
    int Result = -1;
    int Calls = 0;
    QString Text;
    TFormatReport Report; // as handed over
    // True from the start, so a run without a callback also meets the expectation; only a callback
    // with a sender clears it.
    bool SenderWasNull = true;
};

// Writes the bytes as they are, runs the check and returns what it saw. An exception from the
// check passes through to the caller, and the record is then lost; tests that must count callbacks
// before an exception call CheckMediaFileFormat themselves. The temporary directory goes away on
// either path.
TRun RunCheck(const QByteArray &bytes, const Json &defs, const QString &code = u"K01"_s,
              bool fieldChecks = true)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"12345675.K01"_s);
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT macros return without a value and don't compile in a
    // function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes. Without it the check, which opens the path on its own,
    // could see a shorter file.
    file.close();
    TRun run;
    run.Result = CheckMediaFileFormat(path, defs, fieldChecks, code,
                                      [&run](QObject *sender, const TFormatReport &msg) {
                                          ++run.Calls;
                                          run.Text = msg.Text();
                                          // Keeps the report itself besides its text, so that a
                                          // test can read it line by line after the check has
                                          // returned.
                                          run.Report = msg;
                                          run.SenderWasNull = sender == nullptr;
                                      });
    return run;
}

// Rows are initialised by position, so the order of members matters, and a row that sets a late
// member has to spell out the ones before it: turning off FieldChecks means writing nullptr and
// the code first.
struct TCase
{
    const char *Name;
    QByteArray File;
    QString ExpectedReport; // empty: the callback is not called
    // 0 means no finding, 3 a structure finding, 1 a value count, 2 a length and 5 a constraint.
    // In the mixed reports of these rows 3 wins over 1, 1 over 2 and 2 over 5, whatever the order
    // of the lines.
    int ExpectedResult;
    const char *Fixture = nullptr; // nullptr: the shipped definitions
    // Names the table for the whole file. When it is empty, each line names its table in value 2
    // and its serial in value 3.
    QString Code = u"K01"_s;
    bool FieldChecks = true;
};

const QByteArray kValidHead = Crlf({Card00(), Card01(), Card02()});

std::vector<TCase> Cases()
{
    // One character over the limit of 30 for field 3. At 93 bytes it also shows that the reported
    // length is in characters, since the finding says 31.
    const QByteArray name31 = Repeat("名", 31);
    return {
        {"ValidFile", kValidHead + Crlf({Investor("0000002"), Investor("0000003")}), {}, 0},
        {"TrailingBarGivesFourteenValues", Crlf({Card00() + "|"}),
         CrLfLines({kHeading, u"第1行, 表號: K01, 流水號: A000000: 欄位個數為:14, 與定義的13個欄位相異"_s}),
         1},
        {"EmptyMiddleLine", Crlf({Card00(), Card01(), {}, Card02()}),
         CrLfLines({kHeading, u"第3行, 表號, 流水號無此表定義"_s}), 3},
        {"FewerThanThreeValues", Crlf({kBan + "|A000000"}),
         CrLfLines({kHeading, u"第1行, 表號, 流水號無此表定義"_s}), 3},
        {"SixCharacterSerialFallsToSerialNo", Crlf({Card00().replace("A000000", "A00000")}),
         CrLfLines({kHeading, u"第1行, 表號: K01, 流水號: A00000 流水號位數不足"_s,
                    u"第1行, 表號: K01, 流水號: A00000: 欄位個數為:13, 與定義的25個欄位相異"_s}),
         3},
        {"EmptyTableValuesInsertedAsFound", Crlf({"||x"}),
         CrLfLines({kHeading, u"第1行, 表號: K01, 流水號:  流水號位數不足"_s,
                    u"第1行, 表號: K01, 流水號: : 欄位個數為:3, 與定義的25個欄位相異"_s}),
         3},
        {"NameOf31Characters", kValidHead + Crlf({Investor("0000002", name31)}),
         CrLfLines({kHeading, u"第4行, 表號: K01, 流水號: 0000002的第3欄位長度為:31, 比定義的長度30長"_s}),
         2},
        {"FullWidthCountsOne", kValidHead + Crlf({Investor("0000002", Repeat("Ａ", 30))}), {}, 0},
        {"NonBmpCountsTwo", kValidHead + Crlf({Investor("0000002", Repeat("\xF0\xA0\x80\x80", 15))}), {}, 0},
        {"NonBmpOverTheLength",
         kValidHead + Crlf({Investor("0000002", Repeat("\xF0\xA0\x80\x80", 15) + "x")}),
         CrLfLines({kHeading, u"第4行, 表號: K01, 流水號: 0000002的第3欄位長度為:31, 比定義的長度30長"_s}),
         2},
        {"NoFieldChecksIgnoresLengths",
         kValidHead + Crlf({Investor("0000002", name31)}),
         {},
         0,
         nullptr,
         u"K01"_s,
         false},
        {"CountAndLengthFindings",
         kValidHead + Crlf({Investor("0000002", name31), Investor("0000003").replace("|||", "||")}),
         CrLfLines({kHeading, u"第4行, 表號: K01, 流水號: 0000002的第3欄位長度為:31, 比定義的長度30長"_s,
                    u"第5行, 表號: K01, 流水號: 0000003: 欄位個數為:24, 與定義的25個欄位相異"_s}),
         1},
        // After a line with the wrong count, a serial of seven Chinese characters has seven
        // characters, and a name past its length is found on a line of the right count.
        {"ChineseSerialAfterACountFinding",
         kValidHead + Crlf({Investor("0000002").replace("|||", "||"), Investor("流水號流水號流"),
                            Investor("0000003").replace("|||", "||"), Investor("0000004", name31)}),
         CrLfLines({kHeading, u"第4行, 表號: K01, 流水號: 0000002: 欄位個數為:24, 與定義的25個欄位相異"_s,
                    u"第6行, 表號: K01, 流水號: 0000003: 欄位個數為:24, 與定義的25個欄位相異"_s,
                    u"第7行, 表號: K01, 流水號: 0000004的第3欄位長度為:31, 比定義的長度30長"_s}),
         1},
        // Value-count findings in runs, broken by other counts, serials, a quoted serial and a
        // length finding on a line after them.
        {"RunsOfCountFindings",
         kValidHead +
             Crlf({Investor("0000002").replace("|||", "||"), Investor("0000002").replace("|||", "||"),
                   Investor("0000002", name31), Investor("0000002").replace("|||", "||"),
                   Investor("0000003").replace("|||", "||"), Investor("0000003").replace("|||", "|"),
                   Investor("0000003").replace("|||", "||"), Investor("\"0000003\"").replace("|||", "||"),
                   Investor("0000003").replace("|||", "||")}),
         CrLfLines({kHeading, u"第4行, 表號: K01, 流水號: 0000002: 欄位個數為:24, 與定義的25個欄位相異"_s,
                    u"第5行, 表號: K01, 流水號: 0000002: 欄位個數為:24, 與定義的25個欄位相異"_s,
                    u"第6行, 表號: K01, 流水號: 0000002的第3欄位長度為:31, 比定義的長度30長"_s,
                    u"第7行, 表號: K01, 流水號: 0000002: 欄位個數為:24, 與定義的25個欄位相異"_s,
                    u"第8行, 表號: K01, 流水號: 0000003: 欄位個數為:24, 與定義的25個欄位相異"_s,
                    u"第9行, 表號: K01, 流水號: 0000003: 欄位個數為:23, 與定義的25個欄位相異"_s,
                    u"第10行, 表號: K01, 流水號: 0000003: 欄位個數為:24, 與定義的25個欄位相異"_s,
                    u"第11行, 表號: K01, 流水號: 0000003: 欄位個數為:24, 與定義的25個欄位相異"_s,
                    u"第12行, 表號: K01, 流水號: 0000003: 欄位個數為:24, 與定義的25個欄位相異"_s}),
         1},
        {"QuotedValueReadWithoutQuotes", Crlf({Card00("\"" + Repeat("名", 30) + "\""), Card01()}), {}, 0},
        {"LoneCrAndLfSplitLines", Card00() + "\r" + Card01() + "\n" + Card02() + "\r" + Investor("000002"),
         CrLfLines({kHeading, u"第4行, 表號: K01, 流水號: 000002 流水號位數不足"_s}), 3},
        {"LastLineWithoutBreak", kValidHead + Investor("0000002", name31),
         CrLfLines({kHeading, u"第4行, 表號: K01, 流水號: 0000002的第3欄位長度為:31, 比定義的長度30長"_s}),
         2},
        {"ByteOrderMarkSkipped", "\xEF\xBB\xBF" + kValidHead, {}, 0},
        {"PickByValue3X00", Crlf({kBan + "|0000001|1|a", kBan + "|0000001|2|a", kBan + "|0000001|9|a"}),
         CrLfLines({kHeading, u"第2行, 表號: X02, 流水號: 0000001: 欄位個數為:4, 與定義的5個欄位相異"_s,
                    u"第3行, 表號: X00, 流水號: 0000001: 欄位個數為:4, 與定義的3個欄位相異"_s}),
         1, "xc_modes.json", u"X00"_s},
        {"PickByValue3C00", Crlf({kBan + "|0000001|1|a", kBan + "|0000001|2|a", kBan + "|0000001|9|a"}),
         CrLfLines({kHeading, u"第2行, 表號: C02, 流水號: 0000001: 欄位個數為:4, 與定義的5個欄位相異"_s,
                    u"第3行, 表號: C00, 流水號: 0000001: 欄位個數為:4, 與定義的3個欄位相異"_s}),
         1, "xc_modes.json", u"C00"_s},
        {"EmptyCodeReadsTableFromValue2",
         Crlf({kBan + "|A01|0001|x", kBan + "|B01|xyz", kBan + "|Z99|0001|x", kBan + "|A01|0002|x"}),
         CrLfLines({kHeading, u"第3行, 表號: Z99, 流水號: 0001 無此表定義"_s,
                    u"第4行, 表號: A01, 流水號: 0002 無此表定義"_s}),
         3, "empty_code.json", QString()},
        // Count findings one after another as the table and the serial's shape change: every
        // line says its own table, serial and counts.
        {"CountFindingsAcrossTablesAndSerialShapes",
         Crlf({kBan + "|B01|7|x|y", kBan + "|B01|123456|x", kBan + "|A01|0001|x|y|z", kBan + "|B01|9a|x|y",
               kBan + "|B01|8a|x|y|z", kBan + "|B01|5|x|y", kBan + "|B01|66|x|y", kBan + "|B01|007|x|y"}),
         CrLfLines({kHeading, u"第1行, 表號: B01, 流水號: 7: 欄位個數為:5, 與定義的3個欄位相異"_s,
                    u"第2行, 表號: B01, 流水號: 123456: 欄位個數為:4, 與定義的3個欄位相異"_s,
                    u"第3行, 表號: A01, 流水號: 0001: 欄位個數為:6, 與定義的4個欄位相異"_s,
                    u"第4行, 表號: B01, 流水號: 9a: 欄位個數為:5, 與定義的3個欄位相異"_s,
                    u"第5行, 表號: B01, 流水號: 8a: 欄位個數為:6, 與定義的3個欄位相異"_s,
                    u"第6行, 表號: B01, 流水號: 5: 欄位個數為:5, 與定義的3個欄位相異"_s,
                    u"第7行, 表號: B01, 流水號: 66: 欄位個數為:5, 與定義的3個欄位相異"_s,
                    u"第8行, 表號: B01, 流水號: 007: 欄位個數為:5, 與定義的3個欄位相異"_s}),
         1, "empty_code.json", QString()},
        {"WithoutSerialNoEverySerialNeedsItsSubTable", Crlf({kBan + "|A000000|x", kBan + "|0000009|x"}),
         CrLfLines({kHeading, u"第2行, 表號: T01, 流水號: 0000009 無此表定義"_s}), 3, "fixed_subtables.json",
         u"T01"_s},
        {"UnknownTable", Crlf({kBan + "|A000000|x"}),
         CrLfLines({kHeading, u"第1行, 表號: Q01, 流水號: A000000 無此表定義"_s}), 3, nullptr, u"Q01"_s},
        {"FloatConstraintOnly",
         Crlf({kBan + "|0000002|-123.45", kBan + "|0000003|1234.5", kBan + "|0000004|12.345",
               kBan + "|0000005|", kBan + "|0000006|.", kBan + "|0000007|1.2.3"}),
         Framed(
             {u"         媒體檔第2行的第3欄位定義應為數字，其整數長度應小於或等於3，而小數的長度應小於或等於2，【1234.5】並未在定義範圍之內"_s,
              u"         媒體檔第3行的第3欄位定義應為數字，其整數長度應小於或等於3，而小數的長度應小於或等於2，【12.345】並未在定義範圍之內"_s,
              u"         媒體檔第6行的第3欄位定義應為數字，其整數長度應小於或等於3，而小數的長度應小於或等於2，【1.2.3】並未在定義範圍之內"_s}),
         5, "constraints.json", u"F01"_s},
        {"EveryKeywordMessage", Crlf({kBan + "|0000001|Ａ|a|x1|200|1234|1.234|z|q|x|7"}),
         Framed(
             {u"         媒體檔第1行的第3欄位定義應不得有全形字，【Ａ】當中包含全形字元"_s,
              u"         媒體檔第1行的第4欄位定義應全為中文或全形字，【a】當中包含半形字元"_s,
              u"         媒體檔第1行的第5欄位定義應為數字，【x1】當中包含非數字之字元"_s,
              u"         媒體檔第1行的第6欄位定義應為數字，並介於1到100之間，【200】並未在定義範圍之內"_s,
              u"         媒體檔第1行的第7欄位定義應為數字，其整數長度應小於或等於3，【1234】並未在定義範圍之內"_s,
              u"         媒體檔第1行的第8欄位定義應為數字，其小數長度應小於或等於2，【1.234】並未在定義範圍之內"_s,
              u"         媒體檔第1行的第11欄位定義應為數字，【x】當中包含非數字之字元"_s,
              u"         媒體檔第1行的第12欄位定義應為數字，並介於1到5之間，【7】並未在定義範圍之內"_s}),
         5, "constraints.json", u"F01"_s},
        {"ConstraintWithLengthFinding", Crlf({kBan + "|0000002|12345678901.5"}),
         CrLfLines({kHeading, u"第1行, 表號: F01, 流水號: 0000002的第3欄位長度為:13, 比定義的長度10長"_s}) +
             Framed(
                 {u"         媒體檔第1行的第3欄位定義應為數字，其整數長度應小於或等於3，而小數的長度應小於或等於2，【12345678901.5】並未在定義範圍之內"_s}),
         2, "constraints.json", u"F01"_s},
        // Regression: a value's leading U+FEFF vanished in decoding, from the findings and
        // from the constraint checks (a NUMBER value of U+FEFF and "123" passed).
        {"FeffStartingAValueIsKept",
         Crlf({kBan + "|0000001|a|中|\xEF\xBB\xBF"
                      "123|50|123|1.23|-1|z|15|3"}),
         Framed({u"         媒體檔第1行的第5欄位定義應為數字，【\uFEFF123】當中包含非數字之字元"_s}), 5,
         "constraints.json", u"F01"_s},
        {"FeffStartingASerialIsKept",
         Crlf({Card00().replace("|A000000|", "|\xEF\xBB\xBF"
                                             "A00000|")}),
         CrLfLines(
             {kHeading, u"第1行, 表號: K01, 流水號: \uFEFFA00000: 欄位個數為:13, 與定義的25個欄位相異"_s}),
         1},
        // Lines over 1 MiB used to be refused by an exception: they give their findings.
        {"LineOfMoreThanAMebibyteOfValues", Crlf({kBan + "|0000002" + QByteArray(1 << 20, '|')}),
         CrLfLines(
             {kHeading, u"第1行, 表號: K01, 流水號: 0000002: 欄位個數為:1048578, 與定義的25個欄位相異"_s}),
         1},
        {"ValueOfMoreThanAMebibyte", Crlf({Investor("0000002", QByteArray((1 << 20) + 1, 'x'))}),
         CrLfLines(
             {kHeading, u"第1行, 表號: K01, 流水號: 0000002的第3欄位長度為:1048577, 比定義的長度30長"_s}),
         2},
        {"ConstraintDroppedWithCountFinding", Crlf({kBan + "|0000002|1234.5", kBan + "|0000003|1|2"}),
         CrLfLines({kHeading, u"第2行, 表號: F01, 流水號: 0000003: 欄位個數為:4, 與定義的3個欄位相異"_s}), 1,
         "constraints.json", u"F01"_s},
    };
}

class MediaFormatCase : public ::testing::TestWithParam<TCase>
{
};

// Runs one row and compares result, number of callbacks and text. All findings of a file arrive in
// a single report, so the callback runs once or, without findings, not at all.
TEST_P(MediaFormatCase, ReportAndResult)
{
    const TCase &c = GetParam();
    const Json defs = c.Fixture ? Fixture(c.Fixture) : ShippedDefs();
    // Stops here if a fixture did not parse. Null definitions would make the check report that
    // they can't be loaded, which would hide the real cause behind a text mismatch.
    ASSERT_TRUE(defs.is_object());
    const TRun run = RunCheck(c.File, defs, c.Code, c.FieldChecks);
    EXPECT_EQ(run.Result, c.ExpectedResult);
    EXPECT_EQ(run.Calls, c.ExpectedReport.isEmpty() ? 0 : 1);
    EXPECT_EQ(run.Text, c.ExpectedReport);
    EXPECT_TRUE(run.SenderWasNull);
}

INSTANTIATE_TEST_SUITE_P(Files, MediaFormatCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TCase> &info) {
                             // GoogleTest needs names that are unique and made of letters and
                             // digits, so a new row's Name must have no spaces or punctuation and
                             // must not repeat another.
                             return std::string(info.param.Name);
                         });

TEST(MediaFormat, QuotedValueIsReadUnquoted)
{
    // 27 characters, a "|" and a doubled quote inside the quotes: one value of 29 characters.
    TRun run = RunCheck(Crlf({Card00("\"" + Repeat("名", 27) + "|\"\"\"")}), ShippedDefs());
    // Splitting at the bar inside the quotes would give 14 values against 13 fields and so result
    // 1. A result of 0 needs the quotes honoured before values are counted.
    EXPECT_EQ(run.Result, 0) << qPrintable(run.Text);
    // 30 characters and a doubled quote: 31 once the quotes are undone (the raw text has 34).
    run = RunCheck(Crlf({Card00("\"" + Repeat("名", 30) + "\"\"\"")}), ShippedDefs());
    EXPECT_EQ(run.Result, 2);
    EXPECT_EQ(
        run.Text,
        CrLfLines({kHeading, u"第1行, 表號: K01, 流水號: A000000的第3欄位長度為:31, 比定義的長度30長"_s}));
}

// A path that can't be found gives 0 without a callback, exactly like a file without findings.
// Result 0 therefore does not show that a file was read.
TEST(MediaFormat, MissingFileIsNotChecked)
{
    int calls = 0;
    EXPECT_EQ(CheckMediaFileFormat(u"/nonexistent/12345675.K01"_s, ShippedDefs(), true, u"K01"_s,
                                   [&](QObject *, const TFormatReport &) { ++calls; }),
              0);
    EXPECT_EQ(calls, 0);
}

// Regression: without a definitions object (a resource that did not parse) every file passed.
TEST(MediaFormat, NoDefinitionsIsAStructureFinding)
{
    // A default-constructed Json is null, the same state ParseJsonDefs returns for text it can't
    // use. The check must then give a structure finding once for the file, with no line number.
    const TRun run = RunCheck(kValidHead, Json());
    EXPECT_EQ(run.Result, 3);
    EXPECT_EQ(run.Calls, 1);
    EXPECT_EQ(run.Text, CrLfLines({kHeading, u"媒體檔格式定義無法載入，無法檢查媒體檔格式"_s}));
    // Valid JSON that is not an object is turned down just like text that breaks off, and neither
    // raises an exception. This is why callers can test for an object alone.
    EXPECT_TRUE(ParseJsonDefs("[1, 2]").is_null());
    EXPECT_TRUE(ParseJsonDefs("{\"tableDefinitions\": ").is_null());
}

TEST(MediaFormat, InvalidUtf8RaisesBeforeAnyReport)
{
    // Takes the message from the strict decoder itself, so the check must fail with the same words
    // without this test fixing them.
    QString decoderMessage;
    try {
        plat::decodeUtf8Strict(QByteArray("\xFF"));
    } catch (const EEncodingError &e) {
        decoderMessage = e.message();
    }
    // An empty message means the decoder did not raise, and the comparisons below would have
    // nothing to compare with.
    ASSERT_FALSE(decoderMessage.isEmpty());
    // A byte that never occurs in UTF-8, an overlong form, an encoded surrogate and a three-byte
    // character broken off by the line break.
    for (const QByteArray &bad :
         {QByteArray("\xFF"), QByteArray("\xC0\xAF"), QByteArray("\xED\xA0\x80"), QByteArray("\xE4\xB8")}) {
        // Line 1 has a finding; the bad bytes come later, yet nothing is reported.
        const QByteArray file = Crlf({Card00() + "|", Card01() + bad});
        // Counted outside the try block, so the number survives the exception. RunCheck can't
        // serve here, since its record is lost when the check raises.
        int calls = 0;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"a.K01"_s);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        try {
            CheckMediaFileFormat(path, ShippedDefs(), true, u"K01"_s,
                                 [&](QObject *, const TFormatReport &) { ++calls; });
            // Reached only if the check returned normally. Without this line such a return would
            // go unnoticed, as the expectations on the message stand in the handler.
            ADD_FAILURE() << "no exception for " << bad.toHex().constData();
        } catch (const EEncodingError &e) {
            EXPECT_EQ(e.message(), decoderMessage);
        }
        EXPECT_EQ(calls, 0);
    }
}

// Values of three-byte characters are validated five characters at a time: the sequences
// at the edges of UTF-8 (E0 and ED leads, a bad continuation byte) must get the verdict of
// the strict decoder in a name of any length.
TEST(MediaFormat, ChineseValuesGetTheDecodersVerdict)
{
    // Local to this test and unrelated to the TCase of the parameterised rows, which it hides in
    // this scope.
    struct TCase
    {
        QByteArray Char;
        bool Valid;
    };
    // Valid are an ordinary character, U+0800 as the lowest three-byte one, U+D7FF just below the
    // surrogates, and U+FFFD, which is a legal character and must not be taken for a decoding
    // failure. Invalid are the overlong E0 9F BF, the surrogate ED A0 80, and continuation bytes
    // just outside the range 80 to BF, in the third place and on both sides in the second.
    const TCase cases[] = {
        {"\xE4\xB8\xAD", true},  {"\xE0\xA0\x80", true},  {"\xED\x9F\xBF", true},
        {"\xEF\xBF\xBD", true},  {"\xE0\x9F\xBF", false}, {"\xED\xA0\x80", false},
        {"\xE4\xB8\xC0", false}, {"\xE4\x7F\xAD", false}, {"\xE4\xC0\xAD", false},
    };
    for (const TCase &c : cases) {
        for (int before = 0; before < 7; ++before) {
            // Always eight characters, well inside the limit of 30, so a valid name must give
            // result 0. The tested character moves from index 0 to 6 and thus takes every place in
            // a group of five.
            const QByteArray name = Repeat("中", before) + c.Char + Repeat("文", 7 - before);
            const QByteArray file = kValidHead + Crlf({Investor("0000002", name)});
            if (c.Valid) {
                EXPECT_EQ(RunCheck(file, ShippedDefs()).Result, 0)
                    << c.Char.toHex().toStdString() << " " << before;
                continue;
            }
            // RunCheck lets the exception through, so the type can be expected here directly.
            EXPECT_THROW(RunCheck(file, ShippedDefs()), EEncodingError)
                << c.Char.toHex().toStdString() << " " << before;
        }
    }
}

TEST(MediaFormat, CharactersAcrossTheDecoderPieces)
{
    // The text is validated in pieces of 65,536 bytes; a character cut by that boundary must
    // still read as one, at every offset.
    for (const char *ch : {"陳", "\xF0\xA0\x80\x80"}) {
        const int size = int(qstrlen(ch));
        // The offset is the number of the character's bytes that stand before the boundary. It
        // runs from 1 to size - 1, the values at which the character is really cut.
        for (int offset = 1; offset < size; ++offset) {
            const QByteArray head = kBan + "|0000002|";
            // Places the character's first byte offset bytes before byte 65,536. With the 17 bytes
            // of head and offset 1 the filler is 65,518 bytes, so the character starts at index
            // 65,535 and the rest of it falls in the next piece.
            const int filler = 65536 - offset - int(head.size());
            const QByteArray line = head + QByteArray(filler, 'x') + ch +
                                    "|A123456789|0|065|0|0|1000|1000|100|0|0|0|0|0|0|0|0|0|||100|0|100";
            const TRun run = RunCheck(Crlf({line}), ShippedDefs());
            EXPECT_EQ(run.Result, 2);
            // The four-byte character counts as two units. With offset 1 the reported length is
            // 65,519 for the three-byte character and 65,520 for the other.
            const qsizetype units = filler + (size == 4 ? 2 : 1);
            EXPECT_EQ(
                run.Text,
                CrLfLines(
                    {kHeading,
                     u"第1行, 表號: K01, 流水號: 0000002的第3欄位長度為:%1, 比定義的長度30長"_s.arg(units)}));
        }
    }
}

// Short investor lines after a clean one are split at once and compared with the field
// lengths together: a value one byte over its length is found in every field but the serial,
// at every offset of the line in the words it is read in.
TEST(MediaFormat, EveryFieldOverItsLengthOnAShortLine)
{
    // Field lengths of the serialNo sub-table, with field f at index f - 1. The same numbers stand
    // in the random-lines test and in the test of the shipped resource, so a change of the
    // definitions touches all three.
    const std::vector<int> lengths{8,  7,  30, 10, 1,  3,  14, 14, 14, 14, 14, 14, 14,
                                   14, 14, 14, 14, 14, 14, 14, 2,  30, 14, 14, 14};
    QByteArray file = kValidHead + Crlf({Investor("0000002")});
    QStringList expected{kHeading};
    // Three header lines and one investor line without findings are already in the file. From here
    // on the number goes up with each line appended, before the expectation that uses it is built.
    int lineNo = 4;
    for (int shift = 0; shift < 3; ++shift) {
        for (int f = 1; f <= 25; ++f) {
            // Field 2 is the serial. It picks the sub-table and is printed in every finding, so
            // changing it would test something other than a field length.
            if (f == 2)
                continue;
            QList<QByteArray> values = Investor("0000003").split('|');
            values[0] = QByteArray(shift, '0') + kBan.right(8 - shift); // lines of other sizes
            // One nine more than the field allows: field 5 has length 1 and gets "99", reported as
            // 2 over 1; field 3 gets 31 nines. The values are ASCII, so bytes and characters
            // agree.
            values[f - 1] = QByteArray(lengths[size_t(f - 1)] + 1, '9');
            file += values.join('|') + "\r\n";
            ++lineNo;
            expected << u"第%1行, 表號: K01, 流水號: 0000003的第%2欄位長度為:%3, 比定義的長度%4長"_s
                            .arg(lineNo)
                            .arg(f)
                            .arg(lengths[size_t(f - 1)] + 1)
                            .arg(lengths[size_t(f - 1)]);
            // A line without findings goes between any two long ones, so that each tested line
            // again comes after a clean line. It has to be counted although it adds nothing to the
            // report.
            file += Investor("0000004") + "\r\n";
            ++lineNo;
        }
    }
    const TRun run = RunCheck(file, ShippedDefs());
    EXPECT_EQ(run.Result, 2);
    EXPECT_EQ(run.Text, CrLfLines(expected));
}

// The format check looks at the bytes of a file 64 at a time and, once a line of a
// sub-table had all its fields checked, compares the values of the lines after it with the
// field lengths as it splits them. Every line of a file of random investor lines must get
// exactly the findings that a plain split of its text and a count of its characters give:
// values of ASCII, Chinese, characters outside the BMP and a leading U+FEFF, too long and
// not, lines with a value too few or too many (alone and in runs, after which lines are split
// without lengths), header lines between them, lines across the 64-byte words and the pieces
// the file is read in.
TEST(MediaFormat, SplitAgreesWithACharacterCountOverManyLines)
{
    const std::vector<int> lengths{8,  7,  30, 10, 1,  3,  14, 14, 14, 14, 14, 14, 14,
                                   14, 14, 14, 14, 14, 14, 14, 2,  30, 14, 14, 14};
    // Units per piece are 1, 4, 1, 1, 2, 1 and 14. The character outside the BMP takes two in a
    // QString, which is the way the check counts it too, so size() gives the expected length
    // directly.
    const std::vector<QString> pieces{u"0"_s, u"1234"_s,          u"陳"_s, u"Ａ"_s, u"\U00020000"_s,
                                      u"x"_s, u"12345678901234"_s};
    // A fixed seed gives the same file on every run, so a failing line can be found again. Adding
    // or reordering calls to rng changes all the lines after it.
    QRandomGenerator rng(20250114);
    QByteArray file = kValidHead;
    QStringList expected{kHeading};
    int lineNo = 3;
    bool countFindings = false;
    int wrongCounts = 0; // lines left in a run with the wrong count
    for (int i = 0; i < 3000; ++i) {
        // About one line in fifty is a header line, which belongs to a sub-table of 13 fields and
        // has no findings. It breaks up the investor lines but must still move the line number.
        if (rng.bounded(50) == 0) {
            file += Crlf({Card00()});
            ++lineNo;
        }
        // Seven digits padded with zeros, from 0000002 up to 0003001, so no investor line takes a
        // serial of the header cards.
        QStringList values{QString::fromLatin1(kBan), u"%1"_s.arg(i + 2, 7, 10, QLatin1Char('0'))};
        // Starts a stretch of wrong lines only when none is running: in two of three cases a
        // single line, otherwise 2 to 13 in a row.
        if (wrongCounts == 0 && rng.bounded(40) == 0)
            wrongCounts = rng.bounded(3) == 0 ? 2 + int(rng.bounded(12)) : 1;
        // While a stretch lasts, each line uses up one of it and gets 24 or 26 values; the other
        // lines get the right 25. The decrement stands behind the first test so that the counter
        // never goes below zero.
        const int count = wrongCounts > 0 && wrongCounts-- > 0 ? 24 + 2 * int(rng.bounded(2)) : 25;
        for (int f = 2; f < count; ++f) {
            QString v = rng.bounded(30) == 0 ? u"\uFEFF"_s : QString();
            // One value in eight may have up to 39 pieces and so tends to pass its limit, while
            // the others have at most three. Findings thus stay scattered among lines that are
            // mostly short.
            const int parts = rng.bounded(8) == 0 ? int(rng.bounded(40)) : int(rng.bounded(4));
            for (int k = 0; k < parts; ++k)
                v += pieces[size_t(rng.bounded(qsizetype(pieces.size())))];
            values << v;
        }
        const QString line = values.join(u'|');
        file += line.toUtf8() + "\r\n";
        ++lineNo;
        const QString where = u"第%1行, 表號: K01, 流水號: %2"_s.arg(lineNo).arg(values[1]);
        // A wrong count is the line's only finding, so its values are not measured even if some
        // are too long.
        if (count != 25) {
            expected << where + u": 欄位個數為:%1, 與定義的25個欄位相異"_s.arg(count);
            countFindings = true;
            continue;
        }
        // Fields are compared in order, as the report lists the findings of a line by rising field
        // number. One line can give several.
        for (int f = 0; f < 25; ++f)
            if (values[f].size() > lengths[size_t(f)])
                expected << where + u"的第%1欄位長度為:%2, 比定義的長度%3長"_s.arg(f + 1)
                                        .arg(values[f].size())
                                        .arg(lengths[size_t(f)]);
    }
    // Makes sure the file spans more than three pieces of 64 KiB; with fewer or shorter lines the
    // test would no longer cover lines cut between pieces.
    ASSERT_GT(file.size(), 3 * 65536);
    const TRun run = RunCheck(file, ShippedDefs());
    // A single count finding decides the result even among many length findings; without one the
    // length findings give 2.
    EXPECT_EQ(run.Result, countFindings ? 1 : 2);
    EXPECT_EQ(run.Text, CrLfLines(expected));
}

// Value-count findings in long runs whose line numbers, serials and counts go on by one, stay
// or jump, across carries (0000099, 0000100), tables of the same shape and serials of other
// shapes: every line says its own numbers.
TEST(MediaFormat, CountFindingsInRunsOverManyLines)
{
    QRandomGenerator rng(20261231);
    QByteArray file;
    QStringList expected{kHeading};
    // Starts just below 100, so the carry from 0000099 to 0000100 comes within the first lines.
    qint64 serial = 90;
    int lineNo = 0;
    for (int i = 0; i < 4000; ++i) {
        const quint32 pick = rng.bounded(100);
        // Of a hundred lines about eighty step the serial by one, ten repeat it and ten jump by 0
        // to 199. That mixes steady runs with breaks in them.
        serial += pick < 80 ? 1 : pick < 90 ? 0 : qint64(rng.bounded(200));
        const QString table = rng.bounded(20) == 0 ? u"2"_s : u"1"_s; // X02 or X01
        // The table picked by value 3 decides the expected count: 5 fields for "2", 4 for "1".
        const int defined = table == u"2" ? 5 : 4;
        QString serialText = u"%1"_s.arg(serial, 7, 10, QLatin1Char('0'));
        // One serial in sixty begins with a letter but keeps seven characters: 100 becomes
        // A000100. Only the shape changes, so the line still has just its count finding.
        if (rng.bounded(60) == 0)
            serialText = u"A%1"_s.arg(serial % 1000000, 6, 10, QLatin1Char('0'));
        // Always more values than defined, so every line has a finding: 5 or, rarely, 7 for the
        // table of 4 fields, and 6 or 8 for the table of 5.
        const int count = rng.bounded(30) == 0 ? defined + 3 : defined + 1;
        QStringList values{QString::fromLatin1(kBan), serialText, table};
        while (values.size() < count)
            values << u"a"_s;
        file += values.join(u'|').toUtf8() + "\r\n";
        ++lineNo;
        expected << u"第%1行, 表號: X0%2, 流水號: %3: 欄位個數為:%4, 與定義的%5個欄位相異"_s.arg(lineNo)
                        .arg(table)
                        .arg(serialText)
                        .arg(count)
                        .arg(defined);
    }
    const TRun run = RunCheck(file, Fixture("xc_modes.json"), u"X00"_s);
    EXPECT_EQ(run.Result, 1);
    EXPECT_EQ(run.Text, CrLfLines(expected));
    // Every line read on its own, as a list view reads them, says the same.
    TJoinedLines lines;
    run.Report.AppendTo(lines);
    ASSERT_EQ(lines.Count(), expected.size());
    // Reads backwards in steps of seven, beginning at index 4,000. No line is asked for right
    // after the one before it, so Line must work out its numbers without help from earlier calls.
    for (qsizetype k = lines.Count() - 1; k >= 0; k -= 7)
        EXPECT_EQ(lines.Line(k), expected[k]) << k;
}

// The file is read in pieces of 64 KiB: a CR LF cut by the end of a piece is one line break,
// and so is a CR at the end of a piece that no LF follows.
TEST(MediaFormat, BreaksAtTheEndOfAPiece)
{
    for (const QByteArray &brk : {QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n")}) {
        for (int shift = -2; shift <= 2; ++shift) {
            // With shift 0 the CR is the last byte of the first piece and the LF the first of the
            // second. The other shifts put the break wholly before, at or after the boundary.
            const QByteArray first(65536 + shift - 1, 'x'); // its break at byte 65,536 + shift
            const TRun run = RunCheck(first + brk + Investor("0000002") + "\r\n", ShippedDefs());
            EXPECT_EQ(run.Result, 3);
            EXPECT_EQ(run.Text, CrLfLines({kHeading, u"第1行, 表號, 流水號無此表定義"_s}))
                << brk.toHex().toStdString() << " " << shift;
        }
    }
}

// A line ends at its first break wherever that stands in the 64 bytes the check looks at
// together, and no value of the next line counts as its own.
TEST(MediaFormat, LinesEndWhereverTheirBreakStands)
{
    for (int pad = 0; pad < 70; ++pad) {
        // At most 9 + 19 = 28 characters, so this name stays within its limit. Its size in bytes
        // changes with pad and moves the breaks of all the lines after it.
        const QByteArray name = Repeat("名", pad % 10) + QByteArray(pad % 20, 'x');
        const QByteArray file =
            kValidHead + Crlf({Investor("0000002", name), Investor("0000003"),
                               Investor("0000004", Repeat("名", 31)), Investor("0000005")});
        const TRun run = RunCheck(file, ShippedDefs());
        EXPECT_EQ(run.Result, 2) << pad;
        EXPECT_EQ(
            run.Text,
            CrLfLines({kHeading, u"第6行, 表號: K01, 流水號: 0000004的第3欄位長度為:31, 比定義的長度30長"_s}))
            << pad;
    }
}

// A file whose check runs into unusable definitions. An empty ReportBefore means that the
// exception comes without any callback.
struct TFaultCase
{
    const char *Name;
    QString Code;
    QByteArray File;
    QString ReportBefore; // what was reported before the exception
    const char *Key;      // the key the exception names
};

class MediaFormatFaultyDefinitions : public ::testing::TestWithParam<TFaultCase>
{
};

// Findings made before the unusable definition are still handed over in one report, and then the
// exception follows. Invalid UTF-8 behaves differently, as it suppresses the report altogether.
TEST_P(MediaFormatFaultyDefinitions, ReportsThenRaisesNamingTheKey)
{
    const TFaultCase &c = GetParam();
    const Json defs = Fixture("faulty.json");
    ASSERT_TRUE(defs.is_object());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.K01"_s);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.File);
    out.close();
    // Both variables stand outside the try block, because they are compared after the exception
    // has been caught.
    int calls = 0;
    QString text;
    try {
        CheckMediaFileFormat(path, defs, true, c.Code, [&](QObject *, const TFormatReport &msg) {
            ++calls;
            text = msg.Text();
        });
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        // The key is looked for with its quotation marks, so the message must name it as a key and
        // not merely contain the word.
        EXPECT_TRUE(e.message().contains(QLatin1String(c.Key))) << qPrintable(e.message());
    }
    EXPECT_EQ(calls, c.ReportBefore.isEmpty() ? 0 : 1);
    EXPECT_EQ(text, c.ReportBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MediaFormatFaultyDefinitions,
    ::testing::Values(
        TFaultCase{
            "MissingLength", u"K01"_s,
            Crlf({kBan + "|0000002|a|b", kBan + "|0000003|a", kBan + "|0000004|a|b"}),
            CrLfLines({kHeading, u"第1行, 表號: K01, 流水號: 0000002: 欄位個數為:4, 與定義的3個欄位相異"_s}),
            "\"length\""},
        TFaultCase{"LengthNotANumber", u"K02"_s, Crlf({kBan + "|0000002|a"}), {}, "\"length\""},
        TFaultCase{
            "MissingSerialNoSubTable", u"K03"_s, Crlf({kBan + "|0000001|a|b", kBan + "|0000009|a"}),
            CrLfLines({kHeading, u"第1行, 表號: K03, 流水號: 0000001: 欄位個數為:4, 與定義的3個欄位相異"_s}),
            "\"serialNo\""},
        // Regression: a length that is no whole number of characters in range converted with
        // undefined behaviour.
        TFaultCase{"LengthTooLargeForAnyNumber", u"K04"_s, Crlf({kBan + "|0000002|a"}), {}, "\"length\""},
        TFaultCase{"LengthNegative", u"K05"_s, Crlf({kBan + "|0000002|a"}), {}, "\"length\""},
        TFaultCase{"LengthWithAFraction", u"K06"_s, Crlf({kBan + "|0000002|a"}), {}, "\"length\""},
        TFaultCase{"LengthBeyondAnInteger", u"K07"_s, Crlf({kBan + "|0000002|a"}), {}, "\"length\""}),
    [](const ::testing::TestParamInfo<TFaultCase> &info) { return std::string(info.param.Name); });

// An object without tableDefinitions raises, whereas null definitions give a structure finding.
// The two cases must stay apart.
TEST(MediaFormat, MissingTableDefinitionsRaises)
{
    const Json defs = ParseJsonDefs("{\"fileFormat\": \"ZEL\"}");
    ASSERT_TRUE(defs.is_object());
    EXPECT_THROW(RunCheck(kValidHead, defs), Exception);
}

// One call of CheckFieldConstraint. Definition is the keyword's argument, such as "3.2" for three
// integer and two decimal digits or "1..100" for a range, and stays empty for keywords without
// one.
struct TConstraintCase
{
    QString Value, Keyword, Definition;
    bool Passes;
};

class FieldConstraint : public ::testing::TestWithParam<TConstraintCase>
{
};

TEST_P(FieldConstraint, Holds)
{
    const TConstraintCase &c = GetParam();
    EXPECT_EQ(CheckFieldConstraint(c.Value, c.Keyword, c.Definition), c.Passes)
        << qPrintable(c.Keyword) << " " << qPrintable(c.Value) << " " << qPrintable(c.Definition);
}

// With "3.2", -123.45 passes because the sign is no digit, while 1234.5 and 12.345 each break one
// side. FLOATINTLENGTH and FLOATDECLENGTH look at their own side only, so 123.456 passes the first
// and 12345.5 the second. FLOATALLLENGTH wants digits before the point, so ".5" fails, yet an
// empty value and a lone "." pass. Range bounds are included: 100 passes 1..100 and 101 does not.
// A definition that can't be read, such as "32" or "1..x", and an unknown keyword both fail the
// value.
INSTANTIATE_TEST_SUITE_P(Keywords, FieldConstraint,
                         ::testing::Values(TConstraintCase{u"-123.45"_s, u"FLOATALLLENGTH"_s, u"3.2"_s, true},
                                           TConstraintCase{u"1234.5"_s, u"FLOATALLLENGTH"_s, u"3.2"_s, false},
                                           TConstraintCase{u"12.345"_s, u"FLOATALLLENGTH"_s, u"3.2"_s, false},
                                           TConstraintCase{u""_s, u"FLOATALLLENGTH"_s, u"3.2"_s, true},
                                           TConstraintCase{u"."_s, u"FLOATALLLENGTH"_s, u"3.2"_s, true},
                                           TConstraintCase{u"1.2.3"_s, u"FLOATALLLENGTH"_s, u"3.2"_s, false},
                                           TConstraintCase{u" 12.5 "_s, u"FLOATALLLENGTH"_s, u"3.2"_s, true},
                                           TConstraintCase{u".5"_s, u"FLOATALLLENGTH"_s, u"3.2"_s, false},
                                           TConstraintCase{u"-"_s, u"FLOATALLLENGTH"_s, u"3.2"_s, false},
                                           TConstraintCase{u"12"_s, u"FLOATALLLENGTH"_s, u"32"_s, false},
                                           TConstraintCase{u"12"_s, u"FLOATALLLENGTH"_s, u".2"_s, false},
                                           TConstraintCase{u".5"_s, u"FLOATDECLENGTH"_s, u"3.2"_s, true},
                                           TConstraintCase{u"12345.5"_s, u"FLOATDECLENGTH"_s, u"3.2"_s, true},
                                           TConstraintCase{u"123.456"_s, u"FLOATINTLENGTH"_s, u"3.2"_s, true},
                                           TConstraintCase{u"1234"_s, u"FLOATINTLENGTH"_s, u"3.2"_s, false},
                                           TConstraintCase{u""_s, u"ASCII"_s, {}, true},
                                           TConstraintCase{u"abc~"_s, u"ASCII"_s, {}, true},
                                           TConstraintCase{u"ab中"_s, u"ASCII"_s, {}, false},
                                           TConstraintCase{u"中文"_s, u"NONASCII"_s, {}, true},
                                           TConstraintCase{u"中a"_s, u"NONASCII"_s, {}, false},
                                           TConstraintCase{u""_s, u"NUMBER"_s, {}, true},
                                           TConstraintCase{u"0123"_s, u"NUMBER"_s, {}, true},
                                           TConstraintCase{u"12-3"_s, u"NUMBER"_s, {}, false},
                                           TConstraintCase{u"-12-3"_s, u"INTEGER"_s, {}, true},
                                           TConstraintCase{u"1.0"_s, u"INTEGER"_s, {}, false},
                                           TConstraintCase{u"50"_s, u"INTRANGE"_s, u"1..100"_s, true},
                                           TConstraintCase{u"100"_s, u"INTRANGE"_s, u"1..100"_s, true},
                                           TConstraintCase{u"101"_s, u"INTRANGE"_s, u"1..100"_s, false},
                                           TConstraintCase{u"0"_s, u"INTRANGE"_s, u"1..100"_s, false},
                                           TConstraintCase{u"-5"_s, u"INTRANGE"_s, u"-10..10"_s, false},
                                           TConstraintCase{u""_s, u"INTRANGE"_s, u"0..5"_s, true},
                                           TConstraintCase{u"5"_s, u"INTRANGE"_s, u"1..x"_s, false},
                                           TConstraintCase{u"1"_s, u"OTHER"_s, {}, false}));

TEST(JsonDefs, ShippedResourceHoldsTheK01Table)
{
    const QByteArray raw = readWholeFile(QString::fromLatin1(JsonDefsResourcePath));
    // The resource itself begins with a byte order mark, so loading it has to cope with one before
    // the JSON text.
    ASSERT_TRUE(raw.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(QFile::exists(u":/resources/ZEL_DEF_113.json"_s));

    const Json &defs = ShippedDefs();
    ASSERT_TRUE(defs.is_object());
    std::vector<std::string> rootKeys;
    // Json is ordered_json, which keeps the order of the file. The comparison below therefore
    // fixes the order of the root keys as well as their names.
    for (const auto &item : defs.items())
        rootKeys.push_back(item.key());
    EXPECT_EQ(rootKeys,
              (std::vector<std::string>{"fileFormat", "Description", "defineYear", "tableDefinitions"}));
    EXPECT_EQ(defs.at("fileFormat"), "ZEL");
    EXPECT_EQ(defs.at("defineYear"), 114);
    EXPECT_TRUE(defs.at("Description").is_string());
    const Json &tables = defs.at("tableDefinitions");
    ASSERT_EQ(tables.size(), 1u);
    const Json &k01 = tables.at("K01");
    EXPECT_EQ(k01.at("comment"), "K01投資人明細及分配盈餘表");
    EXPECT_EQ(k01.at("subTableWithSerialNo"), true);
    EXPECT_EQ(k01.at("subTableWithSerialNoStartFrom"), "0000002");

    struct TExpected
    {
        std::string Key, Comment;
        int Restriction;
        std::vector<int> Lengths;
    };
    // Parentheses make twelve elements of value 14; braces would make the two elements 12 and 14.
    const std::vector<int> amounts12(12, 14);
    // Adds up to 2 + 12 + 4 = 18 lengths, one for each value that Card01 writes.
    std::vector<int> card01{8, 7};
    card01.insert(card01.end(), amounts12.begin(), amounts12.end());
    card01.insert(card01.end(), {1, 1, 1, 3});
    // In the order of the resource, because the loop below walks both side by side.
    const std::vector<TExpected> expected{
        {"A000000", "K01投資人明細及分配盈餘表01卡", 1, {8, 7, 30, 1, 2, 1, 1, 30, 30, 30, 20, 50, 20}},
        {"0000000", "K01投資人明細及分配盈餘表02卡", 1, card01},
        {"0000001", "K01投資人明細及分配盈餘表03卡", 1, {8, 7, 20, 7, 30, 7}},
        {"serialNo", "K01投資人明細及分配盈餘表04卡", 0, {8,  7,  30, 10, 1,  3,  14, 14, 14, 14, 14, 14, 14,
                                                          14, 14, 14, 14, 14, 14, 14, 2,  30, 14, 14, 14}},
    };
    const Json &subTables = k01.at("subTables");
    // Has to stop the test on a mismatch, since the loop takes expected[i++] for each sub-table
    // and would run past the end.
    ASSERT_EQ(subTables.size(), expected.size());
    size_t i = 0;
    for (const auto &item : subTables.items()) {
        const TExpected &e = expected[i++];
        EXPECT_EQ(item.key(), e.Key);
        EXPECT_EQ(item.value().at("metadata").at("comment"), e.Comment);
        EXPECT_EQ(item.value().at("metadata").at("recordCountRestriction"), e.Restriction);
        const Json &fields = item.value().at("definitions");
        ASSERT_EQ(fields.size(), e.Lengths.size()) << e.Key;
        for (size_t f = 0; f < e.Lengths.size(); ++f) {
            // Fields are keyed by their number as text, counted from 1, so index 0 of Lengths
            // belongs to "1".
            const Json &field = fields.at(std::to_string(f + 1));
            EXPECT_EQ(field.at("length"), e.Lengths[f]) << e.Key << " field " << f + 1;
            EXPECT_TRUE(field.at("fieldName").is_string());
            EXPECT_TRUE(field.at("required").is_boolean());
            // The shipped fields have no constraints, which is why the constraint findings above
            // are tested with constraints.json.
            EXPECT_FALSE(field.contains("constraint"));
        }
        // The other keys are serials, and field 2 of their lines must default to that same serial.
        // serialNo stands for many serials and has no single default.
        if (e.Key != "serialNo") {
            EXPECT_EQ(fields.at("2").at("defaultValue"), e.Key);
        }
    }
}

TEST(GenK01, GeneratedFilePassesTheCheck)
{
    QTemporaryDir dir;
    TGenK01Options options;
    // Together with the three header lines this makes the 303 lines counted below.
    options.InvestorLines = 300;
    const QString path = dir.filePath(u"k01.K01"_s);
    const QString ban = GenerateK01File(path, options);
    EXPECT_TRUE(IsBusinessNoValid(ban));

    int calls = 0;
    EXPECT_EQ(CheckMediaFileFormat(path, ShippedDefs(), true, u"K01"_s,
                                   [&](QObject *, const TFormatReport &) { ++calls; }),
              0);
    EXPECT_EQ(calls, 0);

    const QByteArray bytes = readWholeFile(path);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 303);
    // Equal to the number of CR LF pairs, so no LF stands without its CR.
    EXPECT_EQ(bytes.count('\n'), 303);
    // Drops the empty part after the final break. An empty line inside the file would be dropped
    // too and show up as fewer than 303 lines.
    const QStringList lines = plat::decodeUtf8Strict(bytes).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 303);
    EXPECT_TRUE(lines[1].endsWith(u"|114"_s));
    int personal = 0, firms = 0;
    for (int i = 3; i < lines.size(); ++i) {
        const QStringList v = lines[i].split(u'|');
        ASSERT_EQ(v.size(), 25);
        EXPECT_EQ(v[0], ban);
        // Index 3 is the first investor line and has serial 0000002, so the serial is i - 1. The
        // numbers must run on without gaps.
        EXPECT_EQ(v[1], u"%1"_s.arg(i - 1, 7, 10, QLatin1Char('0')));
        // Value 5 tells which kind of number value 4 holds: "0" goes with a personal ID and "4"
        // with a business number, each with its own validity test.
        if (v[4] == u"0") {
            EXPECT_TRUE(IsPersonalIdValid(v[3])) << qPrintable(v[3]);
            ++personal;
        } else {
            EXPECT_EQ(v[4], u"4"_s);
            EXPECT_TRUE(IsBusinessNoValid(v[3])) << qPrintable(v[3]);
            ++firms;
        }
        // Field 10 must be the sum of fields 7, 8 and 9; indexes here are one lower than field
        // numbers.
        EXPECT_EQ(v[9].toLongLong(), v[6].toLongLong() + v[7].toLongLong() + v[8].toLongLong());
    }
    // Both kinds have to occur, otherwise one branch of the loop would have tested nothing.
    EXPECT_GT(personal, 0);
    EXPECT_GT(firms, 0);

    // The same options must give the same bytes, so the generator may not depend on time or on an
    // unseeded random source.
    const QString again = dir.filePath(u"again.K01"_s);
    GenerateK01File(again, options);
    EXPECT_EQ(readWholeFile(again), bytes);
}
} // namespace
