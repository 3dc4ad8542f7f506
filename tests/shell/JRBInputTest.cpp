/*
 * Checks the functions that filter, classify, convert, validate and format input text, called
 * directly without a widget. The filter cases form a parameterised table in which the mode governs
 * the width, the classes decide which characters stay and the symbol list narrows the symbol
 * class. The remaining tests compare fixed inputs with fixed results, and the money tests pass
 * their locale in, so the machine's settings play no part.
 */
#include "JRBInput.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

const QString kAll = DefaultValidSymbols();

struct FilterCase
{
    const char *name;
    TJRBUseBig5Type mode;
    TJRBValidTextType classes;
    QString symbols;
    QString input;
    // The caret counts characters from the start of input; caretAfter is its value once the filter
    // has run.
    int caret;
    QString output;
    int caretAfter;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << c.name;
}

class FilterTable : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(FilterTable, FiltersAndKeepsTheCaret)
{
    const FilterCase &c = GetParam();
    // A copy, because the filter changes the caret through its reference parameter and the case
    // itself is const.
    int caret = c.caret;
    EXPECT_EQ(FilterInputText(c.input, caret, c.mode, c.classes, c.symbols), c.output);
    EXPECT_EQ(caret, c.caretAfter);
}

const TJRBValidTextType kNumber = ceftNumber;
const TJRBValidTextType kUpper = ceftUpperCase;

// The caret steps back when the characters just before it are rejected: 12a with caret 3 gives 12
// and 2. When the character before it stays, the caret keeps its number, even past the end: 1x23
// with caret 4 gives 123 and still 4, so a caller has to limit it to the text. Order matters for
// letters: with capitals alone allowed, cubAllow and cubNo turn abc into ABC, while cubOnly tests
// the class first and drops all three.
INSTANTIATE_TEST_SUITE_P(
    Edges, FilterTable,
    ::testing::Values(
        FilterCase{"letter typed after 12", cubAllow, kNumber, kAll, u"12a"_s, 3, u"12"_s, 2},
        FilterCase{"letter typed at the start", cubAllow, kNumber, kAll, u"a12"_s, 1, u"12"_s, 0},
        FilterCase{"pasted text keeps the caret number", cubAllow, kNumber, kAll, u"1a2b3"_s, 5, u"123"_s, 5},
        FilterCase{"half width to full under cubOnly", cubOnly, ceftAll, kAll, u"a1!"_s, 3, u"ａ１！"_s, 3},
        FilterCase{"square bracket to tortoise shell", cubOnly, ceftAll, kAll, u"["_s, 1, u"〔"_s, 1},
        FilterCase{"Chinese passes cubOnly", cubOnly, ceftAll, kAll, u"營利事業"_s, 4, u"營利事業"_s, 4},
        FilterCase{"full width to half under cubNo", cubNo, ceftAll, kAll, u"ＡＢ　１"_s, 4, u"AB 1"_s, 4},
        FilterCase{"double-byte without partner dropped", cubNo, ceftAll, kAll, u"中é"_s, 2, u""_s, 0},
        FilterCase{"fullwidth full stop has no partner", cubNo, ceftAll, kAll, u"1\uFF0E2。"_s, 4, u"12."_s,
                   4},
        FilterCase{"upper only, cubAllow upper-cases", cubAllow, kUpper, kAll, u"abc"_s, 3, u"ABC"_s, 3},
        FilterCase{"upper only, cubNo upper-cases", cubNo, kUpper, kAll, u"abc"_s, 3, u"ABC"_s, 3},
        FilterCase{"upper only, cubOnly tests the class first", cubOnly, kUpper, kAll, u"abc"_s, 3, u""_s, 0},
        FilterCase{"cubOnly converts an accepted full-width letter's case", cubOnly, kUpper, kAll, u"Aｂ"_s,
                   2, u"ＡＢ"_s, 2},
        FilterCase{"lower only lower-cases full width too", cubAllow, ceftLowerCase, kAll, u"ＡB"_s, 2,
                   u"ａb"_s, 2},
        FilterCase{"symbol not among the valid ones", cubAllow, ceftAll, u"!@#$^*()"_s, u"5%"_s, 2, u"5"_s,
                   1},
        FilterCase{"fullwidth ! passes cubAllow unchanged", cubAllow, ceftAll, u"!@#$^*()"_s, u"！"_s, 1,
                   u"！"_s, 1},
        FilterCase{"fullwidth ! becomes half width under cubNo", cubNo, ceftAll, u"!@#$^*()"_s, u"！"_s, 1,
                   u"!"_s, 1},
        FilterCase{"double-byte always passes cubAllow", cubAllow, kNumber, kAll, u"中1a"_s, 3, u"中1"_s, 2},
        FilterCase{"blank is its own class", cubAllow, kNumber, kAll, u"1 2"_s, 2, u"12"_s, 1},
        FilterCase{"rejected character before the caret", cubAllow, kNumber, kAll, u"1x23"_s, 4, u"123"_s,
                   4}));

TEST(SymbolTable, DefaultValidSymbolsAreTheTableWithASecondHyphen)
{
    EXPECT_EQ(DefaultValidSymbols(), u"!@#$%^&*()_+~{}:\"|<>?-=`[];'\\,.-/"_s);
    // One more than the table, because the hyphen occurs both after the question mark and before
    // the final slash.
    EXPECT_EQ(DefaultValidSymbols().size(), 33);
    EXPECT_EQ(TableSymbols().size(), 32);
}

// Every pair of the table converts both ways; eight rows are not at +0xFEE0, which a shortcut
// would get wrong.
TEST(SymbolTable, WidthRoundTrip)
{
    // The blank comes first, followed by the 32 symbols, which makes 33 rows; both strings must
    // keep the same order.
    const QString half = u" !@#$%^&*()_+~{}:\"|<>?-=`[];'\\,./"_s;
    const QString full =
        u"　！＠＃＄％\uFE3F＆＊（）＿＋～｛｝：\u201D｜＜＞？－＝\u2035\u3014\u3015；\u2019＼，\u3002／"_s;
    // The loop indexes both strings with one counter, so unequal lengths must stop the test here.
    ASSERT_EQ(half.size(), 33);
    ASSERT_EQ(full.size(), 33);
    int offTheRange = 0;
    for (qsizetype i = 0; i < half.size(); ++i) {
        QChar c = half.at(i);
        ASSERT_TRUE(ToFullWidth(c)) << i;
        EXPECT_EQ(c, full.at(i)) << "row " << i + 1;
        ASSERT_TRUE(ToHalfWidth(c)) << i;
        EXPECT_EQ(c, half.at(i)) << "row " << i + 1;
        // The eight rows are the blank, the caret sign, the double quote, the backquote, both
        // square brackets, the apostrophe and the full stop.
        if (full.at(i).unicode() != half.at(i).unicode() + 0xFEE0)
            ++offTheRange;
    }
    EXPECT_EQ(offTheRange, 8);
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        QChar x(c);
        ASSERT_TRUE(ToFullWidth(x));
        // Letters do follow the fixed distance: a is 0x61, and 0x61 + 0xFEE0 = 0xFF41.
        EXPECT_EQ(x.unicode(), 0xFF41 + (c - u'a'));
    }
    // This character lies at the fixed distance from the full stop, but the table pairs the full
    // stop with U+3002. The conversion therefore reports failure and leaves the character as it
    // was.
    QChar stop(0xFF0E);
    EXPECT_FALSE(ToHalfWidth(stop));
    EXPECT_EQ(stop.unicode(), 0xFF0E);
    QChar chinese(u'中');
    EXPECT_FALSE(ToFullWidth(chinese));
}

TEST(CharClass, ByRangeThenBySymbol)
{
    EXPECT_EQ(CharClassOf(QChar(0x3000), kAll), ceftSpace);
    EXPECT_EQ(CharClassOf(QChar(0xFF19), kAll), ceftNumber);
    EXPECT_EQ(CharClassOf(QChar(0xFF3A), kAll), ceftUpperCase);
    EXPECT_EQ(CharClassOf(QChar(u'q'), kAll), ceftLowerCase);
    EXPECT_EQ(CharClassOf(QChar(0x3014), kAll), ceftSymbol); // 〔 is the full-width [
    // The class depends on the list passed in: the half-width partner [ is not in it, so the
    // bracket belongs to no class.
    EXPECT_EQ(CharClassOf(QChar(0x3014), u"!"_s), ceftNone);
    EXPECT_EQ(CharClassOf(QChar(u'中'), kAll), ceftNone);
}

TEST(CheckMask, Normalisation)
{
    EXPECT_EQ(NormalizeCheckMask(u"99-99"_s), u"9999"_s);
    // C counts in pairs. A single C is dropped, and of three the odd one goes.
    EXPECT_EQ(NormalizeCheckMask(u"9CE"_s), u"9E"_s);
    EXPECT_EQ(NormalizeCheckMask(u"CCC"_s), u"CC"_s);
    // Letters are upper-cased before the test, x is dropped, and the blank and the symbol stay.
    EXPECT_EQ(NormalizeCheckMask(u"cc9x e!"_s), u"CC9 E!"_s);
    EXPECT_EQ(NormalizeCheckMask(QString()), QString());
}

TEST(CheckMask, Mismatch)
{
    // A pair CC takes one double-byte character, so CC9 fits the two characters 中1 but not ab1,
    // and 中12 is too long. The digit, letter and blank places accept half width only.
    struct Case
    {
        QString mask, text;
        bool mismatch;
    } cases[] = {
        {u"CC9"_s, u"中1"_s, false},   {u"CC9"_s, u"ab1"_s, true},    {u"CC9"_s, u"中12"_s, true},
        {u"9 E!"_s, u"1 a!"_s, false}, {u"9 E!"_s, u"1　a!"_s, true}, {u"99"_s, QString(), true},
        {u"E"_s, u"é"_s, true},        {u"9"_s, u"１"_s, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckMaskMismatch(c.mask, c.text, kAll), c.mismatch)
            << qPrintable(c.mask + u" / "_s + c.text);
}

TEST(ErrorText, Reasons)
{
    EXPECT_EQ(BuildInputErrorText(u"統一編號"_s, true, false), u"【統一編號】不可為空白，請重新輸入！"_s);
    EXPECT_EQ(BuildInputErrorText(u"統一編號"_s, false, true), u"【統一編號】格式錯誤，請重新輸入！"_s);
    EXPECT_EQ(BuildInputErrorText(u"統一編號"_s, true, true),
              u"【統一編號】不可為空白且格式錯誤，請重新輸入！"_s);
    EXPECT_TRUE(IsSpacesOnly(u"　 "_s));
    EXPECT_FALSE(IsSpacesOnly(u" x"_s));
}

TEST(Money, FormatsWithTheLocale)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case
    {
        QString text;
        // Zero and -1 both give no decimals. Halves round away from zero: 0.5 shows as 1, -0.5 as
        // -1, and -1234567.125 ends in .13.
        int percision;
        // Refers to the locals above, which outlive the table.
        const QLocale &locale;
        QString shown;
    } cases[] = {
        {u"1234.5"_s, 2, us, u"1,234.50"_s},
        // A text the edit formatted before keeps its separators; it must read back, not as 0.
        {u"1,234.50"_s, 2, us, u"1,234.50"_s},
        {u"-1234567.125"_s, 2, us, u"-1,234,567.13"_s},
        {u"0.5"_s, 0, us, u"1"_s},
        {u"-0.5"_s, -1, us, u"-1"_s},
        {u" 12 "_s, 0, us, u"12"_s},
        {u"1.5E3"_s, 1, us, u"1,500.0"_s},
        {u"abc"_s, 2, us, u"0.00"_s},
        {u"12..5"_s, 2, us, u"0.00"_s},
        {u"1.234,5"_s, 2, de, u"1.234,50"_s},
        {u"0.000049"_s, 6, us, u"0.000000"_s},
    };
    // Text that cannot be read shows as zero. The row 0.000049 also shows zero at six decimals,
    // because an amount is held in ten-thousandths and 0.49 of one rounds to none.
    for (const Case &c : cases)
        EXPECT_EQ(FormatMoneyText(c.text, c.percision, c.locale), c.shown) << qPrintable(c.text);
}

TEST(Money, CurrencyRange)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The value is a count of ten-thousandths, so this amount is exactly the largest 64-bit
    // integer. One step more gives no value instead of wrapping round.
    EXPECT_EQ(ReadCurrency(u"922337203685477.5807"_s, us), std::numeric_limits<qint64>::max());
    EXPECT_FALSE(ReadCurrency(u"922337203685477.5808"_s, us).has_value());
    // Half of one ten-thousandth rounds up to 1.
    EXPECT_EQ(ReadCurrency(u"0.00005"_s, us), 1);
    EXPECT_FALSE(ReadCurrency(u"1,2,"_s, us).has_value());
    EXPECT_TRUE(IsFloatText(u"-1.5e-3"_s, us));
    // Group separators are refused here, although the money format reads them.
    EXPECT_FALSE(IsFloatText(u"1,000"_s, us));
    EXPECT_TRUE(IsIntegerText(u"-42"_s));
    EXPECT_FALSE(IsIntegerText(u"4.2"_s));
}

} // namespace
