/*
 * Drives the program's dialogs as a user would and checks what they show, return and leave in
 * globals. A test first queues a lambda with expectDialog, then calls the function that opens the
 * dialog; the scripted presenter hands the dialog to the lambda, which as a rule runs the real
 * modal loop through ExecWith and clicks or types from inside it. Message boxes and folder choices
 * are answered from values queued the same way, so the queueing must come before the call. The tax
 * number form and the message window outlive a single showing and are freed at the end of their
 * tests.
 */
#include "DialogTestSupport.h"

#include "ChooseVerifyType.h"
#include "DirDialog.h"
#include "GradBtn.h"
#include "JRBCaption.h"
#include "JRBEdit.h"
#include "JRBLabel.h"
#include "ScriptedPresenter.h"
#include "TAXVar.h"
#include "TextCompat.h"
#include "VerifyRoad.h"
#include "unitConfMsg.h"
#include "unitGetQob.h"
#include "unitMsgDia.h"
#include "unitVeriVersion.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// ---- Verify type

struct VerifyTypeCase
{
    const char *button;
    const char *verifyType;
};

void PrintTo(const VerifyTypeCase &c, std::ostream *os)
{
    *os << c.button;
}

class VerifyTypeChoice : public ::testing::TestWithParam<VerifyTypeCase>
{
};

TEST_P(VerifyTypeChoice, EachButtonSetsItsVerifyType)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // No button sets 9, so a click that changed nothing cannot pass as a choice.
    VerifyType = u"9"_s;
    bool relabelled = false, labelHidden = false;
    presenter.expectDialog([&](QObject *dialog) {
        auto *form = static_cast<TfrmVerifyTypeChoose *>(dialog);
        return ExecWith(form, [&, form] {
            relabelled = form->BitBtn2->text() == u"決算審核作業"_s;
            // Read while the window is up: isVisible() is false for a widget whose window is not
            // showing, so after the loop this would hold for any label.
            labelHidden = !form->labSPF->isVisible();
            // The click has to end the modal loop; otherwise ExecWith gives up after ten seconds
            // with mrAbort.
            QTest::mouseClick(form->findChild<QPushButton *>(QString::fromLatin1(GetParam().button)),
                              Qt::LeftButton);
        });
    });
    AskVerifyType();
    EXPECT_EQ(VerifyType, QString::fromLatin1(GetParam().verifyType));
    EXPECT_TRUE(relabelled);
    EXPECT_TRUE(labelHidden);
}

INSTANTIATE_TEST_SUITE_P(Buttons, VerifyTypeChoice,
                         ::testing::Values(VerifyTypeCase{"BitBtn1", "1"}, VerifyTypeCase{"BitBtn2", "2"},
                                           VerifyTypeCase{"BitBtn3", "0"}));

// Without this the previous choice would survive a window closed by Esc.
TEST(VerifyTypeChoice, EscCancelsInsteadOfKeepingTheLastChoice)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    VerifyType = u"1"_s;
    presenter.expectDialog([](QObject *dialog) {
        auto *form = static_cast<TfrmVerifyTypeChoose *>(dialog);
        return ExecWith(form, [form] { QTest::keyClick(form->BitBtn1, Qt::Key_Escape); });
    });
    AskVerifyType();
    // The same value as BitBtn3 gives, so callers see Esc and that button alike.
    EXPECT_EQ(VerifyType, u"0"_s);
}

// ---- Tax number

TEST(TaxNumberDialog, EightCharactersAreRefusedAndNineAcceptedAsTyped)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // Answers the one warning, raised by the first click with eight characters.
    presenter.expectBox(plat::Ok);
    TfrmGetQob *form = GetQobForm();
    QString refused;
    presenter.expectDialog([&](QObject *dialog) {
        auto *f = static_cast<TfrmGetQob *>(dialog);
        return ExecWith(f, [&, f] {
            // Nine characters typed, eight of them kept: with 中 dropped the field holds aB3-57z!,
            // one short of what the login button accepts.
            TypeText(f->Qob, u"aB3-5中7z!"_s); // the Chinese character cannot be typed
            refused = f->Qob->text();
            QTest::mouseClick(f->btnLogin, Qt::LeftButton);
            // The refused text is still in the field, so ~ is added to it and makes nine; x no
            // longer fits.
            TypeText(f->Qob, u"~x"_s); // the ninth character, then a tenth
            QTest::mouseClick(f->btnLogin, Qt::LeftButton);
        });
    });
    // The refusal leaves the dialog open, so mrOk comes from the second click.
    EXPECT_EQ(plat::presenter().execDialog(form), plat::mrOk);
    EXPECT_EQ(refused, u"aB3-57z!"_s);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"請輸入正確之稅籍編號!"_s);
    EXPECT_EQ(presenter.boxes()[0].caption, u"系統異常例外"_s);
    EXPECT_EQ(form->QobNo, u"aB3-57z!~"_s);
    // GetQobForm keeps the form between calls; freeing it here keeps its number and text out of
    // later tests.
    FreeQobForm();
}

TEST(TaxNumberDialog, NineCharactersOfEveryClassAreAccepted)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    TfrmGetQob *form = GetQobForm();
    presenter.expectDialog([](QObject *dialog) {
        auto *f = static_cast<TfrmGetQob *>(dialog);
        return ExecWith(f, [f] {
            TypeText(f->Qob, u"Ab1!@#$%^&"_s); // ten typed, nine kept
            QTest::mouseClick(f->btnLogin, Qt::LeftButton);
        });
    });
    EXPECT_EQ(plat::presenter().execDialog(form), plat::mrOk);
    EXPECT_EQ(form->QobNo, u"Ab1!@#$%^"_s);
    EXPECT_EQ(GetQobForm(), form); // kept for the next use

    // The next showing starts empty; Cancel leaves no number behind.
    presenter.expectDialog([](QObject *dialog) {
        auto *f = static_cast<TfrmGetQob *>(dialog);
        return ExecWith(f, [f] {
            EXPECT_TRUE(f->Qob->text().isEmpty());
            QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        });
    });
    // Cancel also wipes the number accepted in the first showing, so a caller that reads QobNo
    // after a cancel gets an empty text.
    EXPECT_EQ(plat::presenter().execDialog(form), plat::mrCancel);
    EXPECT_TRUE(form->QobNo.isEmpty());
    FreeQobForm();
}

// ---- Confirmation box

struct ConfirmCase
{
    const char *mediaTp;
    const char *verifyTp;
    bool upload, print;
    // Pixels within the box. The heights and tops are checked for hidden buttons too, which keep
    // 26 and, for GradBtn1, the top 91.
    int printTop, printHeight, uploadHeight, closeLeft;
};

void PrintTo(const ConfirmCase &c, std::ostream *os)
{
    *os << c.mediaTp << "/" << c.verifyTp;
}

class ConfirmBoxLayout : public ::testing::TestWithParam<ConfirmCase>
{
};

TEST_P(ConfirmBoxLayout, ButtonsFollowMediaAndVerifyType)
{
    const ConfirmCase c = GetParam();
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog([&](QObject *dialog) {
        auto *box = static_cast<TfrmConfMsg *>(dialog);
        return ExecWith(box, [&, box] {
            EXPECT_EQ(box->clabMsg->text(), u"審核無誤"_s);
            EXPECT_EQ(box->GradBtn2->isVisible(), c.upload);
            EXPECT_EQ(box->GradBtn1->isVisible(), c.print);
            EXPECT_EQ(box->GradBtn1->geometry(), QRect(-1, c.printTop, 189, c.printHeight));
            EXPECT_EQ(box->GradBtn2->geometry(), QRect(-1, 65, 189, c.uploadHeight));
            EXPECT_EQ(box->CloseButton->geometry(), QRect(c.closeLeft, 65, 189, 52));
            QTest::mouseClick(box->CloseButton, Qt::LeftButton);
        });
    });
    EXPECT_EQ(ShowConfirmBox(u"審核無誤"_s, QString::fromLatin1(c.mediaTp), QString::fromLatin1(c.verifyTp)),
              0);
}

// The two left buttons share 52 pixels from 65 down: with both shown each takes 26, the second
// starting at 65 + 26 = 91; one alone takes 52 from 65. With neither, the close button moves left
// from 188 to 100. Verify type 3 is laid out like 1.
INSTANTIATE_TEST_SUITE_P(Table, ConfirmBoxLayout,
                         ::testing::Values(ConfirmCase{"K01", "1", true, true, 91, 26, 26, 188},
                                           ConfirmCase{"K01", "2", false, true, 65, 52, 26, 188},
                                           ConfirmCase{"K02", "1", true, false, 91, 26, 52, 188},
                                           ConfirmCase{"K02", "2", false, false, 91, 26, 26, 100},
                                           ConfirmCase{"K01", "3", true, true, 91, 26, 26, 188}));

TEST(ConfirmBox, EachButtonGivesItsConfTypeAndTheCloseBoxGivesNought)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    const std::vector<std::pair<const char *, int>> cases{
        {"GradBtn2", 1}, {"GradBtn1", 2}, {"CloseButton", 0}};
    for (const auto &[name, expected] : cases) {
        // The copy gives the inner lambda an ordinary variable to capture; a structured binding
        // itself can be captured from C++20 on only.
        presenter.expectDialog([name = name](QObject *dialog) {
            auto *box = static_cast<TfrmConfMsg *>(dialog);
            return ExecWith(box, [box, name] {
                QTest::mouseClick(box->findChild<TGradBtn *>(QString::fromLatin1(name)), Qt::LeftButton);
            });
        });
        EXPECT_EQ(ShowConfirmBox(u"m"_s, u"K01"_s, u"1"_s), expected) << name;
    }
    // Closing the window without a button gives the same 0 as CloseButton.
    presenter.expectDialog([](QObject *dialog) {
        auto *box = static_cast<TfrmConfMsg *>(dialog);
        return ExecWith(box, [box] { box->close(); });
    });
    EXPECT_EQ(ShowConfirmBox(u"m"_s, u"K01"_s, u"1"_s), 0);
}

// The message of a clean verification needs four lines, the designed label holds three: it used
// to be centred in the label and cut at its top and bottom.
TEST(ConfirmBox, AMessageLongerThanTheLabelGrowsTheLabelTheBoxAndMovesTheButtonsByItsLines)
{
    DialogEnv env; // the shipped fonts: 新細明體 of 15 pixels stands 15 pixels a line
    const struct
    {
        QString message;
        const char *verifyTp;
        // Pixels added to the label and box heights and to the tops of the buttons. The clean
        // message takes four lines of 15, or 60, against a label of 49, and so gains one line, 15.
        // Three more line breaks make seven lines, four above the three that fit: 60.
        int extra;
    } cases[] = {
        {u"審核無誤"_s, "1", 0},
        {CleanVerifyMessage(u"38458962"_s, u".K01"_s, u"1"_s), "1", 15},
        {CleanVerifyMessage(u"38458962"_s, u".K01"_s, u"2"_s), "2", 15},
        {CleanVerifyMessage(u"38458962"_s, u".K01"_s, u"1"_s) + u"\r\n\r\n\r\n"_s + u"審核無誤"_s, "1", 60},
    };
    for (const auto &c : cases) {
        // Shown without a modal loop, so no presenter is needed and the geometry can be read right
        // after show().
        TfrmConfMsg box(nullptr);
        box.ConfMsg = c.message;
        box.confMediaTp = u"K01"_s;
        box.confVerifyTp = QString::fromLatin1(c.verifyTp);
        box.show();
        EXPECT_EQ(box.clabMsg->alignment(), Qt::AlignHCenter | Qt::AlignTop);
        EXPECT_EQ(box.clabMsg->geometry(), QRect(8, 8, 360, 49 + c.extra)) << c.message.toStdString();
        EXPECT_EQ(box.size(), QSize(377, 118 + c.extra));
        EXPECT_EQ(box.CloseButton->geometry(), QRect(188, 65 + c.extra, 189, 52));
        // The string_view compares the characters; == on two char pointers would compare
        // addresses.
        EXPECT_EQ(box.GradBtn1->y(), (c.verifyTp == std::string_view("1") ? 91 : 65) + c.extra);
        EXPECT_TRUE(ShowsAllItsTexts(&box));
        box.hide();
    }
}

TEST(ConfirmBox, TheMessageIsShownAsPlainText)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectDialog([](QObject *dialog) {
        auto *box = static_cast<TfrmConfMsg *>(dialog);
        return ExecWith(box, [box] {
            // QLabel starts with AutoText, which would take the b tags for markup and hide them
            // from the reader.
            EXPECT_EQ(box->clabMsg->textFormat(), Qt::PlainText);
            box->close();
        });
    });
    ShowConfirmBox(u"<b>12345675</b>"_s, u"K01"_s, u"1"_s);
}

TEST(ConfirmBox, HoverLightsTheButtonAndLeavingRestoresItsDesignedColours)
{
    TfrmConfMsg box(nullptr);
    EXPECT_EQ(box.CloseButton->BeginColor(), plat::winRgb(0, 196, 0));
    EXPECT_EQ(box.GradBtn1->EndColor(), plat::winRgb(202, 255, 255));
    // The handlers are called directly with the button as sender, so the test needs neither a
    // shown window nor a mouse.
    box.GradBtn1->OnMouseEnter(box.GradBtn1);
    EXPECT_EQ(box.GradBtn1->BtnHiliteClr(), plat::winRgb(255, 255, 0));
    EXPECT_EQ(box.GradBtn1->BtnShadowClr(), plat::winRgb(128, 0, 64));
    EXPECT_EQ(box.GradBtn1->BeginColor(), plat::winRgb(255, 128, 64));
    EXPECT_EQ(box.GradBtn1->EndColor(), plat::winRgb(255, 255, 128));
    EXPECT_EQ(box.GradBtn1->BtnFrameSize(), 2);
    box.GradBtn1->OnMouseLeave(box.GradBtn1);
    EXPECT_EQ(box.GradBtn1->BtnHiliteClr(), plat::winRgb(0, 255, 255));
    EXPECT_EQ(box.GradBtn1->BtnShadowClr(), plat::winRgb(0, 0, 160));
    EXPECT_EQ(box.GradBtn1->BeginColor(), plat::winRgb(0, 128, 255));
    // A second button with colours of its own: leaving has to bring back green here and blue
    // above, not one common set.
    box.CloseButton->OnMouseEnter(box.CloseButton);
    box.CloseButton->OnMouseLeave(box.CloseButton);
    EXPECT_EQ(box.CloseButton->BtnHiliteClr(), plat::winRgb(128, 255, 128));
    EXPECT_EQ(box.CloseButton->BtnShadowClr(), plat::winRgb(0, 128, 0));
    EXPECT_EQ(box.CloseButton->EndColor(), plat::winRgb(176, 249, 179));
}

// ---- Version window

TEST(VersionWindow, PeriodNumbersArePaddedToThreePlaces)
{
    // The seven digits are year, month and day as 3, 2 and 2: 05 loses its zero and becomes two
    // blanks and 5, 12 becomes one blank and 12.
    EXPECT_EQ(VersionPeriodText(u"1150501"_s, u"1150601"_s), u" 115年  5月  1日至115年  6月  1日"_s);
    EXPECT_EQ(VersionPeriodText(u"1150501"_s, u"1151231"_s), u" 115年  5月  1日至115年 12月 31日"_s);
}

TEST(VersionWindow, ShowsNameVersionAndPeriodAndLogsTheVersionRun)
{
    DialogEnv env;
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    TfrmVeriVersion window(nullptr);
    // Read before the window is shown: building it is what writes the entry.
    const QString log = plat::fromAnsi(readWholeFile(ActionLogPath()));
    EXPECT_TRUE(log.contains(u"執行版次: "_s + SystemTitle + u" - 第 1.05 1140523"_s)) << log.toStdString();

    presenter.expectDialog([](QObject *dialog) {
        auto *w = static_cast<TfrmVeriVersion *>(dialog);
        return ExecWith(w, [w] {
            EXPECT_EQ(w->capPeriod->Caption(), u" 115年  5月  1日至115年  6月  1日"_s);
            EXPECT_EQ(w->capVersion->Caption(), u" 第 1.05 版"_s);
            EXPECT_EQ(w->capSystemName->Caption(), u" "_s + SystemTitle);
            EXPECT_FALSE(w->GradBtn1->isVisible());
            EXPECT_EQ(w->CloseButton->x(), 5);
            EXPECT_EQ(w->CloseButton->width(), 660);
            QTest::mouseClick(w->CloseButton, Qt::LeftButton);
        });
    });
    EXPECT_EQ(plat::presenter().execDialog(&window), plat::mrCancel);
}

// ---- Message list

struct ShrinkCase
{
    const char16_t *text;
    // A Chinese character counts as one: 第一 fills a width of 2.
    int width;
    const char16_t *expected;
};

void PrintTo(const ShrinkCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.text).size() << " by " << c.width;
}

class ShrinkString : public ::testing::TestWithParam<ShrinkCase>
{
};

TEST_P(ShrinkString, CutsEveryLineIntoPieces)
{
    const ShrinkCase c = GetParam();
    EXPECT_EQ(TfrmMsgDialog::shrinkString(QString::fromUtf16(c.text), c.width),
              QString::fromUtf16(c.expected));
}

// A length that is an exact multiple of the width leaves no empty piece behind: 20 characters at
// 10 give two. Empty lines inside the text stay, a single line feed comes out as CR LF, and a
// break at the end is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShrinkString,
    ::testing::Values(ShrinkCase{u"12345678901234567890", 10, u"1234567890\r\n1234567890"},
                      ShrinkCase{u"abc", 10, u"abc"},
                      ShrinkCase{u"1234567890123\r\n\r\nxy", 5, u"12345\r\n67890\r\n123\r\n\r\nxy"},
                      ShrinkCase{u"第一行文字\n二", 2, u"第一\r\n行文\r\n字\r\n二"},
                      ShrinkCase{u"abc\r\n", 2, u"ab\r\nc"},
                      // no width: nothing is cut (the loop would never end)
                      ShrinkCase{u"abcdef", 0, u"abcdef"}));

TEST(MessageList, ShowsTheTextPlainInTheWindowKeptForTheRun)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    // Kept to compare the pointer in the second showing; it must not be used after FreeMsgList.
    QObject *first = nullptr;
    presenter.expectDialog([&](QObject *dialog) {
        first = dialog;
        auto *w = static_cast<TfrmMsgDialog *>(dialog);
        return ExecWith(w, [w] {
            EXPECT_EQ(w->Memo1()->toPlainText(), u"第1行 <b>x</b>\n第2行"_s);
            EXPECT_TRUE(w->Memo1()->isReadOnly());
            QTest::mouseClick(w->findChild<QPushButton *>(u"bbnClose"_s), Qt::LeftButton);
        });
    });
    ShowMsgList(u"第1行 <b>x</b>\r\n第2行"_s);
    // Looks without running the modal loop: returning mrCancel is enough to end the call.
    presenter.expectDialog([&](QObject *dialog) {
        EXPECT_EQ(dialog, first);
        EXPECT_EQ(static_cast<TfrmMsgDialog *>(dialog)->Memo1()->toPlainText(), u"其他"_s);
        return int(plat::mrCancel);
    });
    ShowMsgList(u"其他"_s);
    FreeMsgList();
}

// ---- Folder browser

TEST(DirDialog, OffersTheFolderAndKeepsTheConfirmedOne)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    TDirDialog dialog;
    dialog.Title = u"請選擇目錄"_s;
    // The closing slash is taken off before the browser gets the folder, as the request checked
    // below shows.
    dialog.Directory = u"/srv/k01/"_s;
    presenter.expectFile(u"/srv/k01/out"_s);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Directory, u"/srv/k01/out"_s);
    ASSERT_EQ(presenter.fileRequests().size(), 1u);
    EXPECT_EQ(presenter.fileRequests()[0].kind, plat::FileDialogRequest::Folder);
    EXPECT_EQ(presenter.fileRequests()[0].caption, u"請選擇目錄"_s);
    EXPECT_EQ(presenter.fileRequests()[0].directory, u"/srv/k01"_s);

    // No value stands for a cancelled browser: Execute() returns false and Directory keeps the
    // folder chosen before.
    presenter.expectFile(std::nullopt);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Directory, u"/srv/k01/out"_s);

    // With no folder set the browser starts in the current one.
    dialog.Directory.clear();
    presenter.expectFile(std::nullopt);
    dialog.Execute();
    EXPECT_EQ(presenter.fileRequests().back().directory, QDir::currentPath());
}

} // namespace
