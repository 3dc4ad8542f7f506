/*
 * Exercises the form controls: captions that stand beside another control, bitmap buttons, and the
 * warning balloon. A caption and its followed control hold links to each other, and the tests
 * move, hide, swap and delete either side to see that both links stay in step. Buttons and labels
 * placed in a TStubKernel read its fields and flags; after changing a flag, the tests send
 * KernelNotify so that the control looks again. Message boxes go to a ScriptedPresenter, which is
 * told of each box before it appears. The balloon is a shared window whose ticks and foreground
 * window the tests supply by hand.
 */
#include "DialogBase.h"
#include "Exceptions.h"
#include "JRBBitBtn.h"
#include "JRBCaption.h"
#include "JRBEdit.h"
#include "JRBLabel.h"
#include "ScriptedPresenter.h"
#include "StubKernel.h"
#include "WarningWindow.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// One placement: the caption's size, its distance from the control, the control's rectangle, and
// where the caption's top left corner must land.
struct CaptionCase
{
    TCaptionLayout layout;
    int captionWidth, captionHeight, space;
    QRect followed;
    QPoint expected;
};

class CaptionGeometry : public ::testing::TestWithParam<CaptionCase>
{
};

TEST_P(CaptionGeometry, StandsBesideTheFollowedControl)
{
    const CaptionCase &c = GetParam();
    QWidget form;
    auto *edit = new TJRBEdit(&form);
    edit->SetBounds(c.followed.x(), c.followed.y(), c.followed.width(), c.followed.height());
    auto *caption = new TJRBCaption(&form);
    // Automatic sizing is turned off before the bounds are set, so the text cannot change the size
    // the expected position is computed from. Following the control comes last and does the
    // placing.
    caption->SetAutoSize(false);
    caption->SetBounds(0, 0, c.captionWidth, c.captionHeight);
    caption->SetCaptionLayout(c.layout);
    caption->SetSpaceWidth(c.space);
    caption->SetFollowControl(edit);
    EXPECT_EQ(caption->pos(), c.expected);
    EXPECT_EQ(caption->size(), QSize(c.captionWidth, c.captionHeight));
}

// On the left, x is the control's x less the space and the caption width: 100 - 6 - 80 = 14. The
// caption is centred vertically by half the height difference, cut towards zero: heights 21 and 19
// give 50 + 1 = 51, while 20 and 21 give 50, not 49. On top, y is 50 - 6 - 20 = 24. Nothing clamps
// the result, so x may be negative, as in 5 - 60 = -55.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CaptionGeometry,
    ::testing::Values(CaptionCase{clCaptionLeft, 80, 20, 6, QRect(100, 50, 120, 21), QPoint(14, 50)},
                      CaptionCase{clCaptionTop, 80, 20, 6, QRect(100, 50, 120, 21), QPoint(100, 24)},
                      CaptionCase{clCaptionLeft, 80, 21, 6, QRect(100, 50, 120, 20), QPoint(14, 50)},
                      CaptionCase{clCaptionLeft, 80, 19, 6, QRect(100, 50, 120, 21), QPoint(14, 51)},
                      CaptionCase{clCaptionLeft, 60, 20, 0, QRect(5, 3, 120, 25), QPoint(-55, 5)}));

TEST(JRBCaption, FollowsMovesVisibilityAndEnablement)
{
    // panel is declared after form and so is destroyed first, leaving form no stack object to
    // delete as a child.
    QWidget form, panel(&form);
    auto *edit = new TJRBEdit(&panel);
    edit->SetBounds(100, 50, 120, 21);
    auto *caption = new TJRBCaption(&form);
    caption->SetAutoSize(false);
    caption->SetBounds(0, 0, 80, 20);
    caption->SetFollowControl(edit);
    EXPECT_EQ(caption->parentWidget(), &panel); // moves to the followed control's parent
    EXPECT_EQ(FollowCaptionOf(edit), caption);
    // isHidden() reads the widget's own flag; isVisible() would be false here whatever the caption
    // does, because the form is not shown.
    EXPECT_FALSE(caption->isHidden());

    edit->SetBounds(200, 80, 120, 21); // the form is not shown: moves arrive late in Qt
    // 200 - 6 - 80 = 114, with the default space of 6. SetBounds has to place the caption itself
    // rather than wait for the move event.
    EXPECT_EQ(caption->pos(), QPoint(114, 80));
    edit->hide();
    EXPECT_TRUE(caption->isHidden());
    edit->show();
    EXPECT_FALSE(caption->isHidden());
    form.show();
    edit->setEnabled(false);
    EXPECT_FALSE(caption->isEnabled());
    edit->setEnabled(true);
    EXPECT_TRUE(caption->isEnabled());
    // With the form shown, a plain QWidget move is enough for the caption to follow: 300 - 86 =
    // 214.
    edit->move(300, 100);
    EXPECT_EQ(caption->pos(), QPoint(214, 100));
}

TEST(JRBCaption, TextComesFromTheFollowedControl)
{
    QWidget form;
    auto *caption = new TJRBCaption(&form);
    caption->SetAutoSetCaption(true);
    // With nothing to follow, the automatic text is a placeholder. A followed control with no
    // field label gives its object name and a colon.
    EXPECT_EQ(caption->text(), u"Untitled:"_s);
    auto *edit = new TJRBEdit(&form);
    edit->setObjectName(u"cedtBAN"_s);
    caption->SetFollowControl(edit);
    EXPECT_EQ(caption->text(), u"cedtBAN:"_s);
    // While the text is automatic, a caption set by hand is kept but not shown; it appears once
    // the automatic mode is switched off.
    caption->SetCaption(u"統一編號"_s);
    EXPECT_EQ(caption->text(), u"cedtBAN:"_s);
    caption->SetAutoSetCaption(false);
    EXPECT_EQ(caption->text(), u"統一編號"_s);

    auto *kernel = new TStubKernel(&form);
    kernel->fields[u"ban"_s].label = u"營利事業統一編號"_s;
    auto *inKernel = new TJRBLabel(kernel);
    inKernel->SetJRBDataField(u"ban"_s);
    auto *second = new TJRBCaption(&form);
    // The data field is set before the link is made, so the field's label is already available. It
    // is used as it stands, without a colon.
    second->SetFollowControl(inKernel);
    EXPECT_EQ(second->text(), u"營利事業統一編號"_s);
}

TEST(JRBCaption, EitherSideMayBeDestroyedFirst)
{
    QWidget form;
    auto *edit = new TJRBEdit(&form);
    auto *caption = new TJRBCaption(&form);
    caption->SetFollowControl(edit);
    delete edit;
    EXPECT_EQ(caption->FollowControl(), nullptr);
    // Repositioning with no followed control must do nothing harmful.
    caption->ResetCaptionPos();

    auto *label = new TJRBLabel(&form);
    caption->SetFollowControl(label);
    delete caption;
    EXPECT_EQ(label->FollowCaption(), nullptr);
    // Moving the label repositions its caption, so a link left over from the deleted caption would
    // be used here.
    label->SetBounds(1, 2, 30, 20);
}

TEST(JRBCaption, ASecondCaptionTakesTheControlOver)
{
    QWidget form;
    auto *edit = new TJRBEdit(&form);
    auto *first = new TJRBCaption(&form);
    auto *second = new TJRBCaption(&form);
    first->SetFollowControl(edit);
    second->SetFollowControl(edit);
    // A control has one caption at a time. The newcomer also has to clear the link held by the
    // first caption, which would otherwise go on following the control.
    EXPECT_EQ(first->FollowControl(), nullptr);
    EXPECT_EQ(edit->FollowCaption(), second);
}

// A refused control used to unlink the old one on one side only, leaving the caption pointing
// at a control that no longer knew it (and dangling once that control went).
TEST(JRBCaption, RefusedControlLeavesTheCurrentLinkWhole)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    QWidget form;
    auto *edit = new TJRBEdit(&form);
    auto *caption = new TJRBCaption(&form);
    caption->SetFollowControl(edit);
    QPushButton button(&form);
    // The answer is queued before the call, because the box is raised inside SetFollowControl.
    presenter.expectBox(plat::Ok);
    caption->SetFollowControl(&button);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].icon, plat::MsgIcon::Error);
    EXPECT_TRUE(presenter.boxes()[0].text.startsWith(u"FollowControl型別必須為TJRBLabel, TJRBEdit"_s));
    EXPECT_EQ(caption->FollowControl(), edit);
    EXPECT_EQ(edit->FollowCaption(), caption);
    edit->SetBounds(200, 80, 120, 21);
    // This caption sizes itself, so the check uses its right edge plus the space instead of a
    // fixed x.
    EXPECT_EQ(caption->x() + caption->width() + caption->SpaceWidth(), 200);
    // Deleting the control shows that its own link survived the refusal too, since that link is
    // how the caption gets cleared.
    delete edit;
    EXPECT_EQ(caption->FollowControl(), nullptr);
}

// The rings from the edge inwards are the BevelInner line (pixel 0), the 2-pixel border (1 and 2),
// the BevelOuter line (3) and the fill from pixel 4. In the 40 × 20 caption, the lower right
// corner of the third ring is therefore (36, 16).
TEST(JRBCaption, FramesAreDrawnOutsideIn)
{
    QWidget form;
    form.resize(100, 100);
    auto *caption = new TJRBCaption(&form);
    caption->SetAutoSize(false);
    caption->SetBounds(10, 10, 40, 20);
    caption->SetTransparent(false);
    caption->SetColor(clWhite);
    caption->SetBevelInner(bvLowered);
    caption->SetBorderWidth(2);
    caption->SetBorderColor(clRed);
    caption->SetBevelOuter(bvRaised);
    form.show();
    const QImage image = caption->grab().toImage();
    const QRgb shadow = plat::toQColor(clBtnShadow).rgb(), highlight = plat::toQColor(clBtnHighlight).rgb();
    EXPECT_EQ(image.pixel(0, 0), shadow);      // lowered: shadow at the top left
    EXPECT_EQ(image.pixel(39, 19), highlight); // and highlight at the bottom right
    EXPECT_EQ(image.pixel(1, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(2, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(3, 3), highlight); // raised: highlight at the top left
    EXPECT_EQ(image.pixel(36, 16), shadow);
    EXPECT_EQ(image.pixel(4, 10), qRgb(255, 255, 255));
}

TEST(JRBLabel, DataExchangeWithAKernel)
{
    QWidget form;
    auto *kernel = new TStubKernel(&form);
    kernel->fields[u"msg"_s].text = u"確認"_s;
    auto *label = new TJRBLabel(kernel);
    label->SetJRBDataField(u"msg"_s);
    EXPECT_EQ(label->text(), u"確認"_s);
    form.show();
    label->SetCaption(u"改"_s);
    // The kernel's field is compared after knRewriteData, the notification that makes the label
    // write its text back. knClearData then empties the label.
    label->KernelNotify(knRewriteData);
    EXPECT_EQ(kernel->fields[u"msg"_s].text, u"改"_s);
    label->KernelNotify(knClearData);
    EXPECT_EQ(label->text(), QString());
}

// --- bitmap button -----------------------------------------------------------------------------

TEST(JRBBitBtn, KindsSetCaptionModalResultAndGlyph)
{
    const struct
    {
        TJRBBitBtnKind kind;
        QString shown;
        int modalResult;
    } kinds[] = {
        {cbkAppend, u"新增"_s, 0},    {cbkUpdate, u"修改"_s, 0}, {cbkDelete, u"刪除"_s, 0},
        {cbkClearShow, u"清除"_s, 0}, {cbkQuery, u"查詢"_s, 0},  {cbkFirst, u"第一筆"_s, 0},
        {cbkPrior, u"上一筆"_s, 0},   {cbkNext, u"下一筆"_s, 0}, {cbkLast, u"最後一筆"_s, 0},
        {cbkQuit, u"離開"_s, 3},      {cbkHelp, u"說明"_s, 0},
    };
    for (const auto &k : kinds) {
        TJRBBitBtn button;
        button.SetKind(k.kind);
        EXPECT_EQ(button.text(), k.shown) << k.kind;
        EXPECT_EQ(button.ModalResult(), k.modalResult) << k.kind;
        EXPECT_EQ(button.NumGlyphs(), 2);
        // The resource holds two glyphs side by side, each 14 × 13, to match NumGlyphs() of 2.
        const QImage pair(TJRBBitBtn::KindGlyphResource(k.kind));
        ASSERT_FALSE(pair.isNull()) << qPrintable(TJRBBitBtn::KindGlyphResource(k.kind));
        EXPECT_EQ(pair.size(), QSize(28, 13));
        EXPECT_FALSE(button.icon().isNull());
        EXPECT_FALSE(TJRBBitBtn::KindHint(k.kind).isEmpty());
    }
    TJRBBitBtn custom;
    EXPECT_EQ(custom.Kind(), cbkCustom);
    EXPECT_EQ(custom.width(), 108);
    // A custom button has no stock glyph, so its resource name is empty.
    EXPECT_TRUE(TJRBBitBtn::KindGlyphResource(cbkCustom).isEmpty());
}

TEST(JRBBitBtn, TheClickRunsWithTheButtonDisabled)
{
    TJRBBitBtn button;
    bool enabledInside = true, ownFlagInside = true;
    QStringList order;
    button.BeforeClick = [&](TJRBBitBtn *, TJRBBitBtnKind, bool &canActive) {
        order << u"before"_s;
        canActive = false; // without a kernel the button's own click runs anyway
    };
    button.OnClick = [&](QObject *) {
        order << u"click"_s;
        // Both the widget state and the button's own flag are read during the handler, and both
        // must be false, so that a second click cannot start the action again while it runs.
        enabledInside = button.isEnabled();
        ownFlagInside = button.Enabled();
    };
    button.AfterClick = [&](TJRBBitBtn *, TJRBBitBtnKind) { order << u"after"_s; };
    button.Click();
    EXPECT_FALSE(enabledInside);
    EXPECT_FALSE(ownFlagInside);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(order, (QStringList{u"before"_s, u"click"_s, u"after"_s}));
}

TEST(JRBBitBtn, EnabledAgainAfterAThrowingAction)
{
    TJRBBitBtn button;
    int after = 0;
    button.OnClick = [](QObject *) { throw std::runtime_error("boom"); };
    button.AfterClick = [&](TJRBBitBtn *, TJRBBitBtnKind) { ++after; };
    EXPECT_THROW(button.Click(), std::runtime_error);
    EXPECT_TRUE(button.isEnabled());
    // AfterClick runs and the button is enabled again even though the exception goes on to the
    // caller of Click().
    EXPECT_EQ(after, 1);

    // From the user, the error is shown instead of unwinding through Qt.
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    QWidget form;
    auto *shown = new TJRBBitBtn(&form);
    shown->OnClick = button.OnClick;
    form.show();
    presenter.expectBox(plat::Ok);
    // A real mouse click goes through Qt's event delivery, unlike the direct Click() above, so the
    // button has to catch the exception itself.
    QTest::mouseClick(shown, Qt::LeftButton);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"boom"_s);
    EXPECT_TRUE(shown->isEnabled());
}

TEST(JRBBitBtn, AHandlerMayDeleteItsButton)
{
    QWidget form;
    auto *button = new TJRBBitBtn(&form);
    int after = 0;
    // The button is gone when OnClick returns, so Click() must notice that and touch no member
    // afterwards. AfterClick is a member too and must not run.
    button->OnClick = [button](QObject *) { delete button; };
    button->AfterClick = [&](TJRBBitBtn *, TJRBBitBtnKind) { ++after; };
    button->Click();
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(form.findChildren<TJRBBitBtn *>().isEmpty());
}

TEST(JRBBitBtn, ShownTextFollowsTheKernel)
{
    QWidget form;
    auto *kernel = new TStubKernel(&form);
    // The shortcut is set before the form is shown, and the append button adds it to its text in
    // brackets. The clear button has no shortcut here and shows its plain text.
    kernel->shortcuts[cactAppend] = QKeySequence(u"Ctrl+A"_s);
    auto *clearShow = new TJRBBitBtn(kernel);
    clearShow->SetKind(cbkClearShow);
    auto *append = new TJRBBitBtn(kernel);
    append->SetKind(cbkAppend);
    form.show();
    EXPECT_EQ(clearShow->text(), u"清除"_s);
    EXPECT_EQ(append->text(), u"新增[Ctrl+A]"_s);
    kernel->inClear = true;
    // Setting inClear alone tells the button nothing; the notification makes it read the flag and
    // change its text.
    clearShow->KernelNotify(knClearData);
    EXPECT_EQ(clearShow->text(), u"顯示"_s);

    clearShow->Click();
    append->Click();
    EXPECT_EQ(kernel->actions, (QStringList{u"clearshow"_s, u"append"_s}));
    // With a kernel, canActive = false stops the action, so the count stays at 2. Without a kernel
    // the same answer is ignored, as the earlier click test shows.
    append->BeforeClick = [](TJRBBitBtn *, TJRBBitBtnKind, bool &canActive) { canActive = false; };
    append->Click();
    EXPECT_EQ(kernel->actions.size(), 2);
}

TEST(JRBBitBtn, StateFollowsTheKernel)
{
    QWidget form;
    auto *kernel = new TStubKernel(&form);
    auto *remove = new TJRBBitBtn(kernel);
    remove->SetKind(cbkDelete);
    auto *prior = new TJRBBitBtn(kernel);
    prior->SetKind(cbkPrior);
    auto *query = new TJRBBitBtn(kernel);
    query->SetKind(cbkQuery);
    form.show();
    // The delete button needs an active kernel that is not empty, and its own flag must be set as
    // well. Any one of the three conditions failing disables it.
    kernel->empty = true;
    remove->KernelNotify(knResetState);
    EXPECT_FALSE(remove->isEnabled());
    kernel->empty = false;
    remove->KernelNotify(knResetState);
    EXPECT_TRUE(remove->isEnabled());
    remove->SetEnabled(false); // its own flag
    EXPECT_FALSE(remove->isEnabled());
    remove->SetEnabled(true);
    kernel->active = false;
    remove->KernelNotify(knResetState);
    EXPECT_FALSE(remove->isEnabled());

    kernel->active = true;
    // At the first record there is nothing before it, so the prior button is disabled. Both
    // knResetState and knResetData make it read bof again.
    kernel->bof = true;
    prior->KernelNotify(knResetState);
    EXPECT_FALSE(prior->isEnabled());
    kernel->bof = false;
    prior->KernelNotify(knResetData);
    EXPECT_TRUE(prior->isEnabled());

    kernel->inQuery = true;
    // In query mode the query button marks itself active, the state that the drawing test below
    // checks.
    query->KernelNotify(knQueryMode);
    EXPECT_TRUE(query->Active());
}

// Compares with pure blue exactly, so a blended or antialiased pixel does not count.
bool blue(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y) == QColor(0, 0, 255);
}

TEST(JRBBitBtn, ActiveDrawsTwoBlueRectangles)
{
    QWidget form;
    auto *button = new TJRBBitBtn(&form);
    button->setGeometry(0, 0, 108, 25);
    form.show();
    button->SetActive(true);
    const QImage on = button->grab().toImage();
    const int w = on.width(), h = on.height(), my = h / 2;
    // The two nested rectangles lie 2 and 3 pixels inside the edge. At a width of 108 they cover
    // columns 2, 3, 104 and 105, and the neighbours 1, 4, 103 and 106 must stay free of blue.
    EXPECT_TRUE(blue(on, 2, my) && blue(on, 3, my) && blue(on, w - 3, my) && blue(on, w - 4, my));
    EXPECT_TRUE(blue(on, w / 2, 2) && blue(on, w / 2, 3) && blue(on, w / 2, h - 3) && blue(on, w / 2, h - 4));
    EXPECT_FALSE(blue(on, 4, my) || blue(on, w - 5, my) || blue(on, 1, my) || blue(on, w - 2, my));
    button->SetActive(false);
    const QImage off = button->grab().toImage();
    EXPECT_FALSE(blue(off, 2, my) || blue(off, 3, my));
}

TEST(JRBBitBtn, QuitWithoutAKernelClosesTheDialogWithAbort)
{
    plat::DialogBase dialog;
    auto *quit = new TJRBBitBtn(&dialog);
    quit->SetKind(cbkQuit);
    // exec() blocks, so the click is queued first and delivered once the dialog's own event loop
    // is running.
    QTimer::singleShot(0, quit, [quit] { QTest::mouseClick(quit, Qt::LeftButton); });
    QTimer::singleShot(5000, &dialog, &QWidget::hide); // a safety net: never hang
    EXPECT_EQ(dialog.exec(), plat::mrAbort);
}

// --- warning balloon ---------------------------------------------------------------------------

class BalloonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateWarningWindow();
        // The lambda reads the member at each call, so a test changes the foreground window just
        // by assigning foreground.
        TWarningWindow::SetForegroundWindowSource([this] { return foreground; });
        form.resize(400, 300);
        control = new TJRBEdit(&form);
        control->setGeometry(50, 100, 200, 24);
        form.show();
    }
    void TearDown() override
    {
        // The source captures this fixture, so it is removed before the fixture goes away.
        TWarningWindow::SetForegroundWindowSource(nullptr);
        FreeWarningWindow();
    }
    QWindow *foreground = nullptr;
    QWidget form;
    // Owned by form. A test that deletes it sets the pointer to null.
    TJRBEdit *control = nullptr;
};

TEST_F(BalloonTest, StandsAboveTheControlAndWraps)
{
    WarningWindow->ShowWarning(100, 300, u"格式錯誤"_s, control);
    EXPECT_TRUE(WarningWindow->isVisible());
    EXPECT_EQ(WarningWindow->x(), 100);
    // The given y is where the balloon points: its bottom edge stays 3 pixels above it, so a
    // taller balloon grows upwards.
    EXPECT_EQ(WarningWindow->y() + WarningWindow->height(), 300 - 3);
    const int oneLine = WarningWindow->height();
    WarningWindow->ShowWarning(100, 300, QString(120, QChar(u'錯')), control);
    // 120 ideographs do not fit into one line of MaxWidth, so the text wraps; the 6 extra pixels
    // allow for the frame around it.
    EXPECT_LE(WarningWindow->width(), TWarningWindow::MaxWidth + 6);
    EXPECT_GT(WarningWindow->height(), 2 * oneLine - 2);
    EXPECT_EQ(WarningWindow->y() + WarningWindow->height(), 297);
}

TEST_F(BalloonTest, ClosesAtTheFiveHundredAndFirstTick)
{
    WarningWindow->ShowWarning(10, 200, u"x"_s, control);
    // The ticks are called directly instead of waiting 5 seconds. Each adds 10 ms, and at exactly
    // 5000 ms the balloon is still open; the next tick closes it and stops the timer.
    for (int tick = 0; tick < 500; ++tick)
        WarningWindow->WarningTimerTick();
    EXPECT_TRUE(WarningWindow->isVisible());
    EXPECT_EQ(WarningWindow->ClockMs(), 5000);
    WarningWindow->WarningTimerTick();
    EXPECT_FALSE(WarningWindow->isVisible());
    EXPECT_FALSE(WarningWindow->TimerActive());
}

TEST_F(BalloonTest, ClosesWhenTheForegroundChangesOrTheControlGoes)
{
    QWindow other;
    WarningWindow->ShowWarning(10, 200, u"x"_s, control);
    // A tick with the foreground unchanged comes first; the change after it is what closes the
    // balloon.
    WarningWindow->WarningTimerTick();
    foreground = &other;
    WarningWindow->WarningTimerTick();
    EXPECT_FALSE(WarningWindow->isVisible());

    WarningWindow->ShowWarning(10, 200, u"x"_s, control);
    control->hide();
    WarningWindow->WarningTimerTick();
    EXPECT_FALSE(WarningWindow->isVisible());

    control->show();
    WarningWindow->ShowWarning(10, 200, u"x"_s, control);
    // The balloon still refers to this control, so the next tick must find it gone and close
    // without using it.
    delete control;
    control = nullptr;
    WarningWindow->WarningTimerTick();
    EXPECT_FALSE(WarningWindow->isVisible());
}

TEST_F(BalloonTest, ShowWarningAtPlacesItOverTheControlOrAsksWithABox)
{
    // A try block instead of EXPECT_THROW, because the message text is checked as well.
    try {
        ShowWarningAt(nullptr, u"x"_s, false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), u"必須有Sender"_s);
    }
    try {
        WarningWindow->ShowWarning(0, 0, u"x"_s, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), u"Warning錯誤: FollowControl不得為nil"_s);
    }
    ShowWarningAt(control, u"請輸入"_s, false);
    // The position is taken in screen coordinates: the balloon lines up with the control's left
    // edge and ends 3 pixels above its top.
    const QPoint top = control->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(WarningWindow->x(), top.x());
    EXPECT_EQ(WarningWindow->y() + WarningWindow->height(), top.y() - 3);
    EXPECT_EQ(WarningWindow->Message(), u"請輸入"_s);

    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    // With true the message goes into a box, and the balloon left open by the call above must no
    // longer be visible.
    ShowWarningAt(control, u"請輸入"_s, true);
    EXPECT_FALSE(WarningWindow->isVisible());
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].icon, plat::MsgIcon::Warning);
}

} // namespace
