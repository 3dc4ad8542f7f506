// The error list and the small routines beside it.

#include "K01Fixture.h"

#include "BaseLib.h"
#include "TextCompat.h"

#include <QFile>

using namespace k01test;

namespace {

// Checks how TError stores, composes, filters and imports error entries, then the text wrapping,
// padding and file helpers used around it. Tests of the list run on K01Test, whose m_dm has to be
// present for an ID to be looked up as fatal; the plain functions need no fixture. An entry's text
// is wrapped when it is added, and an import adds it once more, which explains the expected
// strings of the import test. The fatal flag stays set until Clear.
class ErrorListTest : public K01Test
{
};

// Surrounding blanks are dropped when there are no brackets. Without a closing bracket the text
// comes back whole, while a closing bracket that stands before the opening one gives an empty ID.
TEST(GetStringIdTest, CodeBetweenTheBrackets)
{
    struct Case
    {
        const char16_t *in, *out;
    } cases[] = {
        {u" 《1309》 ", u"1309"}, {u"1309", u"1309"},   {u"《1309》", u"1309"},     {u"x 《02##》y", u"02##"},
        {u"  1309 \t", u"1309"},  {u"》x 《1309", u""}, {u"abc 《12", u"abc 《12"}, {u"", u""},
        {u" 《》 ", u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TError::GetStringId(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST_F(ErrorListTest, ComposeErrorStrOfOneAndTwoEntries)
{
    TError list;
    EXPECT_EQ(list.ComposeErrorStr(), QString());
    list.Add(QStringLiteral(" 《1304》 "), QStringLiteral("M"), QStringLiteral("\r\n\r\n"));
    // The composed text starts with one extra blank. Each entry is then its ID as passed in, two
    // blanks, the text, CR, the detail and CR, so the second entry has one leading blank fewer
    // than the first.
    EXPECT_EQ(list.ComposeErrorStr(),
              QStringLiteral("  《1304》   M") + CR + QStringLiteral("\r\n\r\n") + CR);
    list.Add(QStringLiteral(" 《1305》 "), QStringLiteral("N"), QStringLiteral("d"));
    EXPECT_EQ(list.ComposeErrorStr(), QStringLiteral("  《1304》   M") + CR + QStringLiteral("\r\n\r\n") +
                                          CR + QStringLiteral(" 《1305》   N") + CR + QStringLiteral("d") +
                                          CR);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.FatalError());
    // The list hands out its own address, not a copy.
    EXPECT_EQ(list.ExportError(), &list);
}

TEST_F(ErrorListTest, FatalFlagComesFromTheCatalogue)
{
    TError list;
    list.Add(QStringLiteral(" 《0103》 "), QStringLiteral("m"), QString());
    list.Add(QStringLiteral(" 《9999》 "), QStringLiteral("m"), QString());
    // Neither of the two IDs raises the flag, though both are stored as entries.
    EXPECT_FALSE(list.FatalError());
    EXPECT_EQ(list.Count(), 2);
    // The ID is recognised without its brackets too.
    list.Add(QStringLiteral("1309"), QStringLiteral("m"), QString());
    EXPECT_TRUE(list.FatalError());
    list.Clear();
    EXPECT_FALSE(list.FatalError());
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ErrorListTest, DuplicatesRefusedButFlagStillSet)
{
    TError list;
    list.setCanDuplicate(false);
    // Without the catalogue nothing counts as fatal.
    m_dm.reset();
    list.Add(QStringLiteral(" 《1309》 "), QStringLiteral("first"), QString());
    EXPECT_FALSE(list.FatalError());
    m_dm = std::make_unique<TdmAllPages>();
    list.Add(QStringLiteral(" 《1309》 "), QStringLiteral("second"), QString());
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.FatalError());
    EXPECT_FALSE(list.ComposeErrorStr().contains(QStringLiteral("second")));

    list.setCanDuplicate(true);
    list.Add(QStringLiteral(" 《1309》 "), QStringLiteral("third"), QString());
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(ErrorListTest, PlaceholderIdStoredAs0205)
{
    TError list;
    list.setCanDuplicate(false);
    list.Add(QStringLiteral(" 《02##》 "), QStringLiteral("a"), QString());
    EXPECT_EQ(list.ComposeErrorStr(), QStringLiteral("  《0205》   a") + CR + CR);
    // The duplicate test compares with the ID as passed in.
    list.Add(QStringLiteral(" 《02##》 "), QStringLiteral("b"), QString());
    // The first entry is stored as 0205, which differs from the 02## passed in, so the second is
    // not seen as a duplicate.
    EXPECT_EQ(list.Count(), 2);
    list.Add(QStringLiteral(" 《0205》 "), QStringLiteral("c"), QString());
    // 0205 does match a stored ID, so this one is refused and the count stays at 2.
    EXPECT_EQ(list.Count(), 2);
}

// Text that fits the width comes back unchanged, without a CR. Longer text is cut into pieces,
// each followed by CR, and every piece after the first is indented by 13 blanks. So 501 characters
// give 500, CR, the indent, one character and CR.
TEST(WrapErrorTextTest, PiecesOfFiveHundred)
{
    const QString indent = Sp(13);
    const QString a500(500, QLatin1Char('a'));
    EXPECT_EQ(WrapErrorText(a500, 500), a500);
    EXPECT_EQ(WrapErrorText(a500 + QStringLiteral("b"), 500), a500 + CR + indent + QStringLiteral("b") + CR);
    EXPECT_EQ(WrapErrorText(a500 + a500 + QStringLiteral("bb"), 500),
              a500 + CR + indent + a500 + CR + indent + QStringLiteral("bb") + CR);
    // A width of 0 turns wrapping off.
    EXPECT_EQ(WrapErrorText(a500 + QStringLiteral("b"), 0), a500 + QStringLiteral("b"));
    EXPECT_EQ(WrapErrorText(QString(), 500), QString());

    // U+4E81: its low byte 0x81 leads a double-byte character in CP950, so the cut moves
    // one character forward.
    const QString a499(499, QLatin1Char('a'));
    const QString lead(QChar(0x4E81));
    // The cut after 500 characters would fall right behind the lead character, so it moves in
    // front of it: the first piece has 499 characters and the second has 2.
    EXPECT_EQ(WrapErrorText(a499 + lead + QStringLiteral("b"), 500),
              a499 + CR + indent + lead + QStringLiteral("b") + CR);
    // Two such characters in a row pair up: the second is a trail, the cut stays at 500.
    const QString a498(498, QLatin1Char('a'));
    EXPECT_EQ(WrapErrorText(a498 + lead + lead + QStringLiteral("b"), 500),
              a498 + lead + lead + CR + indent + QStringLiteral("b") + CR);
    // The last piece runs to the end even when it ends in a lead byte.
    EXPECT_EQ(WrapErrorText(a500 + lead, 500), a500 + CR + indent + lead + CR);
    // At width 1, moving the cut in front of the character would leave an empty piece, so each
    // piece keeps its one character.
    EXPECT_EQ(WrapErrorText(QString(3, QChar(0x4E81)), 1),
              lead + CR + indent + lead + CR + indent + lead + CR);
}

// Under UTF-8 no character counts as a lead, so the same text is now cut after exactly 500. The
// code page is process-wide and is put back at the end for the tests that follow.
TEST(WrapErrorTextTest, SingleByteCodePageCutsExactly)
{
    const QString previous = plat::ansiCodePage();
    plat::setAnsiCodePage(QStringLiteral("UTF-8"));
    const QString a499(499, QLatin1Char('a'));
    const QString lead(QChar(0x4E81));
    EXPECT_EQ(WrapErrorText(a499 + lead + QStringLiteral("b"), 500),
              a499 + lead + CR + Sp(13) + QStringLiteral("b") + CR);
    plat::setAnsiCodePage(previous);
}

TEST_F(ErrorListTest, ImportWrapsAgainAndCollectsCodes)
{
    const QString x900(900, QLatin1Char('x'));
    const QString x500(500, QLatin1Char('x'));
    const QString x400(400, QLatin1Char('x'));
    TError rules;
    rules.Add(QStringLiteral(" 《1304》 "), x900, QStringLiteral("\r\n\r\n"));
    rules.Add(QStringLiteral(" 《1305》 "), x500, QStringLiteral("d"));
    rules.Add(QStringLiteral(" 《0103》 "), QStringLiteral("n"), QStringLiteral("d"));
    // The length adds up the first entry's parts: the extra blank, the 8 characters of the ID with
    // its blanks, two blanks, 500 characters, CR, the indent of 13, 400 characters and CR.
    EXPECT_EQ(rules.ComposeErrorStr().left(1 + 8 + 2 + 500 + 1 + 13 + 400 + 1),
              QStringLiteral("  《1304》   ") + x500 + CR + Sp(13) + x400 + CR);

    TError errors;
    // The stored text is already wrapped and 915 characters long: 500, CR, 13, 400, CR. Wrapping
    // it again cuts after the first 500, and the remaining 415, which begin with the old CR and
    // indent, get a further CR and indent in front and a CR behind. The text of exactly 500 passes
    // unchanged both times.
    errors.InportError(&rules);
    // 0103 is not fatal, so it is not copied as an entry; its code appears only in ErrorListY. The
    // codes of the copied entries go to ErrorListN.
    ASSERT_EQ(errors.Count(), 2);
    EXPECT_EQ(errors.ComposeErrorStr(), QStringLiteral("  《1304》   ") + x500 + CR + Sp(13) + CR + Sp(13) +
                                            x400 + CR + CR + CR + QStringLiteral("\r\n\r\n") + CR +
                                            QStringLiteral(" 《1305》   ") + x500 + CR + QStringLiteral("d") +
                                            CR);
    EXPECT_TRUE(errors.FatalError());
    EXPECT_EQ(errors.ErrorListN(), QStringList({QStringLiteral("1304"), QStringLiteral("1305")}));
    EXPECT_EQ(errors.ErrorListY(), QStringList({QStringLiteral("0103")}));

    errors.Clear();
    EXPECT_EQ(errors.Count(), 0);
    // Clear empties the entries and resets the flag but keeps both code lists.
    EXPECT_EQ(errors.ErrorListN().size(), 2);
    EXPECT_EQ(errors.ErrorListY().size(), 1);
}

// An import raises the flag even if it copies no entry, so FatalError can be true while Count is
// 0.
TEST_F(ErrorListTest, ImportOfANonFatalCodeStillMarksTheList)
{
    TError rules;
    rules.Add(QStringLiteral(" 《0103》 "), QStringLiteral("n"), QString());
    EXPECT_FALSE(rules.FatalError());
    TError errors;
    errors.InportError(&rules);
    EXPECT_EQ(errors.Count(), 0);
    EXPECT_TRUE(errors.FatalError());
}

TEST_F(ErrorListTest, ImportIntoItselfCopiesEachEntryOnce)
{
    TError list;
    list.Add(QStringLiteral(" 《1304》 "), QStringLiteral("a"), QString());
    list.Add(QStringLiteral(" 《1305》 "), QStringLiteral("b"), QString());
    // The list grows while it is being read, so the import must stop at the entries present at the
    // start: two become four.
    list.InportError(&list);
    EXPECT_EQ(list.Count(), 4);
    // A null source is ignored.
    list.InportError(nullptr);
    EXPECT_EQ(list.Count(), 4);
}

// The pad is put in front whole until the width is reached, so a longer pad can overshoot: "5" at
// width 4 with "ab" goes through "ab5" to "abab5". Text already wide enough is not shortened, and
// an empty pad leaves the text as it is.
TEST(BaseLibTest, LeftPadStr)
{
    struct Case
    {
        const char *text;
        int width;
        const char *pad, *out;
    } cases[] = {{"5", 4, " ", "   5"},   {"1234", 4, " ", "1234"}, {"12345", 4, " ", "12345"},
                 {"5", 4, "ab", "abab5"}, {"5", 4, "", "5"},        {"7", 2, "0", "07"},
                 {"", 3, "0", "000"},     {"x", 0, "0", "x"}};
    for (const Case &c : cases)
        EXPECT_EQ(LeftPadStr(QString::fromLatin1(c.text), c.width, QString::fromLatin1(c.pad)),
                  QString::fromLatin1(c.out));
}

TEST(BaseLibTest, TextBeforeDotAndDeleteFileIfExists)
{
    EXPECT_EQ(TextBeforeDot(QStringLiteral("04595257.K01")), QStringLiteral("04595257"));
    // The cut is at the first dot, not the last.
    EXPECT_EQ(TextBeforeDot(QStringLiteral("a.b.c")), QStringLiteral("a"));
    EXPECT_EQ(TextBeforeDot(QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(TextBeforeDot(QStringLiteral(".K01")), QString());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(DeleteFileIfExists(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(DeleteFileIfExists(path));
    // A folder is not deleted even though the path exists, and the result is false as for a
    // missing file.
    EXPECT_FALSE(DeleteFileIfExists(dir.path()));
}

} // namespace
