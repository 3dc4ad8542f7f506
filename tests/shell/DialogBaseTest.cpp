/*
 * Exercises the modal loop, close rule, click handling, mnemonics and tab order of the dialog base
 * class with simulated input on real widgets. Modal tests hand their steps to execWith, which
 * queues them and enters exec(); the steps run inside that loop, and the test goes on to its final
 * checks when the dialog has ended. Handlers and steps share counters on the test's stack by
 * reference, so a dialog must not outlive its test. Tests that need no modal result show the form
 * modelessly and send clicks or keys straight to it.
 */
#include "DialogBase.h"
#include "Exceptions.h"
#include "GradBtn.h"
#include "JRBBitBtn.h"
#include "JRBEdit.h"
#include "ScriptedPresenter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The two close buttons share the mnemonic C, which the mnemonic test relies on. The ok button
// starts with mrOk, so a click on it ends a modal run; tests that click it on a modeless form set
// that to mrNone first.
class TestDialog final : public plat::DialogBase
{
public:
    TestDialog()
    {
        resize(300, 200);
        edit = new TJRBEdit(this);
        edit->setGeometry(10, 10, 150, 24);
        ok = new TGradBtn(this);
        ok->setGeometry(10, 50, 75, 25);
        ok->SetCaption(u"確定(&O)"_s);
        ok->SetModalResult(plat::mrOk);
        close1 = new TGradBtn(this);
        close1->setGeometry(100, 50, 75, 25);
        close1->SetCaption(u"&Close"_s);
        close2 = new TGradBtn(this);
        close2->setGeometry(190, 50, 75, 25);
        close2->SetCaption(u"&Close"_s);
    }
    bool allowClose = true;
    int closeQueries = 0;
    TJRBEdit *edit;
    TGradBtn *ok, *close1, *close2;

protected:
    bool closeQuery() override
    {
        ++closeQueries;
        return allowClose;
    }
};

// Runs the dialog's real modal loop with steps queued on it; never hangs.
int execWith(plat::DialogBase &dialog, const std::function<void()> &steps)
{
    // A zero timer cannot fire until an event loop runs, so the steps start inside exec() and not
    // before it.
    QTimer::singleShot(0, &dialog, steps);
    // Hiding sends no close event, so this way out works even when closeQuery refuses. With the
    // dialog as context, the timer is dropped with it and cannot reach into a later test.
    QTimer::singleShot(10000, &dialog, &QWidget::hide);
    return dialog.exec();
}

TEST(DialogBase, AModalResultTakesEffectWhenTheHandlerReturns)
{
    TestDialog d;
    bool visibleAfterPumping = false;
    d.ok->OnClick = [&](QObject *) {
        // The button has set the modal result; the handler goes on, and may pump events.
        EXPECT_EQ(d.modalResult(), plat::mrOk);
        // The wait gives a close that came too early the chance to happen, which
        // visibleAfterPumping would then show.
        QTest::qWait(30);
        visibleAfterPumping = d.isVisible();
    };
    const int result = execWith(d, [&] { QTest::mouseClick(d.ok, Qt::LeftButton); });
    EXPECT_EQ(result, plat::mrOk);
    EXPECT_TRUE(visibleAfterPumping);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.closeQueries, 1);
    EXPECT_EQ(d.result(), plat::mrOk);
}

TEST(DialogBase, AHandlerCanTakeTheModalResultBack)
{
    TestDialog d;
    int tries = 0;
    d.ok->OnClick = [&](QObject *) {
        // The first click overwrites the mrOk set by the button before the loop acts on it; the
        // second leaves it alone, so tries ends at 2.
        if (++tries == 1)
            d.setModalResult(plat::mrNone); // e.g. a refused entry: the dialog stays
    };
    const int result = execWith(d, [&] {
        QTest::mouseClick(d.ok, Qt::LeftButton);
        QTimer::singleShot(0, &d, [&] {
            EXPECT_TRUE(d.isVisible());
            QTest::mouseClick(d.ok, Qt::LeftButton);
        });
    });
    EXPECT_EQ(result, plat::mrOk);
    EXPECT_EQ(tries, 2);
}

// With a plain dialog Esc would skip the form's own close rule; here the close box and Esc both
// ask it.
TEST(DialogBase, CloseBoxAndEscGoThroughTheCloseQuery)
{
    TestDialog d;
    d.allowClose = false;
    const int result = execWith(d, [&] {
        QTest::keyClick(d.edit, Qt::Key_Escape);
        QTimer::singleShot(0, &d, [&] {
            EXPECT_EQ(d.closeQueries, 1);
            EXPECT_TRUE(d.isVisible());
            // Sent to the window handle, as the platform does for a close box; Qt passes it on to
            // the widget.
            QCloseEvent closeBox;
            QCoreApplication::sendEvent(d.windowHandle(), &closeBox);
            QTimer::singleShot(0, &d, [&] {
                EXPECT_EQ(d.closeQueries, 2);
                EXPECT_TRUE(d.isVisible());
                // A refused close must leave no modal result, or the loop would end on it.
                EXPECT_EQ(d.modalResult(), plat::mrNone);
                d.allowClose = true;
                QTest::keyClick(d.edit, Qt::Key_Escape);
            });
        });
    });
    EXPECT_EQ(result, plat::mrCancel);
    EXPECT_EQ(d.closeQueries, 3);
}

TEST(DialogBase, AModelessDialogAsksTooWhenClosed)
{
    TestDialog d;
    d.show();
    d.allowClose = false;
    d.close();
    EXPECT_TRUE(d.isVisible());
    d.allowClose = true;
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.closeQueries, 2);
}

// A click that pumps events used to let a second click run the same handler inside the first.
TEST(DialogBase, AHandlerPumpingEventsIsNotEnteredTwice)
{
    TestDialog d;
    d.ok->SetModalResult(plat::mrNone);
    int entered = 0, depth = 0, deepest = 0;
    d.ok->OnClick = [&](QObject *) {
        ++entered;
        deepest = std::max(deepest, ++depth);
        // Just the first entry queues clicks and waits; otherwise the permitted second call would
        // pump events again.
        if (entered == 1) {
            QTimer::singleShot(0, &d, [&] { QTest::mouseClick(d.ok, Qt::LeftButton); });
            // This click goes to another button and is dropped too, so the guard covers more than
            // the button whose handler runs.
            QTimer::singleShot(0, &d, [&] { QTest::mouseClick(d.close1, Qt::LeftButton); });
            QTest::qWait(50);
        }
        --depth;
    };
    int closeClicks = 0;
    d.close1->OnClick = [&](QObject *) { ++closeClicks; };
    d.show();
    QTest::mouseClick(d.ok, Qt::LeftButton);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(closeClicks, 0);
    QTest::mouseClick(d.ok, Qt::LeftButton); // the next click, after the first returned, counts
    EXPECT_EQ(entered, 2);
}

TEST(DialogBase, AnExceptionOfAHandlerIsShownNotThrownThroughQt)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    TestDialog d;
    d.ok->SetModalResult(plat::mrNone);
    d.ok->OnClick = [](QObject *) { throw Exception(u"無法讀取檔案"_s); };
    d.show();
    presenter.expectBox(plat::Ok);
    QTest::mouseClick(d.ok, Qt::LeftButton);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"無法讀取檔案"_s);
    EXPECT_EQ(presenter.boxes()[0].icon, plat::MsgIcon::Error);
    // The running mark must also be cleared when the handler leaves by an exception, or the dialog
    // would look busy from then on.
    EXPECT_FALSE(plat::handlerRunning(&d));
}

TEST(DialogBase, MnemonicsGoToTheFirstEnabledMatch)
{
    TestDialog d;
    int first = 0, second = 0, oks = 0;
    d.ok->SetModalResult(plat::mrNone);
    d.ok->OnClick = [&](QObject *) { ++oks; };
    d.close1->OnClick = [&](QObject *) { ++first; };
    d.close2->OnClick = [&](QObject *) { ++second; };
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.edit->setFocus();

    // Both close buttons match, and the first one gets the click. The empty edit shows that the
    // key was consumed and not typed.
    QTest::keyClick(d.edit, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(d.edit->text(), QString());

    QTest::keyClick(d.edit, Qt::Key_C); // the edit takes letters
    EXPECT_EQ(d.edit->text(), u"c"_s);
    EXPECT_EQ(first, 1);

    d.ok->setFocus();
    QTest::keyClick(d.ok, Qt::Key_O); // a button takes none: the bare letter is the mnemonic
    EXPECT_EQ(oks, 1);

    d.close1->setEnabled(false);
    QTest::keyClick(d.ok, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(DialogBase, KitButtonsShareTheMnemonicRule)
{
    plat::DialogBase d;
    auto *edit = new TJRBEdit(&d);
    auto *a = new TJRBBitBtn(&d);
    a->SetCaption(u"&Close"_s);
    auto *b = new TJRBBitBtn(&d);
    b->SetCaption(u"&Close"_s);
    int aClicks = 0, bClicks = 0;
    a->OnClick = [&](QObject *) { ++aClicks; };
    b->OnClick = [&](QObject *) { ++bClicks; };
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_C, Qt::AltModifier);
    // Pressed twice because Qt itself treats equal mnemonics as ambiguous and merely moves the
    // focus; here both presses must click the first button.
    QTest::keyClick(edit, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(aClicks, 2);
    EXPECT_EQ(bClicks, 0);
}

TEST(DialogBase, TabOrderFromTheList)
{
    TestDialog d;
    d.setTabOrderList({d.close2, d.edit, d.ok, d.close1});
    d.show();
    d.activateWindow();
    // QApplication::focusWidget() reports the focus of the active window, so the checks below mean
    // nothing until activation has happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.close2->setFocus();
    QTest::keyClick(d.close2, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.edit);
    QTest::keyClick(d.edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.ok);
    QTest::keyClick(d.ok, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.close1);
}

TEST(DialogBase, ThroughThePresenter)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    TestDialog d;
    // The callback answers in place of the modal loop, so this checks just that the dialog arrives
    // and its result comes back unchanged.
    presenter.expectDialog([](QObject *dialog) {
        auto *base = qobject_cast<plat::DialogBase *>(dialog);
        EXPECT_NE(base, nullptr);
        return int(plat::mrYes);
    });
    EXPECT_EQ(plat::presenter().execDialog(&d), plat::mrYes);
}

} // namespace
