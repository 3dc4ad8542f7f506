// The verification of a K01 work copy as the verify road runs it: where it stops, what it
// hands back and what it leaves in the records data module.

#include "K01Fixture.h"

#include "BaseLib.h"
#include "ClassPage130.h"
#include "K01Verification.h"
#include "MediaFormat.h"
#include "WaitIndicator.h"

#include <nlohmann/json.hpp>

#include <vector>

using namespace k01test;

namespace {

// Records the texts shown and counts the closings, so a test can tell a wait left open from one
// closed twice. Caption changes are ignored.
class WaitCounter final : public TWaitIndicator
{
public:
    void ShowWait(const QString &text) override { shown << text; }
    void CloseWait() override { ++closed; }
    void SetWaitCaption(const QString &) override {}
    QStringList shown;
    int closed = 0;
};

// Runs the whole verification on lines given by a test, and gathers what it reports through its
// callbacks, the error list and the wait indicator. GoogleTest builds a new object for each test,
// but several Run calls within one test share these members.
class K01VerificationTest : public K01Test
{
protected:
    void SetUp() override
    {
        K01Test::SetUp();
        // The indicator is registered globally by address, so TearDown has to withdraw it while
        // m_wait still exists.
        SetWaitIndicator(&m_wait);
    }
    void TearDown() override
    {
        SetWaitIndicator(nullptr);
        K01Test::TearDown();
    }

    // Writes the lines as UTF-8 with CR LF and verifies that file. Unlike Load of the base
    // fixture, it neither resets nor attaches anything in the data module itself; that is left to
    // VerifyK01WorkCopy.
    TK01VerifyResult Run(const QStringList &lines, const QString &ban = Ban, bool stopAtFindings = true)
    {
        // The counter gives every call a file of its own, ZELK1, ZELK2 and so on; opening an
        // earlier name with WriteOnly would truncate that run's copy.
        const QString work = m_dir.filePath(QStringLiteral("ZELK%1").arg(++m_files));
        QFile file(work);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QString &line : lines)
            file.write(line.toUtf8() + "\r\n");
        // Closing flushes what QFile has buffered; without it the verification could read a short
        // file.
        file.close();
        TK01VerifyInput input;
        // This file is never created. Its name supplies the business number and extension seen in
        // the messages, while the lines are read from WorkCopy.
        input.ChosenFile = m_dir.filePath(ban + QStringLiteral(".K01"));
        input.WorkCopy = work;
        input.MainBAN = ban;
        input.VerifyType = QStringLiteral("2");
        // A default-constructed json value is null, not an object, so a test that empties m_defs
        // passes nullptr here.
        input.Definitions = m_defs.is_object() ? &m_defs : nullptr;
        input.StopAtFindings = stopAtFindings;
        input.FormatReport = [this](QObject *, const TFormatReport &msg) { m_reports << msg.Text(); };
        input.StageBegins = [this](TK01VerifyStage stage) { m_stages.push_back(stage); };
        return VerifyK01WorkCopy(input, *m_dm, m_rules, m_errors);
    }
    // Adds up the four record sources, so a filing of one card 00, 01 and 02 and two cards 03
    // gives 5. Zero means that none of the four kept a record.
    int LoadedRecords() const
    {
        return m_dm->srPage13C0->Count() + m_dm->srPage13C1->Count() + m_dm->srPage13C2->Count() +
               m_dm->srPage13C3->Count();
    }

    nlohmann::ordered_json m_defs = LoadJsonDefs();
    TZEL_Page130 m_rules;
    TError m_errors;
    WaitCounter m_wait;
    // Reports and stages pile up over the Run calls of a test; one that runs several cases has to
    // clear what it compares.
    QStringList m_reports;
    std::vector<TK01VerifyStage> m_stages;
};

// The order is part of the expectation. Other tests take slices by position, the first three for a
// stop in loading and all but the first for an unchecked run, so a stage inserted here shifts
// them.
const std::vector<TK01VerifyStage> kEveryStage = {TK01VerifyStage::FormatCheck, TK01VerifyStage::KeySeparator,
                                                  TK01VerifyStage::Loading, TK01VerifyStage::ContentRules,
                                                  TK01VerifyStage::ErrorList};

TEST_F(K01VerificationTest, CleanFilingKeepsItsRecordsAndExitsWithOne)
{
    Card03Values first, second;
    // Two investors at 500 each add up to the 1000 that card 01 states, which keeps the totals in
    // agreement.
    first.a06 = first.a07 = second.a06 = second.a07 = QStringLiteral("500");
    second.serial = QStringLiteral("0000003");
    const TK01VerifyResult result = Run({Card00(), Card01(), Card02(), Card03(first), Card03(second)});
    EXPECT_EQ(result.Outcome, TK01VerifyOutcome::Clean);
    // The exit code is 1 for a clean filing and 0 for content errors, the reverse of a process's
    // usual convention; a stop leaves it unset.
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.FormatResult, 0);
    EXPECT_EQ(result.InvestorCount, QStringLiteral("2"));
    EXPECT_EQ(result.DataYear, QStringLiteral("114"));
    EXPECT_EQ(result.CleanMessage,
              QStringLiteral("【 媒申檔案：04595257.K01　審  核  資  料  無  誤 】\r\n"
                             "   申報期限截止日前，將媒體檔及遞送單交送至所在地國稅局分局或稽徵所"));
    EXPECT_EQ(result.Fatal.Count, 0);
    EXPECT_EQ(m_errors.Count(), 0);
    EXPECT_EQ(m_stages, kEveryStage);
    EXPECT_EQ(m_reports, QStringList());
    EXPECT_EQ(LoadedRecords(), 5);
    EXPECT_EQ(m_dm->TxtExt, QStringLiteral(".K01"));
    EXPECT_EQ(m_wait.shown, QStringList{QStringLiteral("申報資料檔案讀取中...請稍候...")});
    EXPECT_EQ(m_wait.closed, 1);
}

TEST_F(K01VerificationTest, ContentErrorsFillTheCallersListAndExitWithNought)
{
    Card01Values capital;
    // 989 is 11 below the 1000 of the first amount, just beyond a tolerance of ten whole units.
    capital.amounts[1] = QStringLiteral("989"); // B no longer matches A: rule 1301
    const TK01VerifyResult result = Run({Card00(), Card01(capital), Card02(), Card03()});
    EXPECT_EQ(result.Outcome, TK01VerifyOutcome::ContentErrors);
    EXPECT_EQ(result.ExitCode, 0);
    ASSERT_EQ(m_errors.Count(), 1);
    EXPECT_TRUE(m_errors.ComposeErrorStr().startsWith(QStringLiteral("  《1301》   :第９頁總項")));
    EXPECT_EQ(m_errors.ErrorListN(), QStringList{QStringLiteral("1301")});
    EXPECT_EQ(m_stages, kEveryStage);
    // Content errors, unlike the stops of loading, leave the records in the data module.
    EXPECT_EQ(LoadedRecords(), 4);
}

// The stops of loading: each hands back its message or findings, drops what was loaded and
// leaves the exit code alone.
TEST_F(K01VerificationTest, StopsOfLoading)
{
    const QString otherBan = QStringLiteral("04595258"); // fails its check digits
    QStringList otherFiling;
    // The loop variable is a copy, so replace() changes only this filing. Every line then agrees
    // with the file name, and the failed check digits (total 41) are the single finding.
    for (QString line : {Card00(), Card01(), Card02(), Card03()})
        otherFiling << line.replace(Ban, otherBan);
    Card01Values lastYear;
    lastYear.a18 = QStringLiteral("113");
    Card03Values stranger;
    // This number passes its check digits (total 30), so the finding can only come from its
    // difference from the file name.
    stranger.ban = QStringLiteral("22099131");
    struct Case
    {
        const char *name;
        QStringList lines;
        QString ban;
        TK01VerifyOutcome outcome;
        QString message;
        int fatalCount;
    } cases[] = {
        {"no data",
         {},
         Ban,
         TK01VerifyOutcome::NoData,
         QStringLiteral("媒申檔案：04595257.K01  無任何資料，無法審核！"),
         0},
        {"last year",
         {Card00(), Card01(lastYear), Card03()},
         Ban,
         TK01VerifyOutcome::WrongYear,
         QStringLiteral("媒申檔案：04595257.K01  資料年度為(113)，非本年度資料，無法審核！"),
         0},
        {"no card 01",
         {Card00(), Card03()},
         Ban,
         TK01VerifyOutcome::WrongYear,
         QStringLiteral(
             "媒申檔案：04595257.K01  資料年度為(   )，非本年度資料，無法審核！"), // the blank field
         0},
        {"file name's business number", otherFiling, otherBan, TK01VerifyOutcome::FatalFindings,
         QStringLiteral("　媒體申報檔案【04595258.K01】檔名之統一編號邏輯檢查有誤，無法審核！\r\n"), 1},
        {"another business's line",
         {Card00(), Card01(), Card02(), Card03(stranger)},
         Ban,
         TK01VerifyOutcome::FatalFindings,
         QStringLiteral("　第　   4　行【04595257.K01】檔案：「統一編號」資料與檔名不符，無法審核！\r\n"),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both are running tallies, so without this reset the second case would see the stages and
        // closings of the first as well.
        m_stages.clear();
        m_wait.closed = 0;
        const TK01VerifyResult result = Run(c.lines, c.ban);
        EXPECT_EQ(result.Outcome, c.outcome);
        // Fatal findings carry their text in Fatal.Message, the other stops in StopMessage; the
        // table holds one message and the outcome picks the field.
        EXPECT_EQ(c.outcome == TK01VerifyOutcome::FatalFindings ? result.Fatal.Message : result.StopMessage,
                  c.message);
        EXPECT_EQ(result.Fatal.Count, c.fatalCount);
        EXPECT_FALSE(result.ExitCode.has_value());
        EXPECT_EQ(m_stages, std::vector<TK01VerifyStage>(kEveryStage.begin(), kEveryStage.begin() + 3));
        EXPECT_EQ(LoadedRecords(), 0);
        // An empty name shows that the data module has let go of the work copy, not just dropped
        // its records.
        EXPECT_EQ(m_dm->sfK01->DataFileName(), QString());
        EXPECT_EQ(m_wait.closed, 1);
    }
}

TEST_F(K01VerificationTest, FormatFindingsGoToTheReportAndNothingLoads)
{
    Card03Values longName;
    // One character over the limit of 30. The length is counted in characters: the same name takes
    // 93 bytes in UTF-8. It is field 3 because the business number and serial come before it.
    longName.name = QString(31, QChar(0x738B));
    const TK01VerifyResult result = Run({Card00(), Card01(), Card02(), Card03(longName)});
    EXPECT_EQ(result.Outcome, TK01VerifyOutcome::FormatFindings);
    EXPECT_EQ(result.FormatResult, 2);
    ASSERT_EQ(m_reports.size(), 1);
    EXPECT_EQ(m_reports[0],
              QStringLiteral("錯誤代號0018 資料型態檢查不符:\r\n"
                             "第4行, 表號: K01, 流水號: 0000002的第3欄位長度為:31, 比定義的長度30長\r\n"));
    EXPECT_EQ(m_stages, std::vector<TK01VerifyStage>{TK01VerifyStage::FormatCheck});
    EXPECT_FALSE(result.ExitCode.has_value());
    EXPECT_EQ(LoadedRecords(), 0);
    // The wait belongs to loading, so a stop at the format check shows none.
    EXPECT_TRUE(m_wait.shown.isEmpty());
}

TEST_F(K01VerificationTest, WithoutDefinitionsNothingIsRead)
{
    // Replaces the definitions with a null value for this test alone. The refusal comes before the
    // first stage begins, so not even FormatCheck is recorded.
    m_defs = nlohmann::ordered_json();
    const TK01VerifyResult result = Run({Card00(), Card01(), Card02(), Card03()});
    EXPECT_EQ(result.Outcome, TK01VerifyOutcome::NoDefinitions);
    EXPECT_TRUE(m_stages.empty());
    EXPECT_EQ(LoadedRecords(), 0);
}

// Unchecked, a file with format findings and another business's lines still reaches the
// content rules, and its findings are handed back beside them.
TEST_F(K01VerificationTest, UncheckedTheWorkCopyGoesThroughToTheContentRules)
{
    Card03Values stranger;
    stranger.ban = QStringLiteral("04595258"); // fails its check digits: rule 1308
    // The overlong name would stop a checked run; here it proves that the format check is skipped,
    // as no report arrives.
    stranger.name = QString(31, QChar(0x738B));
    const TK01VerifyResult result = Run({Card00(), Card01(), Card02(), Card03(stranger)}, Ban, false);
    EXPECT_EQ(result.Outcome, TK01VerifyOutcome::ContentErrors);
    EXPECT_EQ(m_errors.ErrorListN(), QStringList{QStringLiteral("1308")});
    // The mismatch with the file name is still counted, but the outcome is ContentErrors and the
    // stranger's line stays among the four records.
    EXPECT_EQ(result.Fatal.Count, 1);
    EXPECT_TRUE(m_reports.isEmpty());
    EXPECT_EQ(m_stages, std::vector<TK01VerifyStage>(kEveryStage.begin() + 1, kEveryStage.end()));
    EXPECT_EQ(LoadedRecords(), 4);
}

TEST_F(K01VerificationTest, CleanTextsOfBothVerifyTypes)
{
    // The part shared by the verify types, without a line break at its end. CleanVerifyMessage
    // adds CR LF and then the advice of the type: type 1 also offers direct upload, and type 0
    // adds nothing more. The wording of type 2 is checked in the clean filing test above.
    const QString clean = QStringLiteral("【 媒申檔案：12345675.K01　審  核  資  料  無  誤 】");
    EXPECT_EQ(CleanVerifyText(QStringLiteral("12345675"), QStringLiteral(".K01")), clean);
    EXPECT_EQ(
        CleanVerifyMessage(QStringLiteral("12345675"), QStringLiteral(".K01"), QStringLiteral("1")),
        clean + QStringLiteral(
                    "\r\n   "
                    "可直接申報上傳，或於申報期限截止日前，將媒體檔及遞送單交送至所在地國稅局分局或稽徵所"));
    EXPECT_EQ(CleanVerifyMessage(QStringLiteral("12345675"), QStringLiteral(".K01"), QStringLiteral("0")),
              clean + QStringLiteral("\r\n"));
}

} // namespace
