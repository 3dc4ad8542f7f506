/*
 * Tests the functions between the program and the card client, and the PIN dialog, against a fake
 * client whose statuses, texts and exceptions a test can set. The functions report through globals
 * as well as return values: CertLastStatus holds the outcome, EnteredPin the PIN kept for later
 * seals, PinEntryCancelled the user's refusal. Tests therefore check these next to the returned
 * text, since an empty text alone does not tell why it is empty. Dialogs and boxes go to a
 * scripted presenter, which must be told what to expect before the call that opens them.
 */
#include "FakeCardClient.h"
#include "PinEntry.h"
#include "ScriptedPresenter.h"
#include "TAXCardSecurityClientLib.h"
#include "TAXVar.h"
#include "TfmInputPIN.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "UtilityTestSupport.h"

#include <gtest/gtest.h>

namespace {
// The wrapper's state is global, so it is reset on both sides of a test. TearDown resets before it
// counts, so that card objects the wrapper still holds are not taken for leaks.
class CardWrapper : public ::testing::Test
{
protected:
    void SetUp() override { CertResetState(); }
    void TearDown() override
    {
        CertResetState();
        EXPECT_EQ(client.liveObjects, 0) << "card objects left alive";
    }

    // The client must stay declared before the scope that refers to it: members are destroyed in
    // reverse order, so the scope ends while the client still exists.
    FakeCardClient client;
    CardClientScope clientScope{client};
};

// Answers a scripted PIN dialog by clicking its real Cancel button, so the dialog's own cancel
// handling runs before its result is returned.
std::function<int(QObject *)> cancelPin()
{
    return [](QObject *object) {
        auto *dialog = qobject_cast<TfmInputPIN *>(object);
        dialog->findChild<QPushButton *>(QStringLiteral("btCancel"))->click();
        return dialog->result();
    };
}

TEST_F(CardWrapper, ErrorCodeIsUpperCaseHexOfTheStatus)
{
    // The status is signed but its code is read as unsigned 32 bits: -2146434962 + 4294967296 =
    // 2148532334, which is 8010006E. Codes are not padded, so 0xA0 gives A0 and zero a single 0.
    const std::pair<qint32, const char *> cases[] = {
        {0, "0"}, {255, "FF"}, {-2146434962, "8010006E"}, {0xA0, "A0"}};
    for (const auto &[status, code] : cases) {
        CertLastStatus = status;
        EXPECT_EQ(CertLastErrorCode(), QString::fromLatin1(code));
    }
}

TEST_F(CardWrapper, MessageFromTheTableByCodeTextWithoutAskingTheClient)
{
    // These four codes share one text, in Chinese for argument 0 and in English for 1. The call
    // count below proves that the wrapper answered them by itself.
    for (qint32 status : {0xF, 0xFF, 0xFFF, 0xFFFF}) {
        CertLastStatus = status;
        EXPECT_EQ(CertLastErrorMessage(0), QStringLiteral("使用者取消")) << status;
        EXPECT_EQ(CertLastErrorMessage(1), QStringLiteral("User cancels")) << status;
    }
    EXPECT_EQ(client.messageCalls, 0);
    CertLastStatus = 0;
    EXPECT_EQ(CertLastErrorMessage(0), QString());
}

// Brackets with the code appear only when the client has nothing useful to say, either its
// unknown-error text or an empty one. A real text comes back unchanged. Three lookups make three
// client calls, so an answer is not remembered even while the status stays the same.
TEST_F(CardWrapper, MessageFromTheClientBracketsUnknownAnswers)
{
    CertLastStatus = 0x1234;
    EXPECT_EQ(CertLastErrorMessage(0), QStringLiteral("[1234]Unknown Error Message"));
    client.clientMessage.clear();
    EXPECT_EQ(CertLastErrorMessage(1), QStringLiteral("[1234]"));
    client.clientMessage = QStringLiteral("卡片錯誤");
    EXPECT_EQ(CertLastErrorMessage(0), QStringLiteral("卡片錯誤"));
    EXPECT_EQ(client.messageCalls, 3);
}

TEST_F(CardWrapper, InformationOnlyAfterACheckThatPassed)
{
    EXPECT_EQ(CertGetInfo(), QString()); // no check yet
    CertCheckCard();
    EXPECT_EQ(CertLastStatus, 0);
    EXPECT_EQ(CertGetInfo(), QStringLiteral("04595257"));
    CertReleaseAll();
    // Releasing also takes back the right to the information: a new check has to pass before the
    // number is given again.
    EXPECT_EQ(CertGetInfo(), QString());

    // A certificate that failed its check gives no business number, whatever the client says.
    client.verifyStatus = plat::cardstatus::CertExpired;
    CertCheckCard();
    EXPECT_EQ(CertLastStatus, plat::cardstatus::CertExpired);
    EXPECT_EQ(CertGetInfo(), QString());
    CertReleaseAll();
}

TEST_F(CardWrapper, FailureInsideTheCheckIsNoSuccess)
{
    // Starts from zero, the success value, so a check that throws without setting a status would
    // show up as a false success.
    CertLastStatus = 0;
    client.throwInCheck = true;
    CertCheckCard();
    EXPECT_EQ(CertLastStatus, plat::cardstatus::ClientFailure);
    EXPECT_EQ(CertGetInfo(), QString());
    EXPECT_EQ(client.liveObjects, 0);
    // Unlike a failure inside the check, which becomes a status, a client that cannot be created
    // lets the exception through to the caller.
    client.throwOnCreate = true;
    EXPECT_THROW(CertCheckCard(), Exception);
    CertReleaseAll();
}

TEST_F(CardWrapper, SignatureOnlyWithStatusZeroAndAFailedPinIsForgotten)
{
    EXPECT_EQ(CertSignData(QStringLiteral("piece"), QStringLiteral("1234")), QStringLiteral("SIGNED:piece"));
    EXPECT_EQ(CertLastStatus, 0);
    // The kept PIN itself is used here, as for a later seal. It must be gone after the refusal, or
    // the next seal would offer the same wrong PIN to the card again.
    EnteredPin = QStringLiteral("9999");
    EXPECT_EQ(CertSignData(QStringLiteral("piece"), EnteredPin),
              QString()); // the client handed out data anyway
    EXPECT_EQ(CertLastStatus, plat::cardstatus::PinIncorrect);
    EXPECT_EQ(EnteredPin, QString());
    client.throwOnCreate = true;
    EXPECT_THROW(CertSignData(QStringLiteral("piece"), QStringLiteral("1234")), Exception);
}

TEST_F(CardWrapper, BusinessCertCheckReleasesAndReports)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    EXPECT_EQ(CheckBusinessCert(), QStringLiteral("04595257"));
    EXPECT_TRUE(presenter.boxes().empty());
    EXPECT_EQ(client.liveObjects, 0);

    // The code stands twice in each text: once after the colon as the error code, then in brackets
    // as part of the message, because the fake client answers with its unknown-error text. For
    // TokenNotPresent that makes E0 followed by [E0].
    const std::pair<qint32, const char *> failures[] = {
        {plat::cardstatus::TokenNotPresent, "工商憑證驗證時,發生錯誤 : E0[E0]Unknown Error Message"},
        {plat::cardstatus::PinFinalTry, "工商憑證驗證時,發生錯誤 : 80004B01[80004B01]Unknown Error Message"},
    };
    for (const auto &[status, text] : failures) {
        client.checkStatus = status;
        presenter.expectBox(plat::Ok);
        EXPECT_EQ(CheckBusinessCert(), QString());
        ASSERT_FALSE(presenter.boxes().empty());
        EXPECT_EQ(presenter.boxes().back().caption, QStringLiteral("系統異常例外"));
        EXPECT_EQ(presenter.boxes().back().text, QString::fromUtf8(text));
        EXPECT_EQ(client.liveObjects, 0);
    }
}

TEST_F(CardWrapper, ClientTextsTellFinalTryAndLockedApart)
{
    EXPECT_TRUE(plat::cardStatusText(plat::cardstatus::PinFinalTry, 0).contains(QStringLiteral("最後一次")));
    EXPECT_TRUE(plat::cardStatusText(plat::cardstatus::PinLocked, 0).contains(QStringLiteral("鎖住")));
    EXPECT_TRUE(
        plat::cardStatusText(plat::cardstatus::PinFinalTry, 1).contains(QStringLiteral("one try left")));
    // A status missing from the table gives this fixed text, the same one that
    // CertLastErrorMessage puts the bracketed code in front of.
    EXPECT_EQ(plat::cardStatusText(0x7777, 1), QStringLiteral("Unknown Error Message"));
}

// Cancelling leaves a status other than zero, yet no error box may follow it. The sign count of
// zero shows that the card was never asked, so no try was spent.
TEST_F(CardWrapper, CancelAtTheFirstPromptGivesNothingAndNoBox)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog(cancelPin());
    EXPECT_EQ(CertSignWithPinPrompt(QStringLiteral("piece"), 0), QString());
    EXPECT_TRUE(presenter.boxes().empty());
    EXPECT_TRUE(PinEntryCancelled);
    EXPECT_EQ(CertLastStatus, plat::cardstatus::UserCancelled);
    EXPECT_EQ(CertLastErrorCode(), QStringLiteral("8010006E"));
    EXPECT_EQ(client.signCalls, 0);
}

TEST_F(CardWrapper, WrongPinShowsOneBoxThenTheRightOneSigns)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    client.clientMessage = QStringLiteral("PIN 碼錯誤");
    // The script follows the retry loop: wrong PIN, error box, dialog again. The prompt adds [A0]
    // to the box text itself, as CertLastErrorMessage returns a real client text without a code.
    presenter.expectDialog(EnterPin(QStringLiteral("0000")));
    presenter.expectBox(plat::Ok);
    presenter.expectDialog(EnterPin(QStringLiteral("1234")));
    EXPECT_EQ(CertSignWithPinPrompt(QStringLiteral("piece"), 1), QStringLiteral("SIGNED:piece"));
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].caption, QStringLiteral("憑證錯誤"));
    EXPECT_EQ(presenter.boxes()[0].text, QStringLiteral("[A0]PIN 碼錯誤"));
    EXPECT_EQ(EnteredPin, QStringLiteral("1234"));

    // With the PIN kept, a later seal signs without a dialog (the strict presenter would fail).
    EXPECT_EQ(CertSignData(QStringLiteral("next"), EnteredPin), QStringLiteral("SIGNED:next"));
}

// The PIN kept for the run is overwritten whenever it is dropped; a text that shares its
// characters (a caller's copy) keeps them.
TEST_F(CardWrapper, TheKeptPinIsDroppedWhenReplacedOrReset)
{
    // QString::number builds characters on the heap, which can be overwritten. A QStringLiteral
    // points to constant data of the program and would not exercise that path; the last case below
    // covers it.
    KeepEnteredPin(QString::number(1234));
    EXPECT_EQ(EnteredPin, QStringLiteral("1234"));
    KeepEnteredPin(QString::number(5678));
    EXPECT_EQ(EnteredPin, QStringLiteral("5678"));
    const QString callersCopy = EnteredPin;
    ForgetEnteredPin();
    EXPECT_TRUE(EnteredPin.isEmpty());
    EXPECT_EQ(callersCopy, QStringLiteral("5678"));
    KeepEnteredPin(QString::number(2468));
    CertResetState();
    EXPECT_TRUE(EnteredPin.isEmpty());
    EnteredPin = QStringLiteral("1357"); // read-only characters of the program are never written
    ForgetEnteredPin();
    EXPECT_TRUE(EnteredPin.isEmpty());
}

TEST_F(CardWrapper, PinOnItsFinalTryIsToldAndNeverKept)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // The fake now answers a wrong PIN with the final-try status. The prompt must show that
    // warning before it asks again, and it must not keep the PIN, as repeating it could lock the
    // card.
    client.wrongPinStatus = plat::cardstatus::PinFinalTry;
    client.clientMessage = plat::cardStatusText(plat::cardstatus::PinFinalTry, 0);
    presenter.expectDialog(EnterPin(QStringLiteral("0000")));
    presenter.expectBox(plat::Ok);
    presenter.expectDialog(cancelPin());
    EXPECT_EQ(CertSignWithPinPrompt(QStringLiteral("piece"), 0), QString());
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_TRUE(presenter.boxes()[0].text.startsWith(QStringLiteral("[80004B01]憑證卡 PIN 碼僅剩最後一次")));
    EXPECT_EQ(EnteredPin, QString());
}

TEST_F(CardWrapper, ClientThatCannotBeCreatedEndsThePromptQuietly)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // CertSignData lets this exception out, but the prompt turns it into an empty result. With a
    // single dialog scripted, asking for the PIN again would fail the test.
    client.throwOnCreate = true;
    presenter.expectDialog(EnterPin(QStringLiteral("1234")));
    EXPECT_EQ(CertSignWithPinPrompt(QStringLiteral("piece"), 0), QString());
    EXPECT_TRUE(presenter.boxes().empty());
}

TEST_F(CardWrapper, DialogCaptionsEmptyPinAndEscape)
{
    TfmInputPIN dialog(nullptr);
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("edPIN"));
    auto *confirm = dialog.findChild<QPushButton *>(QStringLiteral("btConfirm"));
    // ASSERT ends the test here if a widget is missing; EXPECT would go on and use the null
    // pointer.
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("lbPIN"))->text(), QStringLiteral("請輸入 PIN 碼："));
    // Set before show, as the captions are expected in the chosen language once the dialog is
    // visible; until then the label has its Chinese text.
    dialog.piLanguage = 1;
    dialog.show();
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("lbPIN"))->text(), QStringLiteral("Enter PIN："));
    EXPECT_EQ(confirm->text(), QStringLiteral("Confirm"));
    EXPECT_EQ(dialog.findChild<QPushButton *>(QStringLiteral("btCancel"))->text(), QStringLiteral("Cancel"));
    // An empty PIN cannot be confirmed: it would spend a try of the card for nothing.
    EXPECT_FALSE(confirm->isEnabled());
    edit->setText(QStringLiteral("12"));
    EXPECT_TRUE(confirm->isEnabled());
    // Cleared first, so that the flag found afterwards can only come from reject.
    PinEntryCancelled = false;
    dialog.reject(); // Esc and the window's close act as Cancel
    EXPECT_TRUE(PinEntryCancelled);
    EXPECT_EQ(CertLastStatus, plat::cardstatus::UserCancelled);
}
} // namespace
