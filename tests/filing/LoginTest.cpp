/*
 * Drives the login dialogs through their real widgets with simulated keys and clicks, then checks
 * what they hand on. ExecWith runs a dialog's modal loop with the steps queued on it, and Then
 * puts off the next step until the loop has dealt with the previous one. Message boxes and nested
 * dialogs are answered by a ScriptedPresenter, so the answers must be queued before the action
 * that asks for them. The choice window's handlers are called directly and open the same login
 * dialogs through that presenter.
 */
#include "unitAccLogin.h"
#include "unitCertLogin.h"
#include "unitCertSelect.h"

#include "DmPage.h"
#include "FakeCardClient.h"
#include "FilingTestSupport.h"
#include "GradBtn.h"
#include "IdCheck.h"
#include "JRBEdit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A valid number different from kFilerBan, so the tests can tell the agent's firm from the filer.
const QString kFirm = u"12345675"_s;
const QString kWeakQuestionStart = u"您輸入的密碼強度不足"_s;

// Runs the dialog's own modal loop with steps queued on it; never hangs.
int ExecWith(plat::DialogBase &dialog, const std::function<void()> &steps)
{
    // A zero timer fires once exec() has its loop running, so the steps see an open dialog. The
    // second timer hides the dialog after 10 seconds, which ends the loop if the steps fail to
    // close it.
    QTimer::singleShot(0, &dialog, steps);
    QTimer::singleShot(10000, &dialog, &QWidget::hide);
    return dialog.exec();
}

// After the loop has looked at what the last step did.
void Then(QWidget *dialog, const std::function<void()> &step)
{
    // A check made directly after a click would still find the dialog visible, because the modal
    // loop has not yet had its turn to close it.
    QTimer::singleShot(0, dialog, step);
}

void Type(QWidget *edit, const QString &text)
{
    // Key events pass through the box's length limit and input filter, which setText() would not
    // do in the same way.
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

void Click(TGradBtn *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

class LoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checks the numbers the tests are built on. If the validity rule changes, the failure
        // shows here and not as a puzzling dialog result.
        ASSERT_TRUE(IsBusinessNoValid(kFilerBan));
        ASSERT_TRUE(IsBusinessNoValid(kFirm));
        ASSERT_FALSE(IsBusinessNoValid(u"12345678"_s));
    }
    FilingEnvironment env;
    FakeCardClient card;
    // Declared after card, so the fake is withdrawn before it is destroyed.
    CardClientScope cardScope{card};
};

// Each row is typed into a new dialog. The outcome is read from whether the window is still open
// after the login click, since a refused password keeps it open.
TEST_F(LoginTest, TheAccountLoginTakesOnlyAStrongPassword)
{
    const std::pair<QString, bool> cases[] = {
        {u"Abc1234"_s, false},      // 7 characters
        {u"abcdefgh1"_s, false},    // two classes
        {u"ABCDEFGH"_s, false},     // one class
        {u"Abcdefg1"_s, true},      // three classes, 8 characters
        {u"abcdef1!()"_s, true},    // lower case, digits and symbols
        {u"Abcdefgh12345"_s, true}, // 13 typed: the box keeps 12
    };
    for (const auto &[password, strong] : cases) {
        SCOPED_TRACE(password.toStdString());
        // A new presenter for each row hides the one in env, so the count of boxes starts at zero
        // every time.
        ScriptedPresenter presenter;
        PresenterScope scope(presenter);
        // The weak-password question is answered No, which must leave the reset page closed; a
        // strong password gets no queued answer because no box should appear.
        if (!strong)
            presenter.expectBox(plat::No);
        TfrmCertLogin login(nullptr);
        login.cedtBAN->setText(kFilerBan);
        bool stayedOpen = false;
        const int result = ExecWith(login, [&] {
            Type(login.cedtPasswd, password);
            Click(login.btnLogin);
            Then(&login, [&] {
                stayedOpen = login.isVisible();
                // A refusal leaves the dialog open, so the test has to cancel it, which gives
                // mrCancel as the result.
                if (stayedOpen)
                    Click(login.btnCancel);
            });
        });
        EXPECT_EQ(stayedOpen, !strong);
        EXPECT_EQ(result, strong ? plat::mrOk : plat::mrCancel);
        EXPECT_EQ(login.flgUpload, strong);
        // The 13 typed characters Abcdefgh12345 end as Abcdefgh1234, because the box stops at 12;
        // a refused password is not handed on at all.
        EXPECT_EQ(login.CertPassWd, strong ? password.left(12) : QString());
        if (!strong) {
            ASSERT_EQ(presenter.boxes().size(), 1u);
            EXPECT_TRUE(presenter.boxes()[0].text.startsWith(kWeakQuestionStart));
            EXPECT_EQ(presenter.boxes()[0].icon, plat::MsgIcon::Question);
        }
    }
    EXPECT_TRUE(env.opener.opened.empty());
}

TEST_F(LoginTest, AWeakPasswordCanOpenThePasswordResetPage)
{
    // The host ends in a slash, and the opened address must still have a single slash between host
    // and path.
    plat::setAppSetting(u"TaxServiceHost"_s, u"https://service.test.example/"_s);
    env.presenter.expectBox(plat::Yes);
    TfrmCertLogin login(nullptr);
    ExecWith(login, [&] {
        Type(login.cedtPasswd, u"short"_s);
        Click(login.btnLogin);
        // Opening the reset page does not end the login, so Cancel is still needed to leave the
        // loop.
        Then(&login, [&] { Click(login.btnCancel); });
    });
    EXPECT_EQ(env.opener.opened, std::vector<QString>{u"https://service.test.example/svc/fchoice.jsp"_s});
}

TEST_F(LoginTest, TheAccountLoginCannotBeClosedBeforeALogin)
{
    TfrmCertLogin login(nullptr);
    bool openAfterEsc = false;
    bool openAfterCloseBox = false;
    const int result = ExecWith(login, [&] {
        QTest::keyClick(login.cedtPasswd, Qt::Key_Escape);
        Then(&login, [&] {
            openAfterEsc = login.isVisible();
            QCloseEvent closeBox;
            // Sent to the native window, the way a click on the title bar's close box arrives.
            // That window exists only once the dialog has been shown, so this must happen inside
            // the loop.
            QCoreApplication::sendEvent(login.windowHandle(), &closeBox);
            Then(&login, [&] {
                openAfterCloseBox = login.isVisible();
                Click(login.btnCancel);
            });
        });
    });
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(openAfterCloseBox);
    EXPECT_EQ(result, plat::mrCancel);
    EXPECT_FALSE(login.flgUpload);
}

TEST_F(LoginTest, EnterLogsInUnlessThePasswordIsTheBusinessNumber)
{
    TfrmCertLogin login(nullptr);
    // The number is set directly and the password typed to match it. Abcd1234 meets the strength
    // rule, so its likeness to the number is the one reason left for refusing it.
    login.cedtBAN->setText(u"Abcd1234"_s); // a number as strong as a password
    bool openAfterFirstEnter = false;
    const int result = ExecWith(login, [&] {
        Type(login.cedtPasswd, u"Abcd1234"_s);
        QTest::keyClick(login.cedtPasswd, Qt::Key_Return);
        Then(&login, [&] {
            openAfterFirstEnter = login.isVisible();
            // Typing adds to what the box holds, so the refused text has to go first.
            login.cedtPasswd->clear();
            Type(login.cedtPasswd, u"Abcd12345"_s);
            // Key_Enter is the keypad key and Key_Return the main one; the test uses both, since a
            // dialog has to handle them separately.
            QTest::keyClick(login.cedtPasswd, Qt::Key_Enter);
        });
    });
    EXPECT_TRUE(openAfterFirstEnter);
    EXPECT_EQ(result, plat::mrOk);
    EXPECT_EQ(login.CertPassWd, u"Abcd12345"_s);
}

TEST_F(LoginTest, ThePasswordShowsInPlainTextOnlyWhileTicked)
{
    TfrmCertLogin login(nullptr);
    login.show();
    // Clicks near the left edge, on the tick box itself. The middle of a wide check box can lie
    // outside the area that reacts.
    QTest::mouseClick(login.chkPW, Qt::LeftButton, {}, QPoint(4, login.chkPW->height() / 2));
    EXPECT_EQ(login.cedtPasswd->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(login.chkPW, Qt::LeftButton, {}, QPoint(4, login.chkPW->height() / 2));
    EXPECT_EQ(login.cedtPasswd->echoMode(), QLineEdit::Password);
    login.hide();
}

TEST_F(LoginTest, TheAgentLoginButtonWaitsForFourCharacters)
{
    // The mode is a global and is set before the dialog is created. The tests use 9 for number and
    // password, and 8 for the firm's card.
    AccLoginMode = u"9"_s;
    TfrmAccLogin dialog(nullptr);
    std::vector<bool> enabled;
    const int result = ExecWith(dialog, [&] {
        enabled.push_back(dialog.btnLogin->isEnabled());
        Type(dialog.cedtPasswd, u"abc"_s);
        enabled.push_back(dialog.btnLogin->isEnabled());
        Type(dialog.cedtPasswd, u"d"_s);
        enabled.push_back(dialog.btnLogin->isEnabled());
        QTest::keyClick(dialog.cedtPasswd, Qt::Key_Backspace);
        enabled.push_back(dialog.btnLogin->isEnabled());
        Click(dialog.btnCancel);
    });
    // The four states follow the length of the password: 0 and 3 characters leave the button off,
    // 4 turn it on, and Backspace to 3 turns it off again.
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, false}));
    // Cancel answers OK with an empty firm number.
    EXPECT_EQ(result, plat::mrOk);
    EXPECT_EQ(AccLoginBan, QString());
}

// Makes three attempts in one dialog, changing one thing at a time: a bad number with a good
// password, a good number with a weak password, then both good. The first two must leave the
// dialog open.
TEST_F(LoginTest, TheAgentLoginChecksTheFirmNumberAndThePassword)
{
    // Both boxes come up while the dialog handler below is running, one for each refused attempt.
    env.presenter.expectBox(plat::Ok); // the firm number
    env.presenter.expectBox(plat::No); // the weak password
    env.presenter.expectDialog([&](QObject *object) {
        auto *dialog = qobject_cast<TfrmAccLogin *>(object);
        EXPECT_NE(dialog, nullptr);
        return ExecWith(*dialog, [dialog] {
            EXPECT_TRUE(dialog->ccptTxt2->isVisible());
            EXPECT_EQ(dialog->ccptTxt->Caption(), u"請輸入代理事務所統編、密碼"_s);
            Type(dialog->cedtBAN, u"12345678"_s);
            Type(dialog->cedtPasswd, u"Firm!234"_s);
            Click(dialog->btnLogin);
            Then(dialog, [dialog] {
                EXPECT_TRUE(dialog->isVisible());
                dialog->cedtBAN->clear();
                // The letters are dropped and the final 9 is a ninth digit, so the box ends up
                // holding 12345675, which is kFirm.
                Type(dialog->cedtBAN, u"12345675xyz9"_s); // digits only, at most 8
                dialog->cedtPasswd->clear();
                // Long enough at 8 characters but all lower case, so the strength rule is what
                // refuses it.
                Type(dialog->cedtPasswd, u"firmfirm"_s);
                Click(dialog->btnLogin);
                Then(dialog, [dialog] {
                    EXPECT_TRUE(dialog->isVisible());
                    dialog->cedtPasswd->clear();
                    Type(dialog->cedtPasswd, u"Firm!234"_s);
                    QTest::keyClick(dialog->cedtPasswd, Qt::Key_Return);
                });
            });
        });
    });
    const TAccStrAry answer = AskAgentLogin(u"9"_s);
    EXPECT_TRUE(env.presenter.allAnswered());
    // The answer is a pair: the firm's number first, then its password.
    EXPECT_EQ(answer, (TAccStrAry{kFirm, u"Firm!234"_s}));
    EXPECT_EQ(env.presenter.boxes()[0].text, u"代理事務所統編檢核有誤, 請重新輸入!!"_s);
    EXPECT_TRUE(env.presenter.boxes()[1].text.startsWith(kWeakQuestionStart));
    EXPECT_EQ(AccLoginPasswd, QString()); // handed on, not kept
}

// Mode 8 proves the firm by its card. The first run uses the firm's own card and gets as far as
// signing, the second a card with another number.
TEST_F(LoginTest, TheAgentCardLoginNeedsTheFirmsOwnCard)
{
    card.info = kFirm;
    // The PIN dialog is asked for from inside the agent dialog: put it second in the queue.
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog([&](QObject *object) {
        auto *dialog = qobject_cast<TfrmAccLogin *>(object);
        EXPECT_NE(dialog, nullptr);
        return ExecWith(*dialog, [dialog] {
            EXPECT_FALSE(dialog->cedtPasswd->isVisible());
            EXPECT_EQ(dialog->ccptTxt->Caption(), u"請輸入代理事務所統編"_s);
            Type(dialog->cedtBAN, kFirm);
            Click(dialog->btnLogin);
        });
    });
    presenter.expectBox(plat::Ok);
    // This dialog opens while the handler above is still inside ExecWith, so it is the second one
    // the presenter is asked for.
    presenter.expectDialog(EnterPin(u"1234"_s));
    // The password half of the pair stays empty, since the card takes its place.
    EXPECT_EQ(AskAgentLogin(u"8"_s), (TAccStrAry{kFirm, QString()}));
    EXPECT_TRUE(presenter.allAnswered());
    // A recorded signature shows that the card was really used after the PIN was entered, and not
    // just read for its number.
    EXPECT_EQ(card.lastSignedText, u"test"_s);

    // Another firm's card is refused before any PIN is asked for.
    card.info = u"04595257"_s;
    presenter.expectDialog([&](QObject *object) {
        auto *dialog = qobject_cast<TfrmAccLogin *>(object);
        return ExecWith(*dialog, [dialog] {
            Type(dialog->cedtBAN, kFirm);
            Click(dialog->btnLogin);
            // The refused dialog stays open, and cancelling it gives a pair of empty texts.
            Then(dialog, [dialog] { Click(dialog->btnCancel); });
        });
    });
    // Only boxes are queued after the dialog, so there is no answer ready for a PIN dialog.
    presenter.expectBox(plat::Ok);
    presenter.expectBox(plat::Ok);
    EXPECT_EQ(AskAgentLogin(u"8"_s), (TAccStrAry{QString(), QString()}));
    EXPECT_EQ(presenter.boxes().back().text, u"代理事務所統編與憑證資料不符"_s);
}

TEST_F(LoginTest, TheCardLoginNeedsTheFilersOwnCard)
{
    struct Case
    {
        const char *name;
        QString info;
        qint32 status;
        bool accepted;
        size_t boxes;
    } cases[] = {{"own card", kFilerBan, 0, true, 0},
                 {"another business", kFirm, 0, false, 1},
                 {"no readable card", kFilerBan, plat::cardstatus::PinIncorrect, false, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPresenter presenter;
        PresenterScope scope(presenter);
        for (size_t i = 0; i < c.boxes; ++i)
            presenter.expectBox(plat::Ok);
        card.info = c.info;
        card.checkStatus = c.status;
        TfrmCertSelect select(nullptr);
        select.myBAN = kFilerBan;
        // Calls the handler directly, without showing the window, so the result is read from the
        // fields afterwards.
        select.btnIC_CardClick();
        EXPECT_EQ(select.CertType, u"2"_s);
        EXPECT_EQ(select.doUpLoad, c.accepted);
        ASSERT_EQ(presenter.boxes().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(presenter.boxes().back().text, CertBanMismatchText);
        }
        // The window closes with mrOk even when the card was refused. A caller must look at
        // doUpLoad, not at the modal result, before uploading.
        EXPECT_EQ(select.modalResult(), plat::mrOk);
    }
}

// Goes through three choices on one window, so it also shows that each choice replaces what the
// one before it left behind.
TEST_F(LoginTest, TheChoiceTakesWhatTheLoginsAnswered)
{
    TdmAllPages pages;
    // Starts with a different number, so the later check proves that the account login wrote the
    // filer's number here.
    pages.FMainBAN = u"99999999"_s;
    TfrmCertSelect select(nullptr);
    select.myBAN = kFilerBan;
    env.presenter.expectDialog([](QObject *object) {
        auto *login = qobject_cast<TfrmCertLogin *>(object);
        EXPECT_NE(login, nullptr);
        EXPECT_EQ(login->cedtBAN->text(), kFilerBan);
        // The number is filled in from myBAN and locked; the user can supply only the password.
        EXPECT_FALSE(login->cedtBAN->isEnabled());
        return ExecWith(*login, [login] {
            Type(login->cedtPasswd, u"Abcd1234"_s);
            Click(login->btnLogin);
        });
    });
    select.btnAccountClick();
    EXPECT_EQ(pages.FMainBAN, kFilerBan);
    EXPECT_EQ(select.CertType, u"1"_s);
    EXPECT_TRUE(select.doUpLoad);
    EXPECT_EQ(select.BANPasswd, u"Abcd1234"_s);

    // Cancel in the agent login answers OK, yet nothing may be uploaded.
    env.presenter.expectDialog([](QObject *object) {
        auto *dialog = qobject_cast<TfrmAccLogin *>(object);
        return ExecWith(*dialog, [dialog] { Click(dialog->btnCancel); });
    });
    select.btnAccount2Click();
    EXPECT_EQ(select.CertType, u"9"_s);
    EXPECT_FALSE(select.doUpLoad);
    // The password from the account login before it must be gone, or a cancelled login would leave
    // credentials in place.
    EXPECT_EQ(select.BANPasswd, QString());

    env.presenter.expectDialog([](QObject *object) {
        auto *dialog = qobject_cast<TfrmAccLogin *>(object);
        return ExecWith(*dialog, [dialog] {
            Type(dialog->cedtBAN, kFirm);
            Type(dialog->cedtPasswd, u"Firm!234"_s);
            Click(dialog->btnLogin);
        });
    });
    select.btnAccount2Click();
    EXPECT_TRUE(select.doUpLoad);
    EXPECT_EQ(select.agentBan, kFirm);
    EXPECT_EQ(select.BANPasswd, u"Firm!234"_s);
    // The firm's number goes to agentBan; the filer the upload is for stays the same.
    EXPECT_EQ(select.myBAN, kFilerBan);
    EXPECT_TRUE(env.presenter.allAnswered());
}

TEST_F(LoginTest, TheChoiceWindowShowsItsThreeWays)
{
    TfrmCertSelect select(nullptr);
    EXPECT_EQ(select.windowTitle(), u"登入方式"_s);
    EXPECT_EQ(select.ccptTxt->Caption(), u"請 選 擇 登 入 方 式"_s);
    EXPECT_EQ(select.btnIC_Card->Caption(), u"工商憑證"_s);
    EXPECT_EQ(select.btnAccount->Caption(), u"帳號密碼"_s);
    EXPECT_EQ(select.btnAccount2->Caption(), u"代理事務所帳號密碼"_s);
    EXPECT_LT(select.btnIC_Card->y(), select.btnAccount->y());
    EXPECT_LT(select.btnAccount->y(), select.btnAccount2->y());
    // The focus order differs from the order on screen: from the account button, focus goes to the
    // card button above it.
    EXPECT_EQ(select.btnAccount->nextInFocusChain(), select.btnIC_Card);
    // Until a button has been pressed, nothing may be uploaded and no login type is set.
    EXPECT_FALSE(select.doUpLoad);
    EXPECT_EQ(select.CertType, QString());
}

} // namespace
