// The verify road end to end: the menu item's handler with the scripted presenter, the real
// records module, content rules and dialogs, and the loopback filing service.
#include "VerifyRoad.h"
#include "AESEncrypt.h"
#include "ChooseVerifyType.h"
#include "ErrorDia.h"
#include "FilingService.h"
#include "FilingTestSupport.h"
#include "Fonts.h"
#include "HostileFiles.h"
#include "K01Fixture.h"
#include "KitTextFit.h"
#include "ProcessLauncher.h"
#include "StartUp.h"
#include "WorkFolders.h"
#include "ZelVerifyMenu.h"
#include "unitCertSelect.h"
#include "unitConfMsg.h"
#include "unitGetQob.h"
#include "unitMsgDia.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>

using namespace k01test;

namespace {

const QString kPassword = QStringLiteral("Abcd1234");

// Reports success for each program without running it, and keeps the path and arguments for the
// test to compare. The working folder and the flag are not kept.
class RecordingLauncher final : public plat::ProcessLauncher
{
public:
    plat::ProcessResult start(const QString &program, const QStringList &arguments, const QString &,
                              bool) override
    {
        started.push_back({program, arguments});
        return {true, 0, {}};
    }
    QStringList runningExecutables() override { return {}; }
    std::vector<std::pair<QString, QStringList>> started;
};

// Each test queues the answers to the windows it expects, in the order the road opens them, and
// then calls the menu handler, which runs the road through to its end. The helpers below queue
// those answers and keep the texts the windows showed, so the checks can follow after the click.
class VerifyRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.server.isValid());
        plat::installFontSubstitutions(); // as start-up does
        FilingEnvironment::pointAt(service.server);
        env.presenter.allowWindows(true);
        TaxYear = QStringLiteral("114");
        // A start value that the road does not set in these tests: 1 stands after a clean check, 0
        // after content errors, and -1 shows that the road ended before it gave a result.
        ExitCode = -1;
        form = std::make_unique<TZelVerifyForm>();
        CreateErrorDialog(form.get());
    }
    void TearDown() override
    {
        // The error dialog was created with the form as its argument, so it is freed before the
        // form goes.
        FreeErrorDialog();
        FreeMsgList();
        FreeQobForm();
        form.reset();
        // An answer still queued means that a window the test expected did not open, which fails
        // the test even if its own checks passed.
        EXPECT_TRUE(env.presenter.allAnswered());
    }

    // A K01 file named by its business number in the parent folder.
    QString WriteK01(const QStringList &lines, const QString &ban = Ban, const QByteArray &prefix = {})
    {
        // The prefix goes in front of the first line, which lets a test put a byte order mark
        // there. Lines are UTF-8 and end in CR LF, the last one too.
        QByteArray bytes = prefix;
        for (const QString &line : lines)
            bytes += line.toUtf8() + "\r\n";
        return env.tree.write(QStringLiteral("ZEL/") + ban + QStringLiteral(".K01"), bytes);
    }

    void ChooseType(const char *type)
    {
        // The choice travels in the global VerifyType, not in the dialog's result, which is mrOk
        // even for the type "0" that stands for cancelling.
        env.presenter.expectDialog([type](QObject *) {
            VerifyType = QString::fromLatin1(type);
            return int(plat::mrOk);
        });
    }
    // The confirmation box as the road fills it: shown once, its texts checked, its message kept.
    void Confirm(int choice)
    {
        // The caller's choice goes back through ConfType, while the returned result stays 0. In
        // these tests 1 goes on to the login and upload, and 0 ends the road.
        env.presenter.expectDialog([this, choice](QObject *dialog) {
            auto *box = qobject_cast<TfrmConfMsg *>(dialog);
            // EXPECT and a plain return are used because ASSERT returns without a value, which
            // does not compile in a lambda that returns int.
            EXPECT_NE(box, nullptr);
            if (!box)
                return 0;
            // The box is shown for the text check so that its layout is done, and hidden again
            // because the scripted answer takes the place of a user.
            box->show();
            EXPECT_TRUE(ShowsAllItsTexts(box));
            box->hide();
            confirmMessages << box->ConfMsg;
            box->ConfType = choice;
            return 0;
        });
    }
    // The error list window: its text is kept for the test.
    void ExpectErrorList()
    {
        env.presenter.expectDialog([this](QObject *dialog) {
            auto *window = qobject_cast<TfrmErrorDialog *>(dialog);
            EXPECT_NE(window, nullptr);
            // The text is copied while the window is at hand, since the test reads it after the
            // road has ended.
            if (window)
                errorListText = window->Memo1()->toPlainText();
            return 0;
        });
    }
    void ExpectMessageList()
    {
        env.presenter.expectDialog([this](QObject *dialog) {
            auto *window = qobject_cast<TfrmMsgDialog *>(dialog);
            EXPECT_NE(window, nullptr);
            if (window)
                messageListText = window->Memo1()->toPlainText();
            return 0;
        });
    }
    void Login()
    {
        // Fills in the fields a user would set and asks for the upload through doUpLoad. Queue it
        // between the Confirm(1) that chooses the upload and the box that reports the result.
        env.presenter.expectDialog([](QObject *object) {
            auto *select = qobject_cast<TfrmCertSelect *>(object);
            EXPECT_NE(select, nullptr);
            if (!select)
                return 0;
            select->CertType = QStringLiteral("1");
            select->BANPasswd = kPassword;
            select->doUpLoad = true;
            return int(plat::mrOk);
        });
    }

    // The texts of the message boxes so far, oldest first. They add up over several clicks within
    // one test.
    QStringList BoxTexts() const
    {
        QStringList out;
        for (const auto &box : env.presenter.boxes())
            out << box.text;
        return out;
    }
    // Hidden files count too, so a leftover with a leading dot is also found. An empty list after
    // the road shows that its work copies are gone; a missing folder gives an empty list as well.
    QStringList WorkFiles() const
    {
        return QDir(env.tree.programDir() + QStringLiteral("/Temp")).entryList(QDir::Files | QDir::Hidden);
    }

    FilingEnvironment env;
    FilingService service;
    TdmAllPages dm;
    std::unique_ptr<TZelVerifyForm> form;
    QString errorListText;
    QString messageListText;
    QStringList confirmMessages;
};

// One card of each kind, which passes the format and content checks. The failing tests change or
// add a single thing, so the finding they look for has one cause.
const QStringList kCleanFiling = {Card00(), Card01(), Card02(), Card03()};

} // namespace

// The confirmation box comes twice, before the upload and after it, and so its message is expected
// twice. The queue must keep this order: type, file, confirmation, login, result box,
// confirmation.
TEST_F(VerifyRoadTest, CleanFilingOfTypeOneUploadsWritesItsReceiptAndExitsWithOne)
{
    const QString file = WriteK01(kCleanFiling);
    ChooseType("1");
    env.presenter.expectFile(file);
    Confirm(1);
    Login();
    env.presenter.expectBox(plat::Ok); // "上傳成功，請列印成功書表"
    Confirm(0);
    form->N3Click();
    EXPECT_EQ(ExitCode, 1);
    const QString clean = QStringLiteral(
        "【 媒申檔案：04595257.K01　審  核  資  料  無  誤 】\r\n"
        "   可直接申報上傳，或於申報期限截止日前，將媒體檔及遞送單交送至所在地國稅局分局或稽徵所");
    EXPECT_EQ(confirmMessages, (QStringList{clean, clean}));
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("上傳成功，請列印成功書表")});
    const FilingService::Received got = service.received();
    ASSERT_TRUE(got.complete) << got.error.toStdString();
    // The filing goes up as the user supplied it: without the inserted separator.
    EXPECT_EQ(got.content, readWholeFile(file));
    // One receipt in its folder and no file left in Temp: the receipt is the one thing the road
    // may leave behind here.
    EXPECT_EQ(QDir(env.receiptFolder()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(WorkFiles(), QStringList());
}

// The second work copy used to be made 0644 and the work folder was never made owner-only:
// after a start-up, while the road runs and after its filing, nothing that holds the filing is
// open to others.
TEST_F(VerifyRoadTest, AStartedProgramKeepsEveryFileOfTheRoadOwnerOnly)
{
    // TempDir is global and is put back right after the click, before the first ASSERT, because a
    // failed ASSERT leaves the test at once and would pass the changed folder on to later tests.
    const QString savedTemp = TempDir;
    // Held until the test ends, so the lock file counts among the work files both during the road
    // and after it.
    const auto lock = PrepareWorkFolders();
    const QString temp = env.tree.programDir() + QStringLiteral("/Temp");
    const QString file = WriteK01(kCleanFiling);
    ChooseType("1");
    env.presenter.expectFile(file);
    QStringList copies;
    QStringList openWhileRunning;
    // Looks at the folder while the first confirmation is open, the moment when the work copies
    // exist. The locals captured by reference are still alive then, because the callback runs
    // inside N3Click.
    env.presenter.expectDialog([&](QObject *dialog) {
        copies = WorkFiles();
        openWhileRunning = notOwnerOnly(temp);
        if (auto *box = qobject_cast<TfrmConfMsg *>(dialog))
            box->ConfType = 1;
        return 0;
    });
    Login();
    env.presenter.expectBox(plat::Ok); // "上傳成功，請列印成功書表"
    Confirm(0);
    form->N3Click();
    TempDir = savedTemp;
    ASSERT_EQ(copies.size(), 4) << copies.join(u' ').toStdString(); // the lock, A, B and B's reserved name
    EXPECT_EQ(openWhileRunning, QStringList());
    EXPECT_EQ(QDir(env.receiptFolder()).entryList(QDir::Files).size(), 1);
    for (const QString &folder : {temp, env.tree.parentDir() + QStringLiteral("/Temp"),
                                  env.tree.parentDir() + QStringLiteral("/UpLoad")})
        EXPECT_EQ(notOwnerOnly(folder), QStringList()) << folder.toStdString();
    EXPECT_EQ(WorkFiles(), QStringList{plat::RunLock::fileName()});
}

// Type 2 gets the same check but a different closing message. No login is queued, and the empty
// query list shows that the filing service was not contacted.
TEST_F(VerifyRoadTest, CleanFilingOfTypeTwoOffersNoUploadAndExitsWithOne)
{
    const QString file = WriteK01(kCleanFiling);
    ChooseType("2");
    env.presenter.expectFile(file);
    Confirm(0);
    form->N3Click();
    EXPECT_EQ(ExitCode, 1);
    EXPECT_EQ(confirmMessages, QStringList{QStringLiteral(
                                   "【 媒申檔案：04595257.K01　審  核  資  料  無  誤 】\r\n"
                                   "   申報期限截止日前，將媒體檔及遞送單交送至所在地國稅局分局或稽徵所")});
    EXPECT_TRUE(service.queries().empty());
    EXPECT_EQ(WorkFiles(), QStringList());
}

// The error list opens before the closing box, so the two are queued in that order. ExitCode 0,
// unlike -1, tells that the content check ran and found errors.
TEST_F(VerifyRoadTest, ContentErrorsShowTheContentErrorListAndExitWithNought)
{
    Card01Values capital;
    capital.amounts[1] = QStringLiteral("989"); // B no longer matches A: rule 1301
    const QString file = WriteK01({Card00(), Card01(capital), Card02(), Card03()});
    ChooseType("1");
    env.presenter.expectFile(file);
    ExpectErrorList();
    env.presenter.expectBox(plat::Ok);
    form->N3Click();
    EXPECT_EQ(ExitCode, 0);
    EXPECT_TRUE(errorListText.contains(QStringLiteral("【﹝二﹞資料內容錯誤】")));
    EXPECT_TRUE(errorListText.contains(QStringLiteral("《1301》")));
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("【申 報 檔 案﹝資 料 內 容﹞發 現 錯 誤】")});
    EXPECT_TRUE(service.queries().empty());
    EXPECT_EQ(WorkFiles(), QStringList());
}

TEST_F(VerifyRoadTest, BadBusinessNumberInTheFileNameShowsTheFormatErrorList)
{
    const QString bad = QStringLiteral("04595258");
    QStringList lines;
    // The loop variable is a copy, so kCleanFiling stays intact. The number is changed in the
    // lines as well as in the file name, so that the two agree and the number's own logic check is
    // what fails.
    for (QString line : kCleanFiling)
        lines << line.replace(Ban, bad);
    const QString file = WriteK01(lines, bad);
    ChooseType("1");
    env.presenter.expectFile(file);
    ExpectErrorList();
    env.presenter.expectBox(plat::Ok);
    form->N3Click();
    EXPECT_EQ(ExitCode, -1); // unchanged
    EXPECT_TRUE(errorListText.contains(QStringLiteral("【﹝一﹞資料格式錯誤】")));
    EXPECT_TRUE(errorListText.contains(
        QStringLiteral("　媒體申報檔案【04595258.K01】檔名之統一編號邏輯檢查有誤，無法審核！")));
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("申報檔案﹝資料格式﹞有錯誤")});
    // No record was loaded: the road stopped at the file name, before the lines reached the
    // records module.
    EXPECT_EQ(dm.srPage13C1->Count(), 0);
    EXPECT_EQ(WorkFiles(), QStringList());
}

TEST_F(VerifyRoadTest, AnotherBusinessesLinesShowTheFormatErrorList)
{
    Card03Values other;
    other.ban = QStringLiteral("22099131");
    // The foreign card is added as the fifth line, which is the line number the message must name.
    const QString file = WriteK01({Card00(), Card01(), Card02(), Card03(), Card03(other)});
    ChooseType("1");
    env.presenter.expectFile(file);
    ExpectErrorList();
    env.presenter.expectBox(plat::Ok);
    form->N3Click();
    EXPECT_TRUE(errorListText.contains(QStringLiteral("【﹝一﹞資料格式錯誤】")));
    EXPECT_TRUE(errorListText.contains(
        QStringLiteral("　第　   5　行【04595257.K01】檔案：「統一編號」資料與檔名不符，無法審核！")))
        << errorListText.toStdString();
    EXPECT_EQ(WorkFiles(), QStringList());
}

TEST_F(VerifyRoadTest, FormatFindingsReachTheMessageListAndEndTheRoad)
{
    Card03Values longName;
    // 31 characters against a limit of 30. In UTF-8 they take 93 bytes, so the 31 in the message
    // shows that the length is counted in characters.
    longName.name = QString(31, QChar(0x738B));
    const QString file = WriteK01({Card00(), Card01(), Card02(), Card03(longName)});
    ChooseType("1");
    env.presenter.expectFile(file);
    ExpectMessageList();
    form->N3Click();
    EXPECT_TRUE(messageListText.contains(QStringLiteral("錯誤代號0018 資料型態檢查不符:")));
    EXPECT_TRUE(messageListText.contains(QStringLiteral("的第3欄位長度為:31, 比定義的長度30長")));
    EXPECT_EQ(ExitCode, -1);
    EXPECT_EQ(WorkFiles(), QStringList());
}

TEST_F(VerifyRoadTest, AByteOrderMarkGetsTheQuestionAndNoCheck)
{
    RecordingLauncher launcher;
    // The launcher is a local object behind a global pointer, so the pointer is reset before the
    // first ASSERT, which could leave the test while it still pointed here.
    plat::setProcessLauncher(&launcher);
    const QString file = WriteK01(kCleanFiling, Ban, QByteArray("\xEF\xBB\xBF"));
    // A placeholder for the converter program: the recording launcher does not run it, so its
    // content does not matter.
    env.tree.write(QStringLiteral("ZEL/K01/ZelTransB5ToU8.exe"), "#!/bin/true\n");
    ChooseType("1");
    env.presenter.expectFile(file);
    env.presenter.expectBox(plat::Yes);
    form->N3Click();
    plat::setProcessLauncher(nullptr);
    ASSERT_EQ(env.presenter.boxes().size(), 1u);
    EXPECT_TRUE(
        env.presenter.boxes().front().text.startsWith(QStringLiteral("所選的檔案當中有 UTF-8 的 BOM 符號")));
    ASSERT_EQ(launcher.started.size(), 1u);
    // The same path is passed twice, as both the first and the second argument.
    EXPECT_EQ(launcher.started[0].second, (QStringList{file, file}));
    EXPECT_EQ(dm.srPage13C1->Count(), 0);
    EXPECT_EQ(ExitCode, -1);
    EXPECT_EQ(WorkFiles(), QStringList());
}

TEST_F(VerifyRoadTest, AnEncipheredFileAsksForTheTaxNumberAndVerifies)
{
    QByteArray plain;
    for (const QString &line : kCleanFiling)
        plain += line.toUtf8() + "\r\n";
    const QString sealed = env.tree.root() + QStringLiteral("/ZEL/") + Ban + QStringLiteral(".K01");
    TAESEncrypt cipher;
    // The password must be set before the text is enciphered, and the file is written last. The
    // dialog below gives the same number back, without which the road could not read the file.
    cipher.SetPW(QByteArray("A12345678"));
    cipher.EncryptByString(plain);
    cipher.SaveToFile(sealed);
    ChooseType("2");
    env.presenter.expectFile(sealed);
    env.presenter.expectDialog([](QObject *dialog) {
        auto *qob = qobject_cast<TfrmGetQob *>(dialog);
        EXPECT_NE(qob, nullptr);
        if (qob)
            qob->QobNo = QStringLiteral("A12345678");
        return int(plat::mrOk);
    });
    Confirm(0);
    form->N3Click();
    EXPECT_EQ(ExitCode, 1);
    EXPECT_EQ(WorkFiles(), QStringList());
}

// Regression: a FIFO blocked the window for ever in the owner check, a link to /dev/zero was
// read for ever, and a huge file took minutes and gigabytes before any message.
TEST_F(VerifyRoadTest, HostileFilesAreRefusedAtOnceWithoutAWorkCopy)
{
    using namespace std::chrono_literals;
    const QString folder = env.tree.root() + QStringLiteral("/ZEL/");
    const QString fifo = folder + Ban + QStringLiteral(".K01");
    const QString zero = folder + QStringLiteral("zero.K01");
    const QString large = folder + QStringLiteral("large.K01");
    ASSERT_TRUE(makeFifo(fifo));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    // One byte over the limit: 2 to the power of 30 is 1073741824, so the file is 1073741825 bytes
    // long, the size its message must give. Being sparse, it takes up little disk space.
    ASSERT_TRUE(makeSparseFile(large, (qint64(1) << 30) + 1, Card00().toUtf8()));
    const std::pair<QString, QString> cases[] = {
        {fifo, QStringLiteral("所選的檔案「%1」是具名管道，不是一般檔案，無法讀取！").arg(fifo)},
        {zero, QStringLiteral("所選的檔案「%1」是裝置，不是一般檔案，無法讀取！").arg(zero)},
        {large,
         QStringLiteral(
             "所選的檔案「%1」大小為 1073741825 位元組，超過可讀取的上限 1073741824 位元組，無法讀取！")
             .arg(large)},
    };
    for (const auto &[path, message] : cases) {
        ChooseType("1");
        env.presenter.expectFile(path);
        env.presenter.expectBox(plat::Ok);
        {
            // The inner block ends the deadline straight after the click, so the checks below do
            // not count towards the second allowed.
            Deadline deadline(1s, "The verify road on a hostile file");
            form->N3Click();
        }
        // Earlier rounds have left their boxes in the list, so the last one belongs to this path.
        // With no box at all, value(-1) gives an empty text and the comparison fails without a
        // crash.
        EXPECT_EQ(BoxTexts().value(BoxTexts().size() - 1), message);
        EXPECT_EQ(WorkFiles(), QStringList()) << qPrintable(path);
    }
    EXPECT_EQ(BoxTexts().size(), 3);
    EXPECT_EQ(ExitCode, -1);
}

TEST_F(VerifyRoadTest, CancellingTheVerifyTypeOrTheFileDoesNothing)
{
    // Two ways out: the type "0" ends the road before a file is asked for, so none is queued, and
    // in the second round the file choice itself is cancelled.
    ChooseType("0");
    form->N3Click();
    ChooseType("1");
    env.presenter.expectFile(std::nullopt);
    form->N3Click();
    EXPECT_EQ(ExitCode, -1);
    EXPECT_TRUE(env.presenter.boxes().empty());
}

TEST_F(VerifyRoadTest, MainWindowPaintsItsLogoAndPanelAndOpensTheAuthoritysPages)
{
    form->resize(1024, 768);
    const QImage image = form->grab().toImage();
    image.save(QStringLiteral("mainwindow.png"));
    // A point inside the logo, at (234, 60) in the client area. It is mapped to the form because
    // the image shows the whole form, menu included.
    const QPoint logo = form->ClientArea()->mapTo(form.get(), QPoint(20 + 214, 20 + 40));
    EXPECT_NE(image.pixelColor(logo), QColor(Qt::white)); // the logo is drawn at (20, 20)
    const QStringList right = form->ClientArea()->RightColumnRows();
    // ASSERT, because the rows are read by index below.
    ASSERT_EQ(right.size(), 13);
    EXPECT_EQ(right[2], QStringLiteral("版　　本: 1.05"));
    EXPECT_EQ(right[9], QStringLiteral("更新日期: 114年05月23日"));
    EXPECT_EQ(form->MenuItem(QStringLiteral("N3"))->text(), QStringLiteral("前端審核及申報上傳 &Verify"));

    // One box is queued for three clicks, while each click adds an address to the opener. The
    // addresses are compared by their ends, in click order.
    env.presenter.expectBox(plat::Ok);
    form->N6Click();
    form->N9Click();
    form->N10Click();
    ASSERT_EQ(env.opener.opened.size(), 3u);
    EXPECT_TRUE(env.opener.opened[0].endsWith(QStringLiteral("/alltax.html?id=4")));
    EXPECT_TRUE(env.opener.opened[1].endsWith(QStringLiteral("/password.html")));
    EXPECT_TRUE(env.opener.opened[2].endsWith(QStringLiteral("/alltax-declare.html?id=4")));
    EXPECT_EQ(BoxTexts(),
              QStringList{QStringLiteral("請按下 ok 鍵，至電子報繳稅網站下載使用說明help檔參閱")});
}
