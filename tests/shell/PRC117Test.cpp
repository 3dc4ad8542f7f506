/*
 * Checks the printed notice that BuildPRC117Lines makes from cards 01, 02 and 03, line by line and
 * column by column. Notice loads a set of card records into the data module and passes its three
 * card sets on with a fixed print date. The layout has fixed columns counted in characters, so the
 * expected lines are put together from padded pieces, and the number of lines depends on whether
 * there are investor cards: 31 with two of them, 23 with none.
 */
#include "PRC117.h"
#include "K01Fixture.h"
#include "TextCompat.h"

using namespace k01test;

namespace {
class PRC117Test : public K01Test
{
protected:
    QStringList Notice(const QStringList &lines)
    {
        Load(lines);
        return BuildPRC117Lines(*m_dm->srPage13C1, *m_dm->srPage13C2, *m_dm->srPage13C3,
                                QStringLiteral("1140601"));
    }
};

// Builds a format such as %-30s or %15s and fills it, blanks going after the text when left is
// true and before it otherwise. "2,500,000" has 9 characters, so a width of 15 puts 6 blanks in
// front.
QString pad(const QString &text, int width, bool left)
{
    return plat::format(left ? QStringLiteral("%-") + QString::number(width) + QStringLiteral("s")
                             : QStringLiteral("%") + QString::number(width) + QStringLiteral("s"),
                        {text});
}
} // namespace

// The minus sign takes no part in the grouping, and fourteen digits go far beyond a 32-bit number.
TEST(PRC117Amount, GroupsThousandsAndKeepsTheSign)
{
    EXPECT_EQ(FormatPRC117Amount(0), QStringLiteral("0"));
    EXPECT_EQ(FormatPRC117Amount(999), QStringLiteral("999"));
    EXPECT_EQ(FormatPRC117Amount(1000), QStringLiteral("1,000"));
    EXPECT_EQ(FormatPRC117Amount(-1234567), QStringLiteral("-1,234,567"));
    EXPECT_EQ(FormatPRC117Amount(99999999999999), QStringLiteral("99,999,999,999,999"));
}

TEST_F(PRC117Test, LinesOfACleanFilingWithInvestors)
{
    // The first amount appears on notice[5] and the third on notice[7], where text that is no
    // number must still fill its 22 columns.
    Card01Values c1;
    c1.amounts[0] = QStringLiteral("2500000");
    c1.amounts[2] = QStringLiteral("abc"); // not a number: prints 0
    Card03Values first, second;
    second.serial = QStringLiteral("0000003");
    second.a07 = QStringLiteral("1500000");
    const QStringList notice = Notice({Card00(), Card01(c1), Card02(), Card03(first), Card03(second)});
    ASSERT_EQ(notice.size(), 31);
    // Widths count characters: 40 + 1 + 39, and 5 + 1 + 50 + 1 + 46 + 1 + 20.
    EXPECT_TRUE(notice[0].startsWith(QString(41, QLatin1Char(' ')) + QStringLiteral("＊＊＊     投資人")));
    EXPECT_EQ(notice[0].size(), 80);
    EXPECT_EQ(notice[2].size(), 124);
    EXPECT_TRUE(notice[2].startsWith(QStringLiteral("      報表代號：ZEL117P1 ")));
    // The last field is 20 wide: five characters of label and seven of date leave 8 blanks.
    EXPECT_TRUE(notice[2].endsWith(QStringLiteral(" 製表日期：1140601") + QString(8, QLatin1Char(' '))));
    EXPECT_EQ(notice[3], QStringLiteral("      統一編號：04595257"));
    EXPECT_EQ(notice[4], QString(141, QLatin1Char('-')));
    EXPECT_EQ(notice[5], QStringLiteral("      ") +
                             pad(QStringLiteral("本年度已收資本總額        （Ａ）  "), 30, true) +
                             QStringLiteral("      ") + pad(QStringLiteral("2,500,000"), 15, false) +
                             QStringLiteral("     "));
    EXPECT_TRUE(notice[7].contains(QStringLiteral("核准日期      113/03/15")));
    EXPECT_TRUE(notice[7].contains(pad(QStringLiteral("0"), 22, false) + QStringLiteral("      核准日期")));
    EXPECT_TRUE(notice[8].endsWith(QStringLiteral("核准文號      ") +
                                   pad(QStringLiteral("經授字第11300012345號"), 30, true)));
    EXPECT_TRUE(notice[9].contains(QStringLiteral("預計完工日期   114/12/31")));
    EXPECT_EQ(notice[21], QStringLiteral("      合計　") + QString(11, QLatin1Char(' ')));
    // Two investor cards were loaded, so the count is 2, set left in 52 columns.
    EXPECT_EQ(notice[22], QStringLiteral("      ") + pad(QStringLiteral("輸 入 筆 數 ："), 30, true) +
                              QLatin1Char(' ') + pad(QStringLiteral("2"), 52, true));
    EXPECT_TRUE(notice[25].endsWith(QStringLiteral("0") + QString(51, QLatin1Char(' '))));
    // The second card brings 1,500,000, which leaves 1,000 for the first card with its default
    // amount.
    EXPECT_TRUE(notice[29].contains(QStringLiteral("投資人投資總額：") + QString(20, QLatin1Char(' ')) +
                                    QStringLiteral("1,501,000")));
    EXPECT_EQ(notice[30], QString(141, QLatin1Char('-')));
}

TEST_F(PRC117Test, WithoutInvestorsEndsAfterTheTotalLine)
{
    // Both arguments of card 02 are empty, which takes away the approval date and the planned
    // completion date.
    const QStringList notice = Notice({Card00(), Card01(), Card02(QStringLiteral(""), QStringLiteral(""))});
    ASSERT_EQ(notice.size(), 23);
    EXPECT_TRUE(notice[21].startsWith(QStringLiteral("      合計　")));
    EXPECT_EQ(notice[22], QString(141, QLatin1Char('-')));
    // No approval date: the label stays, the date part goes.
    EXPECT_TRUE(notice[7].endsWith(QStringLiteral("核准日期  ")));
    EXPECT_TRUE(notice[9].endsWith(QStringLiteral("預計完工日期")));
}

TEST_F(PRC117Test, ApprovalNumberOfTwentyCharactersIsSplitAfterNineteen)
{
    QString line = Card02();
    // Swaps the default approval number inside the finished record. If that default no longer
    // matched, replace would change nothing and the check below would fail. The new number has 19
    // letters, an ideographic space and a T; the notice shows one plain blank before the T.
    line.replace(QStringLiteral("經授字第11300012345號"), QStringLiteral("ABCDEFGHIJKLMNOPQRS\u3000T"));
    const QStringList notice = Notice({Card00(), Card01(), line});
    EXPECT_TRUE(notice[8].endsWith(QStringLiteral("ABCDEFGHIJKLMNOPQRS T") + QString(10, QLatin1Char(' '))));
}
