// The records data module: the compiled-in catalogue, the loading handler and card routing.

#include "K01Fixture.h"

#include "BaseLib.h"
#include "Exceptions.h"
#include "SafeWriteFault.h"
#include "TempTree.h"
#include "TextCompat.h"
#include "Utf8Check.h"
#include "VerCtrls.h"
#include "WaitIndicator.h"
#include "WorkCopy.h"

#include <QDir>
#include <QFile>

using namespace k01test;

namespace {

// Reads from the row the record stands on, so a caller moves there first with First, Next or Last,
// or relies on a lookup that left the record on its row.
QString Field(TStructRecord *rec, const char *name)
{
    return rec->FieldByName(QString::fromLatin1(name))->AsString();
}

class DataModuleTest : public K01Test
{
};

TEST_F(DataModuleTest, CatalogueHoldsEveryCodeWithItsFlag)
{
    EXPECT_EQ(m_dm->srError->Count(), 512);
    EXPECT_EQ(m_dm->srError->RecordName(), QStringLiteral("TZEL_ERROR"));
    // Codes are compared as they stand, with their blanks: " 001" is found as fatal, but "001" and
    // "1309 " are not, although "1309" is. An unknown code such as "9999" counts as not fatal.
    struct Case
    {
        const char *code;
        bool fatal;
    } cases[] = {{"1309", true},  {"0103", false}, {"9999", false}, {"001", false}, {" 001", true},
                 {"AH02", false}, {"2104", false}, {"1216", true},  {"0018", true}, {"1309 ", false}};
    for (const Case &c : cases)
        EXPECT_EQ(m_dm->IsFatalErrorCode(QString::fromLatin1(c.code)), c.fatal) << c.code;

    int fatal = 0;
    // The field object is fetched once and follows the record's current row, so the loop reads a
    // new value after each Next.
    TXField *flag = m_dm->srError->FieldByName(QStringLiteral("FATAL_ERROR"));
    for (m_dm->srError->First(); !m_dm->srError->Eof(); m_dm->srError->Next())
        fatal += flag->AsString() == QStringLiteral("Y");
    // The catalogue has 512 codes and 33 of them are not fatal, which leaves 479. A changed flag
    // in the catalogue shows up here even if its code is not in the cases above.
    EXPECT_EQ(fatal, 512 - 33);
}

TEST_F(DataModuleTest, CatalogueTextsArePaddedTo900)
{
    const QString text = m_dm->GetErrorCodeText(QStringLiteral("1304"));
    // The padding is part of the returned text, so the comparisons below trim the right end before
    // they look at the wording.
    EXPECT_EQ(text.size(), 900);
    EXPECT_TRUE(text.startsWith(QStringLiteral(":第９頁缺營利事業投資人明細及分配盈餘表03卡。")));
    EXPECT_EQ(plat::trimRight(text), QStringLiteral(":第９頁缺營利事業投資人明細及分配盈餘表03卡。"));
    EXPECT_EQ(plat::trimRight(m_dm->GetErrorCodeText(QStringLiteral("0018"))),
              QStringLiteral(":資料型態檢查不符。"));
    // A code whose text no one gave carries its own placeholder.
    EXPECT_EQ(plat::trimRight(m_dm->GetErrorCodeText(QStringLiteral("0103"))),
              QStringLiteral(":錯誤代碼0103"));
    EXPECT_EQ(plat::trimRight(m_dm->GetErrorCodeText(QStringLiteral(" 001"))),
              QStringLiteral(":錯誤代碼001"));
    // The lookup leaves the catalogue on the row it found.
    EXPECT_EQ(Field(m_dm->srError, "R_01"), QStringLiteral(" 001"));
    // A lookup that finds its code must not open a message box.
    EXPECT_TRUE(m_presenter.boxes().empty());
}

TEST_F(DataModuleTest, MissingCodeShowsItsBoxAndGivesEmptyText)
{
    // The answer to the box is set up before the lookup, because the box opens inside
    // GetErrorCodeText.
    m_presenter.expectBox(plat::Ok);
    EXPECT_EQ(m_dm->GetErrorCodeText(QStringLiteral("9999")), QString());
    ASSERT_EQ(m_presenter.boxes().size(), 1u);
    EXPECT_EQ(m_presenter.boxes()[0].text, QStringLiteral("找不到錯誤代碼"));
    // The failed search ran through the whole catalogue and leaves it past the last row, so a
    // caller cannot read a field there as it can after a hit.
    EXPECT_TRUE(m_dm->srError->Eof());
}

// The catalogue loads as fixed-width rows even when a separated record was decided on
// before the module was made.
TEST_F(DataModuleTest, CatalogueBuiltAfterAnEarlierLoad)
{
    Load({Card01(), Card03()});
    // A second module is built while the fixture's own module already holds loaded cards; its
    // catalogue must still come out with the full count and the right flags.
    TdmAllPages second;
    EXPECT_EQ(second.srError->Count(), 512);
    EXPECT_TRUE(second.IsFatalErrorCode(QStringLiteral("1301")));
    EXPECT_FALSE(second.IsFatalErrorCode(QStringLiteral("0105")));
}

TEST_F(DataModuleTest, ExecVersionIsMajorAndTwoDigitMinor)
{
    const TVersionControl *version = m_dm->VersionControl1;
    // Rules out a version of 0.0, for which both sides of the next comparison would read "000"
    // whether or not a version had been found.
    EXPECT_GT(version->FileVersionMajor() + version->FileVersionMinor(), 0);
    // The minor part is padded on the left to two digits: major 3 and minor 7 give "307", minor 12
    // gives "312".
    EXPECT_EQ(m_dm->ExecVersion,
              QString::number(version->FileVersionMajor()) +
                  QString::number(version->FileVersionMinor()).rightJustified(2, QLatin1Char('0')));
    EXPECT_TRUE(m_dm->ServerVersion.isEmpty());
}

TEST_F(DataModuleTest, RoutesEveryLineToOneCard)
{
    // The last two lines are built by hand to reach card 03 with the real one. The key separator
    // turns the first into number, 100, 0000 and x; the second gets a single "|" after its twelfth
    // character, so it has no complete key, and its first 8 characters still match the business
    // number.
    Load({Card00(), Card01(), Card02(), Card03(), Ban + QStringLiteral("|1000000|x"),
          Ban + QStringLiteral("0000003")});
    EXPECT_EQ(m_dm->FatalErrorCount, 0);
    EXPECT_FALSE(m_dm->FatalError);
    EXPECT_TRUE(m_dm->FatalErrorMessage.isEmpty());
    EXPECT_EQ(m_dm->srPage13C0->Count(), 1);
    EXPECT_EQ(m_dm->srPage13C1->Count(), 1);
    EXPECT_EQ(m_dm->srPage13C2->Count(), 1);
    // Card03() and both handmade lines end up here, so a line that fits no other card is kept as
    // card 03 and not as garbage.
    EXPECT_EQ(m_dm->srPage13C3->Count(), 3);
    EXPECT_EQ(m_dm->srGarbage->Count(), 0);
    EXPECT_EQ(m_dm->srErrorLoading->Count(), 0);

    m_dm->srPage13C0->First();
    EXPECT_EQ(Field(m_dm->srPage13C0, "R_02"), QStringLiteral("A00"));
    EXPECT_EQ(Field(m_dm->srPage13C0, "R_03"), QStringLiteral("0000"));
    m_dm->srPage13C1->First();
    EXPECT_EQ(Field(m_dm->srPage13C1, "A_18"), QStringLiteral("114"));
    // Text() gives the field in its full width with blanks on the right. The value 2 is the
    // position of the line in the file, not the row within the card.
    EXPECT_EQ(m_dm->srPage13C1->FieldByName(QStringLiteral("FromLineNo"))->Text(), QStringLiteral("2      "));
    m_dm->srPage13C2->First();
    EXPECT_EQ(Field(m_dm->srPage13C2, "A_02"), QStringLiteral("1130315"));
    m_dm->srPage13C3->First();
    EXPECT_EQ(Field(m_dm->srPage13C3, "A_02"), QStringLiteral("A123456789"));
    // Moves on to the line built with 1000000, whose seven digits were split into 100 and 0000.
    m_dm->srPage13C3->Next();
    EXPECT_EQ(Field(m_dm->srPage13C3, "R_02"), QStringLiteral("100"));
    EXPECT_EQ(Field(m_dm->srPage13C3, "R_03"), QStringLiteral("0000"));
}

// The routing table on its own, with lines offered as the record file offers them.
TEST_F(DataModuleTest, RoutingTable)
{
    struct Case
    {
        const char *line;
        // Index into the cards array below. A00 with 0000 is card 00, 000 with 0000 is card 01,
        // 000 with 0001 is card 02, and the rest falls to card 03, including a lower-case a00, a
        // missing part and an empty line.
        int card;
    } cases[] = {{"04595257|A00|0000|x", 0},
                 {"04595257|000|0000|x", 1},
                 {"04595257|000|0001|x", 2},
                 {"04595257|100|0000|x", 3},
                 {"04595257|000|0002", 3},
                 {"045952570000000", 3},
                 {"04595257|A00|0001", 3},
                 {"04595257|a00|0000", 3},
                 {"04595257|000|0000", 1},
                 {"04595257|000", 3},
                 {"", 3}};
    // Ordered by card number so that the index equals the expected card; the record file links the
    // same records in another order.
    TStructRecord *cards[] = {m_dm->srPage13C0, m_dm->srPage13C1, m_dm->srPage13C2, m_dm->srPage13C3};
    for (const Case &c : cases) {
        const QByteArray bytes(c.line);
        for (int card = 0; card < 4; ++card) {
            // Reset for each card, so that an acceptance by one handler cannot be taken for the
            // next one's answer.
            bool accept = false;
            cards[card]->OnRecordFetchBytes(cards[card], 1, bytes, accept);
            // Every line is offered to all four handlers and must be taken by the expected one and
            // refused by the other three. Two acceptances would make the result depend on the
            // order in which the cards are asked.
            EXPECT_EQ(accept, card == c.card) << c.line << " card " << card;
        }
    }
}

TEST_F(DataModuleTest, LineWithoutSeparatorLandsInCard03)
{
    // Loaded as it stands (no key separator), so the line holds no "|" at all.
    Load({QStringLiteral("04595257A000000")}, Ban, false);
    // With separators the same characters would be the key of card 00; without any "|" the line is
    // not recognised as that and card 03 takes it.
    EXPECT_EQ(m_dm->srPage13C3->Count(), 1);
    EXPECT_EQ(m_dm->srPage13C0->Count(), 0);
    EXPECT_EQ(m_dm->srGarbage->Count(), 0);
    EXPECT_EQ(m_dm->FatalErrorCount, 0); // its first 8 characters are the business number
}

// Keeps the captions in the order they arrive and ignores the opening and closing of the
// indicator.
class CaptionRecorder final : public TWaitIndicator
{
public:
    void ShowWait(const QString &) override {}
    void CloseWait() override {}
    void SetWaitCaption(const QString &caption) override { captions << caption; }
    QStringList captions;
};

TEST_F(DataModuleTest, LoadingWritesItsLineIntoTheWaitCaption)
{
    CaptionRecorder recorder;
    SetWaitIndicator(&recorder);
    Load({Card00(), Card01(), Card03()});
    // Has to come before the assertions: a failed ASSERT leaves the function at once, and the
    // indicator would then still point to the destroyed local recorder.
    SetWaitIndicator(nullptr);
    ASSERT_FALSE(recorder.captions.isEmpty());
    // The number in brackets is the line being loaded, so the caption is written from the first
    // line on.
    EXPECT_EQ(recorder.captions.first(), QStringLiteral("請稍候...Wait...(1)"));
}

TEST_F(DataModuleTest, ForeignBusinessNumbersStopAfter70)
{
    QStringList lines;
    // The serials run from 0000002 to 0000101, so after the split the lines read 000|0002 to
    // 000|0101 and none has the key of card 01 or 02. They all go to card 03, which lets its row
    // count tell how far the load came.
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("12345675|%1|x").arg(i + 2, 7, 10, QLatin1Char('0'));
    Load(lines);
    EXPECT_TRUE(m_dm->FatalError);
    // A foreign number is a finding but the line is still accepted; the load ends when the count
    // reaches 70, with 30 lines not looked at.
    EXPECT_EQ(m_dm->FatalErrorCount, 70);
    const QStringList findings = m_dm->FatalErrorMessage.split(QStringLiteral("\r\n"));
    // 70 finding lines, an empty line, the limit line, and the empty rest after the last CR LF.
    ASSERT_EQ(findings.size(), 73);
    EXPECT_EQ(findings[0],
              QStringLiteral("　第　   1　行【04595257.K01】檔案：「統一編號」資料與檔名不符，無法審核！"));
    EXPECT_EQ(findings[69],
              QStringLiteral("　第　  70　行【04595257.K01】檔案：「統一編號」資料與檔名不符，無法審核！"));
    EXPECT_EQ(findings[70], QString());
    EXPECT_EQ(findings[71], QStringLiteral("　　格式錯誤資料超過７０筆，以下資料行數不詳列！"));
    EXPECT_EQ(findings[72], QString());
    // The load stopped at line 71: the file is closed and the cards keep lines 1 to 70.
    EXPECT_EQ(m_dm->sfK01->Count(), 0);
    EXPECT_FALSE(m_dm->sfK01->Active());
    EXPECT_EQ(m_dm->srPage13C3->Count(), 70);
    // The card's last row carries line number 70, so the rows kept are the first ones of the file
    // and the line that ended the load added none.
    m_dm->srPage13C3->Last();
    EXPECT_EQ(m_dm->srPage13C3->FieldByName(QStringLiteral("FromLineNo"))->AsNumber(), 70);
}

TEST_F(DataModuleTest, FindingOfTheCallerCountsTowardTheLimit)
{
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("12345675|%1|x").arg(i + 2, 7, 10, QLatin1Char('0'));
    // The file and the module's fields are set up by hand here, because the caller's finding must
    // be in place before the load starts.
    const QString path = m_dir.filePath(QStringLiteral("callers"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    file.close();

    m_dm->FMainBAN = Ban;
    m_dm->TxtExt = QStringLiteral(".K01");
    m_dm->FatalErrorMessage = QStringLiteral("caller\r\n");
    // Message, count and flag are set together, as a caller with one finding of its own would
    // leave them.
    m_dm->FatalErrorCount = 1;
    m_dm->FatalError = true;
    AttachK01WorkCopy(*m_dm, path);
    m_dm->sfK01->Execute();

    EXPECT_EQ(m_dm->FatalErrorCount, 70);
    // One of the 70 places is taken already, so 69 lines are accepted and give 69 findings before
    // the load stops.
    EXPECT_EQ(m_dm->srPage13C3->Count(), 69);
    EXPECT_EQ(m_dm->FatalErrorMessage.count(QStringLiteral("資料與檔名不符")), 69);
    // Findings are added after the caller's text and do not replace it; the limit line comes last.
    EXPECT_TRUE(m_dm->FatalErrorMessage.startsWith(QStringLiteral("caller\r\n　第　   1　行")));
    EXPECT_TRUE(m_dm->FatalErrorMessage.endsWith(
        QStringLiteral("\r\n　　格式錯誤資料超過７０筆，以下資料行數不詳列！\r\n")));
}

TEST_F(DataModuleTest, LineNumbersArePaddedToFourCharacters)
{
    // Four is a minimum width: 5 becomes three blanks and a 5, while 12345 keeps its five digits
    // and is not cut.
    struct Case
    {
        int lineNo;
        const char *shown;
    } cases[] = {{5, "   5"}, {1234, "1234"}, {12345, "12345"}};
    for (const Case &c : cases) {
        // The handler appends to the message and raises the count, so both are cleared for each
        // case to compare one finding by itself.
        m_dm->FatalErrorMessage.clear();
        m_dm->FatalErrorCount = 0;
        m_dm->FMainBAN = Ban;
        m_dm->TxtExt = QStringLiteral(".K01");
        bool accept = true, stop = false;
        // The event is raised directly, which allows line numbers such as 12345 without a file of
        // that length.
        m_dm->sfK01->OnLoadingRecordWithBytes(m_dm->sfK01, c.lineNo, QByteArray("12345675|000|0000|1"),
                                              accept, stop);
        // Both flags keep the values they came in with: the mismatch does not refuse the line, and
        // one finding is far from the limit that stops the load.
        EXPECT_TRUE(accept);
        EXPECT_FALSE(stop);
        EXPECT_EQ(m_dm->FatalErrorMessage,
                  QStringLiteral("　第　") + QString::fromLatin1(c.shown) +
                      QStringLiteral("　行【04595257.K01】檔案：「統一編號」資料與檔名不符，無法審核！\r\n"));
    }
}

TEST_F(DataModuleTest, BusinessNumberOfTheLine)
{
    // Two "|" or more: the text before the first; fewer: the first 8 characters. A U+FEFF
    // in front of the number is a character of it (it used to vanish in decoding).
    struct Case
    {
        // The number of "|" decides how the business number is taken. "045952571|000" has one, so
        // its first 8 characters are used and match, although nine stand before the "|". "0459525
        // |000|1" has two, so the text before the first is compared with its blank and differs.
        const char *line;
        bool mismatch;
    } cases[] = {{"04595257|A00|0000", false},
                 {"04595257|A00", false},
                 {"0459525|A00|0000", true},
                 {"045952571|000", false},
                 {"0459525 |000|1", true},
                 {"04595257", false},
                 {"\xEF\xBB\xBF"
                  "04595257|A00|0000",
                  true},
                 {"\xEF\xBB\xBF"
                  "04595257",
                  true}};
    for (const Case &c : cases) {
        // Starting from zero makes the count after the call either 0 or 1, which is read as the
        // answer for this line.
        m_dm->FatalErrorCount = 0;
        m_dm->FMainBAN = Ban;
        bool accept = true, stop = false;
        m_dm->sfK01LoadingRecordWithBytes(m_dm->sfK01, 1, QByteArray(c.line), accept, stop);
        EXPECT_EQ(m_dm->FatalErrorCount, c.mismatch ? 1 : 0) << c.line;
    }
}

TEST_F(DataModuleTest, LineThatIsNotUtf8FailsTheLoad)
{
    const QString path = m_dir.filePath(QStringLiteral("bad"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The key is a valid one of card 01 and the bad bytes stand in a later field, so the whole
    // line has to be checked and not just the part that routes it.
    file.write(QByteArray("04595257|000|0000|\xff\xfe|x\r\n"));
    file.close();
    m_dm->FMainBAN = Ban;
    AttachK01RecordFile(*m_dm, path);
    // The file is attached without an error; the bad text is noticed when Execute reads the line,
    // and no card row may come of it.
    EXPECT_THROW(m_dm->sfK01->Execute(), Exception);
    EXPECT_EQ(m_dm->srPage13C1->Count(), 0);
}

TEST_F(DataModuleTest, ClearEmptiesCardsAndCollectorsButNotTheCatalogue)
{
    Load({Card00(), Card01(), Card02(), Card03()});
    // Put in by hand, since the four loaded lines each find their card and would leave the garbage
    // record empty before Clear.
    m_dm->srGarbage->AddGarbageData(1, QByteArray("x|y|z|w"));
    m_dm->Clear();
    for (TStructRecord *r : {m_dm->srPage13C0, m_dm->srPage13C1, m_dm->srPage13C2, m_dm->srPage13C3,
                             m_dm->srGarbage, m_dm->srErrorLoading})
        EXPECT_EQ(r->Count(), 0) << r->Name().toStdString();
    // The catalogue is filled when the module is made, not by a load, so emptying it here would
    // leave later lookups without their texts.
    EXPECT_EQ(m_dm->srError->Count(), 512);
}

TEST_F(DataModuleTest, CardsAreLinkedInTheirOrder)
{
    // The cards are linked as 01, 02, 03 and then 00, not in the order of their numbers.
    const auto &linked = m_dm->sfK01->LinkRecord();
    ASSERT_EQ(linked.size(), 4u);
    EXPECT_EQ(linked[0], m_dm->srPage13C1);
    EXPECT_EQ(linked[1], m_dm->srPage13C2);
    EXPECT_EQ(linked[2], m_dm->srPage13C3);
    EXPECT_EQ(linked[3], m_dm->srPage13C0);
    EXPECT_EQ(m_dm->sfK01->LeakedRecord(), m_dm->srGarbage);
    EXPECT_EQ(m_dm->sfK01->LoadingErrorRecord(), m_dm->srErrorLoading);
    EXPECT_EQ(m_dm->srPage13C1->FieldCount(), 19 + 1);
    EXPECT_EQ(m_dm->srPage13C3->FieldCount(), 26 + 1);
    EXPECT_EQ(m_dm->srGarbage->RecordName(), QStringLiteral("GARBAGE"));
    EXPECT_EQ(m_dm->srErrorLoading->RecordName(), QStringLiteral("srErrorLoading"));
    EXPECT_EQ(m_dm->srPage13C3->RecordName(), QStringLiteral("PZEL_P180_C2_87"));
}

// These handlers take a text record without separators and look at what follows the 8-character
// business number. 0000000 belongs to card 01, even with more text behind it, and 0000001 to card
// 02, as does 000.001. A letter in that place or a record that is too short is claimed by neither.
TEST_F(DataModuleTest, BackupHandlersClaimTextRecordsBySerial)
{
    struct Case
    {
        const char *record;
        bool c1, c2;
    } cases[] = {{"045952570000000xyz", true, false},
                 {"045952570000001", false, true},
                 {"04595257000.001", false, true},
                 {"04595257A000000", false, false},
                 {"0459525700000", false, false}};
    for (const Case &c : cases) {
        bool a1 = false, a2 = false;
        m_dm->srPage13C1_BAKRecordFetch(m_dm->srPage13C1, 1, c.record, a1);
        m_dm->srPage13C2_BAKRecordFetch(m_dm->srPage13C2, 1, c.record, a2);
        EXPECT_EQ(a1, c.c1) << c.record;
        EXPECT_EQ(a2, c.c2) << c.record;
    }
}

// The work copy: "|" after the twelfth character, CR LF after every line, no byte-order mark.
TEST(InsertKeySeparatorTest, RewritesEveryLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        // A line shorter than twelve characters gets its "|" at the end, so "last" becomes "last|"
        // and an empty line becomes "|", but an empty file stays empty. Characters are counted,
        // not bytes: the "|" follows the twelfth 王, which is byte 36, and U+1F600 counts as one
        // and is not cut in half.
        QByteArray in, out;
    } cases[] = {
        {"04595257|0000000|1\r\n04595257|0000002|x\r\n", "04595257|000|0000|1\r\n04595257|000|0002|x\r\n"},
        {"\xEF\xBB\xBF"
         "04595257|A000000\n",
         "04595257|A00|0000\r\n"},
        {"short\rline12chars!\r\n\r\nlast", "short|\r\nline12chars!|\r\n|\r\nlast|\r\n"},
        {"", ""},
        {"王王王王王王王王王王王王王", "王王王王王王王王王王王王|王\r\n"},
        {"12345678901\xF0\x9F\x98\x80"
         "9\r\n",
         "12345678901\xF0\x9F\x98\x80|9\r\n"},
    };
    // Told that the text is UTF-8 already, the rewrite gives the same bytes.
    for (TWorkCopyText text : {TWorkCopyText::Unchecked, TWorkCopyText::KnownUtf8}) {
        for (const Case &c : cases) {
            const QString path = dir.filePath(QStringLiteral("copy"));
            // The same path serves every case, so it is truncated to keep a longer earlier text
            // from showing through.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.in);
            f.close();
            InsertKeySeparator(path, text);
            EXPECT_EQ(readWholeFile(path), c.out) << c.in.toStdString();
        }
    }
}

// The rewrite reads the file in pieces of 64 KiB: a CR LF cut by the end of a piece is one
// line break, a CR at the end of a piece that no LF follows is one too, and a character cut
// there is one character.
TEST(InsertKeySeparatorTest, BreaksAndCharactersAtTheEndOfAPiece)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("copy"));
    for (const QByteArray &at :
         {QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n"), QByteArray("王\r\n")}) {
        // The first line and its ending take 65,537 + shift bytes. With CR LF and shift 0, the CR
        // is byte 65,536 and the LF opens the next piece. With 王 before the break, shift 2 cuts
        // the character after its second byte and shift 3 after its first.
        for (int shift = -3; shift <= 3; ++shift) {
            // A first line that ends (its break or its last character) around byte 65,536.
            const QByteArray first = QByteArray(65536 + shift - int(at.size()) + 1, 'x');
            const QByteArray in = first + at + "04595257|0000002|y\r\nlast";
            // 王 is part of the line's text and must appear in the result, whereas the break is
            // left out here and written as CR LF below, whatever it was.
            const QByteArray head = at.startsWith("王") ? first.left(12) + "|" + first.mid(12) + "王"
                                                        : first.left(12) + "|" + first.mid(12);
            const QByteArray out = head + "\r\n04595257|000|0002|y\r\nlast|\r\n";
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(in);
            f.close();
            InsertKeySeparator(path);
            EXPECT_EQ(readWholeFile(path), out) << at.toHex().toStdString() << " " << shift;
        }
    }
}

// A work copy is the program's own temporary: its rewrite is put in place whole, but it is not
// flushed to disk, so that a file of a million lines is not waited for.
TEST(InsertKeySeparatorTest, RewriteIsAtomicButNotFlushed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("copy"));
    const QByteArray in = "04595257|0000000|1\r\n";
    // The step is made to fail with EIO, and the rewrite must succeed all the same, which it can
    // do only if it does not take that step.
    for (plat::SafeWriteStep step : {plat::SafeWriteStep::Flush, plat::SafeWriteStep::FlushFolder}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(in);
        f.close();
        const SafeWriteFaultScope failing(step, EIO);
        InsertKeySeparator(path);
        EXPECT_EQ(readWholeFile(path), QByteArray("04595257|000|0000|1\r\n"));
    }
    // These two steps are needed, so their failure must reach the caller.
    for (plat::SafeWriteStep step : {plat::SafeWriteStep::Write, plat::SafeWriteStep::Rename}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(in);
        f.close();
        const SafeWriteFaultScope failing(step);
        EXPECT_THROW(InsertKeySeparator(path), Exception);
        EXPECT_EQ(readWholeFile(path), in); // left as it was
        // Hidden names are counted as well, so a temporary file left beside the work copy would
        // make this 2.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST(InsertKeySeparatorTest, LinesAcrossReadChunksAndInvalidText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big"));
    // Each line has 37 bytes of text and a break of one or two, 2,310,000 bytes in all. That is
    // more than 35 pieces of 64 KiB, so their ends fall at many different places within the lines.
    QByteArray in, out;
    for (int i = 0; i < 60000; ++i) {
        // The serial is seven digits wide, and the "|" goes behind its first three: 1234 is read
        // as 0001234 and written as 000|1234.
        const QByteArray serial = QByteArray::number(i).rightJustified(7, '0');
        in += "04595257|" + serial + "|陳志明|A123456789" + (i % 2 ? "\n" : "\r\n");
        out += "04595257|" + serial.left(3) + "|" + serial.mid(3) + "|陳志明|A123456789\r\n";
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(in);
    f.close();
    InsertKeySeparator(path);
    EXPECT_EQ(readWholeFile(path), out);

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // C3 needs a continuation byte but a CR follows, so the decoder must refuse the text and not
    // swallow the line break.
    f.write("04595257|0000000|\xC3\r\n");
    f.close();
    EXPECT_THROW(InsertKeySeparator(path), EEncodingError);
    EXPECT_EQ(readWholeFile(path), QByteArray("04595257|0000000|\xC3\r\n")); // left as it was
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace

namespace {
// The loading check of a line agrees with the strict decoder.
TEST(Utf8CheckTest, AgreesWithTheStrictDecoder)
{
    // No expected result is listed: the two checks must give the same answer for each entry. The
    // literal cut short inside is split before its b, because b is a hex digit and would be read
    // as part of the escape.
    const QByteArray cases[] = {"",
                                "ascii|only",
                                "\xE7\x8E\x8B",     // 王
                                "\xF0\x9F\x98\x80", // U+1F600
                                "\xEF\xBF\xBE",     // U+FFFE is a character
                                "\xC0\x80",         // overlong
                                "\xC1\xBF",         // overlong
                                "\xE0\x80\xAF",     // overlong
                                "\xF0\x80\x80\xAF", // overlong
                                "\xED\xA0\x80",     // surrogate
                                "\xF4\x90\x80\x80", // above U+10FFFF
                                "\xF5\x80\x80\x80", // no such lead byte
                                "\xE7\x8E",         // cut short
                                "\x80",             // lone continuation
                                "a\xE7\x8E"
                                "b", // cut short inside
                                "\xE7\x8E\x8B\xFF"};
    for (const QByteArray &bytes : cases)
        EXPECT_EQ(IsWellFormedUtf8(bytes), plat::isValidUtf8(bytes)) << bytes.toHex().toStdString();
}
} // namespace
