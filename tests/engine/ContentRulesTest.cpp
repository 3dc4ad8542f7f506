// The content rules 1301 to 1311 on small K01 files, each entry compared byte for byte.
// Lines: card 00 is line 1, card 01 line 2, card 02 line 3, investors from line 4.

#include "K01Fixture.h"

#include "BaseLib.h"
#include "ClassPage130.h"

#include <QLocale>

using namespace k01test;

namespace {

// The catalogue texts as the system shows them.
QString CatalogueText(const QString &code)
{
    // Built once, on the first call. A code that is not in the table gives a null string, which
    // Entry would pad to 900 blanks, so a new rule needs its text here before its entry can match.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("1301"),
         QStringLiteral(":第９頁總項 A = B + C + D + M + F2 + G + I + J + K + L - H 且 A > "
                        "0(因合併增加資本或發行限制員工權利新股等之金額應計入C項)。")},
        {QStringLiteral("1302"),
         QStringLiteral(":第９頁投資人統一編號或身分證統一編號邏輯檢查(證號註記為外僑或給號錯誤者不檢查)。")},
        {QStringLiteral("1303"), QStringLiteral(":第９頁各投資人之投資額(4)加總等於本年度已收資本總額(A)。")},
        {QStringLiteral("1304"), QStringLiteral(":第９頁缺營利事業投資人明細及分配盈餘表03卡。")},
        {QStringLiteral("1305"), QStringLiteral(":第９頁投資人(股東)之金額資料不得全為零或空白。")},
        {QStringLiteral("1307"), QStringLiteral(":第９頁媒體檔案格式非本年度格式。")},
        {QStringLiteral("1308"), QStringLiteral(":第９頁營利事業統一編號邏輯檢查錯誤。")},
        {QStringLiteral("1309"), QStringLiteral(":第９頁資料型態檢查不符。")},
        {QStringLiteral("1310"),
         QStringLiteral(
             ":第９頁投資額合計(4) = (13) + (14) + (15)，若組織別為“5”、“6”獨資合夥案件之第（4）欄應>=0。")},
        {QStringLiteral("1311"), QStringLiteral(":第９頁投資人出生年度不得大於申報資料年度。")},
        {QStringLiteral("1332"), QStringLiteral(":第９頁有資料者，是否需填C4註記，不得為空白。")},
    };
    return texts.value(code);
}

// One entry of ComposeErrorStr: the 900-character message is stored in two pieces, each
// ended by CR, and the entry adds its own CR after it.
QString Entry(const QString &code, const QString &detail, bool first = false)
{
    // The pieces are 500 and 400 characters, the second indented by 13. The first entry of a list
    // has one more blank in front, which is why some tests look for two blanks at the start and
    // for one blank elsewhere.
    const QString message = CatalogueText(code).leftJustified(900);
    return (first ? QStringLiteral(" ") : QString()) + QStringLiteral(" 《") + code +
           QStringLiteral("》   ") + message.left(500) + CR + Sp(13) + message.mid(500) + CR + CR + detail +
           CR;
}

// A value of a 14-character amount field right-aligned in w characters.
QString Amt(const QString &value, int w)
{
    // The value is first filled to 14 on the right, then moved right as a block. Amt("-100", 22)
    // is 8 blanks, the text and 10 more blanks. The callers pass 22 or 23.
    return Sp(w - 14) + value.leftJustified(14);
}

const QString CRLF = QStringLiteral("\r\n");
// The lines passed in already end with CRLF, so the detail closes with an empty line.
QString Lines(const QString &lines)
{
    return QStringLiteral(" ") + CRLF + lines + CRLF;
}

// The rules object is a member so that a test can still ask it for counts and fatal errors after
// Verify has returned the text. GoogleTest builds a new fixture for each test, so no entries pass
// from one test to the next.
class ContentRulesTest : public K01Test
{
protected:
    QString Verify(const QStringList &lines, const QString &mainBan = Ban)
    {
        // The cards have to be loaded first, as the rules read them from m_dm. A second Verify
        // within one test starts from an empty list; Card03MissingGives1304Only relies on this
        // when it expects 1301 in front.
        Load(lines, mainBan);
        VerifyK01Content(m_rules, *m_dm);
        return m_rules.ClassError()->ComposeErrorStr();
    }
    TZEL_Page130 m_rules;
};

// The serial is n + 2 in seven digits, so n = 0 gives 0000002. The amount goes into a06, shown as
// (15), and a07, shown as (4); with (13) and (14) at zero this keeps rule 1310 quiet.
Card03Values Investor(int n, const QString &a07 = QStringLiteral("1000"))
{
    Card03Values v;
    v.serial = QStringLiteral("%1").arg(n + 2, 7, 10, QLatin1Char('0'));
    v.a06 = a07;
    v.a07 = a07;
    return v;
}

// amounts[0] is A and amounts[1] is B. Setting both alike balances rule 1301 as long as the other
// amounts stay zero; a test then changes one of them to break it.
Card01Values Capital(const QString &a01)
{
    Card01Values c;
    c.amounts[0] = a01;
    c.amounts[1] = a01;
    return c;
}

TEST_F(ContentRulesTest, CleanFileHasNoEntry)
{
    EXPECT_EQ(Verify({Card00(), Card01(), Card02(), Card03()}), QString());
    EXPECT_EQ(m_rules.DetailCount(), 1);
    EXPECT_FALSE(m_rules.ClassError()->FatalError());
}

TEST_F(ContentRulesTest, NothingWithoutCards01To03)
{
    // With card 00 alone not even 1304 is reported: the rules need at least one of the cards 01 to
    // 03 to start.
    EXPECT_EQ(Verify({Card00()}), QString());
    EXPECT_EQ(m_rules.ClassError()->Count(), 0);
}

TEST_F(ContentRulesTest, Card03MissingGives1304Only)
{
    EXPECT_EQ(Verify({Card00(), Card01(), Card02()}), Entry(QStringLiteral("1304"), CRLF + CRLF, true));
    // Card 01 is still checked by 1301.
    Card01Values c = Capital(QStringLiteral("1000"));
    // 1000 against 989 is 11 apart, one more than 1301 tolerates. Rule 1303 stays silent because
    // there are no investors to add up.
    c.amounts[1] = QStringLiteral("989");
    const QString out = Verify({Card01(c)});
    EXPECT_TRUE(out.startsWith(QStringLiteral("  《1301》 ")));
    EXPECT_TRUE(out.contains(QStringLiteral(" 《1304》 ")));
    EXPECT_FALSE(out.contains(QStringLiteral(" 《1303》 ")));
}

TEST_F(ContentRulesTest, Rule1309Card01Amounts)
{
    Card01Values c;
    // -100, 100J (reads 100), 1,000 (reads 1), blank and 999 add up to A_01 = 1000.
    c.amounts = QStringList{QStringLiteral("1000"),
                            QStringLiteral("-100"),
                            QStringLiteral("100J"),
                            QStringLiteral("1,000"),
                            QString(),
                            QStringLiteral("999"),
                            QStringLiteral("0"),
                            QStringLiteral("0"),
                            QStringLiteral("0"),
                            QStringLiteral("0"),
                            QStringLiteral("0"),
                            QStringLiteral("0")};
    // One value can give several lines: 100J gets a format line and a sign line, 1,000 only the
    // format line. Format lines print the 14 stored characters as they are, while negative and
    // blank amounts are right-aligned in 22.
    const QString line = B13 + QStringLiteral(" 第2      行 ,１卡 欄位代號〔");
    const QString expected = line + QStringLiteral("B〕【") + Amt(QStringLiteral("-100"), 22) +
                             QStringLiteral("】 金額欄不得為負值\r\n") + line +
                             QStringLiteral("C〕【100J          】 金額欄位格式錯誤\r\n") + line +
                             QStringLiteral("C〕【100J          】 負數形態表示錯誤\r\n") + line +
                             QStringLiteral("D〕【1,000         】 金額欄位格式錯誤\r\n") + line +
                             QStringLiteral("M〕【") + Sp(22) + QStringLiteral("】 金額欄不得為空白\r\n");
    EXPECT_EQ(Verify({Card00(), Card01(c), Card02(), Card03()}),
              Entry(QStringLiteral("1309"), Lines(expected), true));
}

TEST_F(ContentRulesTest, Rule1309Card01FlagAndYear)
{
    for (const char *ok : {"N", "Y", ""}) {
        Card01Values c;
        c.a15 = QString::fromLatin1(ok);
        EXPECT_EQ(Verify({Card00(), Card01(c), Card03()}), QString()) << ok;
    }
    Card01Values c;
    // The flag is compared with its case, so "y" is refused although "Y" passes. The year has a
    // blank as its third character. Both findings go into the same 1309 entry, one line each.
    c.a15 = QStringLiteral("y");
    c.a18 = QStringLiteral("11 ");
    const QString expected =
        QStringLiteral("　　　　　　　第 2       行 是否需填C4註記需為Y,N或空白︰【y】\r\n"
                       "　　　　　　　第 2       行  營所稅申報書表年度︰【11 】\r\n");
    EXPECT_EQ(Verify({Card00(), Card01(c), Card03()}), Entry(QStringLiteral("1309"), Lines(expected), true));
}

TEST_F(ContentRulesTest, Rule1309Card02Dates)
{
    // ROC 113 is a leap year; 113-02-30 is no date; a blank date is not checked.
    EXPECT_EQ(Verify({Card01(), Card02(QStringLiteral("1130229"), QString()), Card03()}), QString());
    // Card 00 is left out here, which makes card 02 the second line of the file. 1130230 fails on
    // the day and 1141301 on the month 13; each date gets its own line.
    const QString expected =
        B13 + QStringLiteral(" 第2      行 ,２卡 核准日期  ：【1130230】 資料不正確\r\n") + B13 +
        QStringLiteral(" 第2      行 ,２卡 預計完工日：【1141301】 資料不正確\r\n");
    EXPECT_EQ(Verify({Card01(), Card02(QStringLiteral("1130230"), QStringLiteral("1141301")), Card03()}),
              Entry(QStringLiteral("1309"), Lines(expected), true));
}

TEST_F(ContentRulesTest, Rule1309Card03)
{
    Card03Values v;
    // With note 1 the number is not put to the check digit test, so the malformed a02 shows up
    // under 1309 only and not under 1302 as well.
    v.a02 = QStringLiteral("Ａ12345678");
    v.a03 = QStringLiteral("1");
    v.a05 = QStringLiteral("1!");        // reads 1: (13) + (14) + (15) = 1001 is within 10 of 1000
    v.a08to15[0] = QStringLiteral("-5"); // A_08 may be negative
    v.a08to15[1] = QStringLiteral("-5"); // A_09 may not
    v.a19 = QString();
    v.a20 = QStringLiteral("台");
    v.a21 = QStringLiteral("ＴＩＮ１");
    const QString line = B13 + QStringLiteral(" 第4      行 ,３卡");
    // The amounts come first in the order (13), A_09, A_19, and the text fields follow. The line
    // for the identification number says ４卡 where the others say ３卡; the comparison is exact, so
    // this must be kept.
    const QString expected =
        line +
        QStringLiteral("〔技術或智慧財產權作價投資金額_非緩課(13)〕【1!            】 金額欄位格式錯誤\r\n") +
        line +
        QStringLiteral("〔技術或智慧財產權作價投資金額_非緩課(13)〕【1!            】 負數形態表示錯誤\r\n") +
        line + QStringLiteral("〔股票股利非緩課(6)") + Sp(11) + QStringLiteral("〕【") +
        Amt(QStringLiteral("-5"), 22) + QStringLiteral("】 金額欄不得為負值\r\n") + line +
        QStringLiteral("〔資本公積發給現金--具出資額性資(18) 〕【") + Sp(22) +
        QStringLiteral("】 金額欄不得為空白\r\n") + B13 +
        QStringLiteral(" 第4      行 ,４卡 統一編號(2)：【") + Sp(12) +
        QStringLiteral("Ａ12345678 】 格式錯誤(不可有全型或中文字)\r\n") + line +
        QStringLiteral(" 居住地國或地區代碼(19)：【 台】 格式錯誤(不可有全型或中文字)\r\n") + line +
        QStringLiteral(" 稅務識別碼(TIN)(20)：【") + Sp(26) +
        QStringLiteral("ＴＩＮ１】 格式錯誤(不可有全型或中文字)\r\n");
    EXPECT_EQ(Verify({Card00(), Card01(), Card02(), Card03(v)}),
              Entry(QStringLiteral("1309"), Lines(expected), true));
}

// The rules test digits and signs on a value's stored bytes: full-width digits, a leading
// U+FEFF and a minus zero give what the tests of their text give.
TEST_F(ContentRulesTest, ValuesOutsideAsciiAreTestedAsTheirText)
{
    Card03Values v;
    v.a04 = QStringLiteral("０６５");
    v.a08to15[1] = QStringLiteral("１２");
    v.a08to15[2] = QStringLiteral("\uFEFF12");
    v.a08to15[3] = QStringLiteral("-0"); // reads 0: not negative
    const QString line = B13 + QStringLiteral(" 第4      行 ,３卡");
    // The printed value always fills 14 characters: two full-width digits and 12 blanks, or the
    // mark, two digits and 11 blanks. A_11 with "-0" adds no line.
    const QString e1309 = line + QStringLiteral("〔股票股利非緩課(6)") + Sp(11) + QStringLiteral("〕【１２") +
                          Sp(12) + QStringLiteral("】 金額欄位格式錯誤\r\n") + line +
                          QStringLiteral("〔股票股利緩課(7)") + Sp(12) + QStringLiteral("〕【\uFEFF12") +
                          Sp(11) + QStringLiteral("】 金額欄位格式錯誤\r\n");
    // Full-width digits are no valid year either, so the value is reported by 1307 and is not
    // compared with the declared year by 1311.
    const QString e1307 =
        B13 + QStringLiteral(" 第4      行 ,３卡 出生年度：【０６５】 資料不正確（年度3位）\r\n");
    EXPECT_EQ(Verify({Card00(), Card01(), Card02(), Card03(v)}),
              Entry(QStringLiteral("1309"), Lines(e1309), true) +
                  Entry(QStringLiteral("1307"), Lines(e1307)));
}

TEST_F(ContentRulesTest, Card03NegativeInvestmentIsNoFormatError)
{
    Card03Values v;
    v.a06 = QStringLiteral("-1000");
    v.a07 = QStringLiteral("-1000");
    v.a08to15[0] = QStringLiteral("5");
    Card01Values c = Capital(QStringLiteral("-1000"));
    const QString out = Verify({Card01(c), Card03(v)});
    // Amount lines of card 03 have the bracket directly after ３卡, so this text would show any
    // amount error of the investor. The same -1000 is refused as A on card 01, which may not be
    // negative.
    EXPECT_FALSE(out.contains(QStringLiteral(",３卡〔")));
    EXPECT_TRUE(out.contains(QStringLiteral("〔A〕【") + Amt(QStringLiteral("-1000"), 22) +
                             QStringLiteral("】 金額欄不得為負值")));
}

TEST_F(ContentRulesTest, Rules1307And1311BirthYears)
{
    // Five investors of 1000 each make up the 5000, which keeps 1303 out of the result.
    Card01Values c = Capital(QStringLiteral("5000"));
    QStringList lines = {Card00(), Card01(c), Card02()};
    const char *years[] = {"065", "65", "120", "12a", ""};
    for (int i = 0; i < 5; ++i) {
        Card03Values v = Investor(i);
        v.a04 = QString::fromLatin1(years[i]);
        lines << Card03(v);
    }
    const QString e1307 =
        B13 + QStringLiteral(" 第5      行 ,３卡 出生年度：【65 】 資料不正確（年度3位）\r\n") + B13 +
        QStringLiteral(" 第7      行 ,３卡 出生年度：【12a】 資料不正確（年度3位）\r\n");
    const QString e1311 =
        B13 + QStringLiteral(" 第6      行 ,３卡 出生年  ：【120】 不得大於申報資料年度\r\n");
    EXPECT_EQ(Verify(lines), Entry(QStringLiteral("1307"), Lines(e1307), true) +
                                 Entry(QStringLiteral("1311"), Lines(e1311)));
}

TEST_F(ContentRulesTest, Rule1301Tolerance)
{
    Card01Values c = Capital(QStringLiteral("1000"));
    // 1000 - 990 = 10 is still tolerated; 989 further down makes the gap 11 and brings the entry.
    c.amounts[1] = QStringLiteral("990");
    EXPECT_EQ(Verify({Card01(c), Card03()}), QString());

    c.amounts[1] = QStringLiteral("989");
    const QString v1000 = Amt(QStringLiteral("1000"), 23), v989 = Amt(QStringLiteral("989"), 23),
                  v0 = Amt(QStringLiteral("0"), 23), gap = QStringLiteral(" ") + Sp(3);
    // The table is not in the order of the formula: its rows are A B C, D M F2, G I K and L J H.
    // The labels of C, K and H have two more blanks before the value.
    const QString table =
        CRLF + B13 + QStringLiteral(" 欄位代號〔Ａ〕") + v1000 + gap + QStringLiteral("欄位代號〔Ｂ〕") +
        v989 + gap + QStringLiteral("欄位代號〔Ｃ〕  ") + v0 + CRLF + B13 +
        QStringLiteral(" 欄位代號〔Ｄ〕") + v0 + gap + QStringLiteral("欄位代號〔Ｍ〕") + v0 + gap +
        QStringLiteral("欄位代號〔Ｆ２〕") + v0 + CRLF + B13 + QStringLiteral(" 欄位代號〔Ｇ〕") + v0 + gap +
        QStringLiteral("欄位代號〔Ｉ〕") + v0 + gap + QStringLiteral("欄位代號〔Ｋ〕  ") + v0 + CRLF + B13 +
        QStringLiteral(" 欄位代號〔Ｌ〕") + v0 + gap + QStringLiteral("欄位代號〔Ｊ〕") + v0 + gap +
        QStringLiteral("欄位代號〔Ｈ〕  ") + v0 + CRLF;
    EXPECT_EQ(Verify({Card01(c), Card03()}),
              Entry(QStringLiteral("1301"), QStringLiteral(" ") + table + CRLF, true));
}

TEST_F(ContentRulesTest, Rule1301NeedsPositiveCapital)
{
    // A and B are both 0, so the two sides agree and only the condition A > 0 fails. The other
    // values keep the count at 1: the investments also add up to 0, and the 100 in A_08 prevents
    // 1305.
    Card01Values c = Capital(QStringLiteral("0"));
    Card03Values v;
    v.a06 = v.a07 = QStringLiteral("0");
    v.a08to15[0] = QStringLiteral("100");
    const QString out = Verify({Card01(c), Card03(v)});
    EXPECT_TRUE(out.startsWith(QStringLiteral("  《1301》 ")));
    EXPECT_EQ(m_rules.ClassError()->Count(), 1);
}

// Sums that would wrap in 64 bits once scaled by 10,000 must neither pass nor fail by it:
// 1844674407370956 * 10000 is 2^64 + 8384.
TEST_F(ContentRulesTest, SumsAreExact)
{
    Card01Values c = Capital(QStringLiteral("1"));
    // Wrapped to 64 bits, the scaled B would be 8384, that is 0.8384, and would lie within the
    // tolerance of A = 1. Only an exact sum brings the 1301 entry.
    c.amounts[1] = QStringLiteral("1844674407370956");
    Card03Values v;
    // The same trap for 1310: (13) would wrap to 0.8384 and seem to match the total of 1 in (4).
    // Rule 1303 compares that total with the capital of 1 and rightly stays silent.
    v.a05 = QStringLiteral("1844674407370956");
    v.a06 = QStringLiteral("0");
    v.a07 = QStringLiteral("1");
    const QString out = Verify({Card01(c), Card03(v)});
    EXPECT_TRUE(out.contains(QStringLiteral(" 《1301》 ")));
    EXPECT_TRUE(out.contains(QStringLiteral(" 《1310》 ")));
    EXPECT_FALSE(out.contains(QStringLiteral(" 《1303》 ")));

    // Two investors of 99,999,999,999,999 each: the sum is shown whole.
    Card01Values big = Capital(QStringLiteral("99999999999999"));
    Card03Values w;
    w.a06 = w.a07 = QStringLiteral("99999999999999");
    const QString out2 = Verify({Card01(big), Card03(w), Card03(w)});
    // The number takes 22 characters, more than the 20 in which smaller sums are right-aligned, so
    // it follows the colon directly and is not cut.
    EXPECT_TRUE(out2.contains(QStringLiteral("各投資人之投資額(4)加總 :199,999,999,999,998.00\r\n")));
}

TEST_F(ContentRulesTest, Rule1302IdCheckDigitsByNote)
{
    // Changing the last digit breaks each check. A123456789 has the weighted sum 130, a multiple
    // of 10, and 04595257 has 40; with an 8 at the end they give 129 and 41. Under note 1 or a
    // blank note even "xyz" passes.
    struct Case
    {
        const char *id, *note;
        bool fires;
    } cases[] = {{"A123456789", "0", false}, {"A123456788", "0", true}, {"04595257", "4", false},
                 {"04595258", "4", true},    {"xyz", "1", false},       {"xyz", "", false},
                 {"A123456789", "A", false}};
    // Seven investors of 1000 match this capital, so 1303 adds nothing to the expected text.
    QStringList lines = {Card01(Capital(QStringLiteral("7000")))};
    for (int i = 0; i < 7; ++i) {
        Card03Values v = Investor(i);
        v.a02 = QString::fromLatin1(cases[i].id);
        v.a03 = QString::fromLatin1(cases[i].note);
        lines << Card03(v);
    }
    const QString expected =
        QStringLiteral(" ") + CRLF + B13 + QStringLiteral(" 證號:  〔A123456788〕 證號註記:") + Sp(12) +
        QStringLiteral("0") + CRLF + B13 + QStringLiteral(" 證號:  〔04595258  〕 證號註記:") + Sp(12) +
        QStringLiteral("4") + CRLF + CRLF;
    EXPECT_EQ(Verify(lines), Entry(QStringLiteral("1302"), expected, true));
}

TEST_F(ContentRulesTest, Rule1303SumOfInvestments)
{
    const QLocale previous;
    // The German locale swaps the two separators, so output made with the default locale would
    // read 1.989,00. The default applies to the whole process, which is why the earlier one is put
    // back at the end.
    QLocale::setDefault(QLocale(QLocale::German)); // the separators stay "," and "."
    Card01Values c = Capital(QStringLiteral("2000"));
    // 1000 + 990 = 1990 is within 10 of 2000. With 989 the sum is 1989 and the gap 11, so the next
    // check gets the entry.
    EXPECT_EQ(Verify({Card01(c), Card03(Investor(0)), Card03(Investor(1, QStringLiteral("990")))}),
              QString());
    const QString expected = QStringLiteral(" ") + CRLF + B13 + QStringLiteral(" 本年度已收資本總額：") +
                             Amt(QStringLiteral("2000"), 22) + QStringLiteral(" ") + Sp(3) +
                             QStringLiteral(" 各投資人之投資額(4)加總 :") + Sp(12) +
                             QStringLiteral("1,989.00") + CRLF + CRLF;
    EXPECT_EQ(Verify({Card01(c), Card03(Investor(0)), Card03(Investor(1, QStringLiteral("989")))}),
              Entry(QStringLiteral("1303"), expected, true));
    QLocale::setDefault(previous);
}

TEST_F(ContentRulesTest, Rule1303WithMalformedCapitalSumsNothing)
{
    // B is set to 100 as well, so 1301 balances on the value read. Rule 1303 does not add up the
    // investments against a malformed capital and reports it next to a sum of 0.00.
    Card01Values c = Capital(QStringLiteral("100,000")); // reads 100
    c.amounts[1] = QStringLiteral("100");
    const QString out = Verify({Card01(c), Card03()});
    EXPECT_TRUE(out.contains(QStringLiteral(" 《1309》 ")));
    EXPECT_TRUE(out.contains(QStringLiteral("本年度已收資本總額：") + Amt(QStringLiteral("100,000"), 22) +
                             QStringLiteral(" ") + Sp(3) + QStringLiteral(" 各投資人之投資額(4)加總 :") +
                             Sp(16) + QStringLiteral("0.00\r\n")));
}

TEST_F(ContentRulesTest, Rule1305InvestorWithoutAmounts)
{
    Card03Values none = Investor(1, QStringLiteral("0"));
    // A_22 to A_24 do not count as amounts for this rule: the investor is reported although all
    // three are filled. The negative A_24 brings no 1309 line either.
    none.a22 = QStringLiteral("100");
    none.a23 = QStringLiteral("5");
    none.a24 = QStringLiteral("-5");
    const QString expected = B13 + QStringLiteral(" 第3      行 ,投資人(股東)之金額資料不得全為零或空白\r\n");
    EXPECT_EQ(Verify({Card01(), Card03(Investor(0)), Card03(none)}),
              Entry(QStringLiteral("1305"), Lines(expected), true));
}

TEST_F(ContentRulesTest, Rule1308BusinessNumbersPrintedLiterally)
{
    // The percent sign must come out unchanged; text building that took it for a placeholder would
    // damage the line. The same number is passed to Verify as the main one, and FatalErrorCount
    // stays 0.
    const QString ban = QStringLiteral("12%45678");
    Card01Values c;
    c.ban = ban;
    Card03Values v;
    v.ban = ban;
    const QString tail = ban + QStringLiteral("      邏輯檢查不正確\r\n");
    const QString expected = B13 + QStringLiteral(" 第1      行 ,【統一編號】:") + tail + B13 +
                             QStringLiteral(" 第2      行 ,【統一編號】:") + tail;
    EXPECT_EQ(Verify({Card01(c), Card03(v)}, ban), Entry(QStringLiteral("1308"), Lines(expected), true));
    EXPECT_EQ(m_dm->FatalErrorCount, 0);
}

TEST_F(ContentRulesTest, Rule1310InvestmentTotal)
{
    Card03Values within = Investor(0);
    within.a05 = QStringLiteral("100");
    within.a16 = QStringLiteral("200");
    // 100 + 200 + 690 = 990 is 10 below the total of 1000 and passes. The second investor's 689
    // gives 989, so only the third line of the file is reported.
    within.a06 = QStringLiteral("690");
    Card03Values off = Investor(1);
    off.a05 = QStringLiteral("100");
    off.a16 = QStringLiteral("200");
    off.a06 = QStringLiteral("689");
    const QString gap = QStringLiteral(" ") + Sp(3);
    const QString expected = CRLF + B13 + QStringLiteral(" 第3      行【投資額合計(4)】:") +
                             Amt(QStringLiteral("1000"), 23) + gap + QStringLiteral("【投資額(13)】:") +
                             Amt(QStringLiteral("100"), 23) + gap + QStringLiteral("【投資額(14)】:") +
                             Amt(QStringLiteral("200"), 23) + CRLF + B13 +
                             QStringLiteral(" 【投資額(15)   】:") + Amt(QStringLiteral("689"), 23) + CRLF;
    EXPECT_EQ(Verify({Card01(Capital(QStringLiteral("2000"))), Card03(within), Card03(off)}),
              Entry(QStringLiteral("1310"), Lines(expected), true));
}

TEST_F(ContentRulesTest, EntriesComeInRuleOrder)
{
    Card01Values c = Capital(QStringLiteral("1000"));
    // C of -20 does two things: it is a negative amount, and it lowers the right side to 980, 20
    // away from A.
    c.amounts[2] = QStringLiteral("-20"); // 1309, and 1301 (980)
    c.ban = QStringLiteral("12345678");   // 1308
    Card03Values v;
    v.ban = c.ban;
    v.a02 = QStringLiteral("A123456788"); // 1302
    v.a04 = QStringLiteral("1a");         // 1307
    v.a06 = QStringLiteral("0");
    v.a07 = QStringLiteral("0"); // 1303 (0 against 1000), 1305
    Card03Values w = v;
    w.serial = QStringLiteral("0000003");
    w.a02 = QStringLiteral("A123456789");
    w.a04 = QStringLiteral("200"); // 1311
    // The total (4) is 0 and (13) is 50, which is beyond the tolerance of 10.
    w.a05 = QStringLiteral("50");  // 1310
    w.a07 = QStringLiteral("0");
    Verify({Card01(c), Card03(v), Card03(w)}, c.ban);
    const QString out = m_rules.ClassError()->ComposeErrorStr();
    QStringList codes;
    // Each match is a blank and the bracket, so the four digits of the code start two characters
    // later. Searching on from at + 1 keeps the loop from finding the same entry again.
    for (qsizetype at = out.indexOf(QStringLiteral(" 《")); at >= 0;
         at = out.indexOf(QStringLiteral(" 《"), at + 1))
        codes << out.mid(at + 2, 4);
    // The order is that of the checks and not of the numbers: the format rules 1309 and 1307 come
    // before 1301.
    EXPECT_EQ(codes, QStringList({QStringLiteral("1309"), QStringLiteral("1307"), QStringLiteral("1301"),
                                  QStringLiteral("1302"), QStringLiteral("1303"), QStringLiteral("1305"),
                                  QStringLiteral("1308"), QStringLiteral("1310"), QStringLiteral("1311")}));
    EXPECT_TRUE(m_rules.ClassError()->FatalError());

    // Verify adds to what is there; Clear empties the list.
    m_rules.Verify();
    // The nine entries are there twice, 9 + 9 = 18, because calling Verify directly does not clear
    // the list first.
    EXPECT_EQ(m_rules.ClassError()->Count(), 18);
    m_rules.Clear();
    EXPECT_EQ(m_rules.ClassError()->Count(), 0);
}

// What the verify road does: the rules' entries imported into the main list.
TEST_F(ContentRulesTest, ImportIntoTheMainList)
{
    Verify({Card01(), Card02()});
    TError errors;
    ImportK01Errors(errors, m_rules);
    const QString message = CatalogueText(QStringLiteral("1304")).leftJustified(900);
    // The stored pieces already end with CR and the import breaks the lines once more. Compared
    // with Entry, another CR and indent follow the first 500 characters, and one more CR follows
    // the second piece.
    EXPECT_EQ(errors.ComposeErrorStr(), QStringLiteral("  《1304》   ") + message.left(500) + CR + Sp(13) +
                                            CR + Sp(13) + message.mid(500) + CR + CR + CR + CRLF + CRLF + CR);
    EXPECT_EQ(errors.ErrorListN(), QStringList({QStringLiteral("1304")}));
}

TEST_F(ContentRulesTest, OlderRuleSet)
{
    Card01Values c;
    c.a15 = QString(); // 1332
    Card03Values v;
    v.a02 = QStringLiteral("   ");
    v.a03 = QStringLiteral("1");
    v.a08to15[0] = QStringLiteral("-5"); // A_08 "投資額(4)_合計" in the older table, not allowed negative
    Load({Card01(c), Card03(v)});
    // The cards have to be handed over before Verify runs. This overload applies the older rules:
    // they refuse a negative A_08, which Rule1309Card03 accepts, and report a blank flag as 1332,
    // which Rule1309Card01FlagAndYear accepts.
    m_rules.SetData(m_dm->srPage13C1, m_dm->srPage13C2, m_dm->srPage13C3);
    m_rules.Verify(QString());
    const QString e1309 = B13 + QStringLiteral(" 第2      行 ,３卡〔投資額(4)_合計") + Sp(12) +
                          QStringLiteral("〕【") + Amt(QStringLiteral("-5"), 22) +
                          QStringLiteral("】 金額欄不得為負值\r\n") + B13 +
                          QStringLiteral(" 第2      行 ,３卡 統一編號(2)：【") + Sp(12) +
                          QStringLiteral("          】 欄位空白\r\n");
    EXPECT_EQ(m_rules.ClassError()->ComposeErrorStr(),
              Entry(QStringLiteral("1309"), Lines(e1309), true) +
                  Entry(QStringLiteral("1332"),
                        QStringLiteral(" ") + CRLF + Sp(14) + QStringLiteral("是否需填C4註記為空白")));
}

TEST_F(ContentRulesTest, UnusedLookups)
{
    Load({Card01(), Card03()});
    m_rules.SetData(m_dm->srPage13C1, m_dm->srPage13C2, m_dm->srPage13C3);
    // FieldByName reads from the current record, so the cursor is set first. The field name is
    // found in lower case too.
    m_dm->srPage13C1->First();
    EXPECT_EQ(m_rules.FieldByName(QStringLiteral("a_18")), QStringLiteral("114"));
    EXPECT_EQ(m_rules.C1Find(QStringLiteral("114")), 18);
    EXPECT_EQ(m_rules.C3Find(QStringLiteral("nothing")), -1);
    EXPECT_FALSE(m_rules.C1AccSubExist(QStringLiteral("nothing")));
    // The text grows with the lookups: the two that find nothing leave two lines, each message
    // padded to 100 characters. C1Find, which found its value, adds none.
    EXPECT_EQ(m_rules.NoFindString, B13 + QStringLiteral(" ") +
                                        QStringLiteral("【nothing】不存在的科目代號名稱").leftJustified(100) +
                                        CRLF + B13 + QStringLiteral(" ") +
                                        QStringLiteral("《nothing》不存在的科目代號名稱").leftJustified(100) +
                                        CRLF);
    // Tabs and line ends are removed as well as blanks.
    EXPECT_EQ(TZEL_Page130::AllTrim(QStringLiteral(" \tx \r\n")), QStringLiteral("x"));
}

} // namespace
