/*
 * Tests the wait display in two layers. The WaitHook tests drive the free functions ShowWait,
 * SetWaitLineNo, SetWaitCaption and CloseWait against a recording indicator or none, while the
 * WaitFormTest fixture installs the real form as the indicator and watches its widgets, input
 * blocking and repaint rate. The installed indicator and the clock are process-wide, so each test
 * has to take out what it put in before its local objects die.
 */
#include "ZELWSWait.h"

#include "Clock.h"
#include "ScriptedPresenter.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class RecordingIndicator final : public TWaitIndicator
{
public:
    void ShowWait(const QString &text) override { shown.push_back(text); }
    void CloseWait() override { ++closes; }
    void SetWaitCaption(const QString &caption) override { captions.push_back(caption); }
    QStringList shown;
    QStringList captions;
    int closes = 0;
};

// Time stands still until a test raises tick, so the caption interval can be crossed at an exact
// call.
class FixedClock final : public plat::Clock
{
public:
    QDateTime now() const override { return {}; }
    quint32 tickCount() const override { return tick; }
    quint32 tick = 1000;
};

// Takes the indicator out again on every way out of a test, including the early return of a failed
// ASSERT. Declare it after the indicator, so that it is destroyed first and the hook does not keep
// a pointer to a dead object.
struct IndicatorScope
{
    explicit IndicatorScope(TWaitIndicator *indicator) { SetWaitIndicator(indicator); }
    ~IndicatorScope() { SetWaitIndicator(nullptr); }
};

// Counts the events of one kind that reach an object.
class EventCounter final : public QObject
{
public:
    EventCounter(QObject *target, QEvent::Type type) : m_type(type) { target->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++count;
        // False lets the event go on to the target, so counting does not change what the widget
        // does.
        return false;
    }
    int count = 0;

private:
    QEvent::Type m_type;
};

TEST(WaitHook, WithoutAnIndicatorEveryCallDoesNothing)
{
    // An indicator left behind by an earlier test would make the calls below prove nothing.
    ASSERT_EQ(WaitIndicator(), nullptr);
    ShowWait(QStringLiteral("載入中"));
    SetWaitLineNo(12);
    SetWaitCaption(QStringLiteral("x"));
    CloseWait();
}

TEST(WaitHook, LineNumbersReachTheCaptionAFewTimesASecond)
{
    RecordingIndicator indicator;
    IndicatorScope scope(&indicator);
    FixedClock clock;
    plat::setClock(&clock);
    ShowWait(QStringLiteral("檢核中"));
    // The tick stays at 1000 for the whole loop, so of a thousand calls just the first sets a
    // caption, the one with (1).
    for (int line = 1; line <= 1000; ++line)
        SetWaitLineNo(line);
    ASSERT_EQ(indicator.captions.size(), 1);
    EXPECT_EQ(indicator.captions.front(), QStringLiteral("請稍候...Wait...(1)"));

    clock.tick += WaitCaptionIntervalMs;
    for (int line = 1001; line <= 1032; ++line)
        SetWaitLineNo(line);
    // The clock is a local object, so it is taken out before the ASSERT below can leave the test.
    plat::setClock(nullptr);
    ASSERT_EQ(indicator.captions.size(), 2);
    EXPECT_TRUE(indicator.captions.back().startsWith(QStringLiteral("請稍候...Wait...(10")));
    EXPECT_EQ(indicator.shown, QStringList{QStringLiteral("檢核中")});
}

class WaitFormTest : public ::testing::Test
{
protected:
    void SetUp() override { form = InstallWaitForm(); }
    void TearDown() override
    {
        // The form pointer must not be used after this. The check that follows shows that
        // releasing the form also clears the hook for the next test.
        ReleaseWaitForm();
        EXPECT_EQ(WaitIndicator(), nullptr);
    }
    TfrmWait *form = nullptr;
};

TEST_F(WaitFormTest, ShowsOnceAndOnlyChangesItsText)
{
    // Installed before the first ShowWait, so the first show event is counted too.
    EventCounter shows(form, QEvent::Show);
    ShowWait(QStringLiteral("檔案載入中"));
    ShowWait(QStringLiteral("資料檢核中"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(shows.count, 1);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("資料檢核中"));
    EXPECT_TRUE(form->ProgressBar1->isHidden());
    EXPECT_TRUE(form->cbtnCancel->isHidden());
    EXPECT_TRUE(form->Animate1->Active());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("請稍候...Wait..."));
    EXPECT_EQ(form->size(), QSize(355, 140));
    CloseWait();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Animate1->Active());
}

// A second load must not start underneath the wait form: the program's other windows take no
// mouse or key input while it shows.
TEST_F(WaitFormTest, BlocksInputToTheOtherWindows)
{
    QMainWindow main;
    auto *start = new QPushButton(QStringLiteral("&Verify"), &main);
    main.setCentralWidget(start);
    main.resize(300, 200);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QSignalSpy clicks(start, &QPushButton::clicked);
    // Input goes to the window and not to the button, because events sent straight to a widget
    // would bypass the modal blocking under test.
    QWindow *window = main.windowHandle();
    // The click is addressed to the window, so the button's centre has to be given in the main
    // window's coordinates.
    const QPoint inside = start->mapTo(&main, start->rect().center());

    ShowWait(QStringLiteral("檔案載入中"));
    QTest::mouseClick(window, Qt::LeftButton, {}, inside);
    // Alt+V is the mnemonic of the &Verify button, so the keyboard road to the same click is tried
    // as well.
    QTest::keyClick(window, Qt::Key_V, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 0);

    CloseWait();
    // The same click now counts, which shows that the earlier zero came from blocking and not from
    // a missed position.
    QTest::mouseClick(window, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(WaitFormTest, TheUserCannotCloseIt)
{
    ShowWait(QStringLiteral("上傳中"));
    QTest::keyClick(form, Qt::Key_Escape);
    // Sent to the window handle, where a close request from the window's title bar would arrive.
    QCloseEvent closeBox;
    QCoreApplication::sendEvent(form->windowHandle(), &closeBox);
    EXPECT_TRUE(form->isVisible());
    CloseWait();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WaitFormTest, CancelAsksAndOnYesClosesAndLogs)
{
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    QStringList log;
    form->WriteActionLog = [&log](const QString &line) { log << line; };
    ShowWait(QStringLiteral("上傳中"));

    // The answer is lined up before the click, since the click itself raises the question.
    presenter.expectBox(plat::No);
    form->cbtnCancelClick();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(log.isEmpty());

    // Yes closes the form and writes one log line; after No the log was still empty, so the single
    // entry belongs to this click.
    presenter.expectBox(plat::Yes);
    form->cbtnCancelClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(log, QStringList{QStringLiteral("使用者中斷作業")});
    ASSERT_EQ(presenter.boxes().size(), 2u);
    EXPECT_EQ(presenter.boxes()[0].caption, QStringLiteral("系統提示訊息"));
    EXPECT_EQ(presenter.boxes()[0].text, QStringLiteral("是否中斷目前作業？"));
    EXPECT_EQ(presenter.boxes()[0].buttons, unsigned(plat::Yes | plat::No));
}

// Loading pumps events for every line; the form must not repaint or retitle at that rate.
TEST_F(WaitFormTest, PumpingForEveryLineRepaintsAFewTimesASecondAtMost)
{
    ShowWait(QStringLiteral("檔案載入中"));
    EventCounter paints(form->Animate1, QEvent::Paint);
    QSignalSpy titles(form, &QWidget::windowTitleChanged);
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 line = 0;
    while (elapsed.elapsed() < 300) {
        SetWaitLineNo(++line);
        QCoreApplication::processEvents();
    }
    // Measured again, because the last pass can run beyond 300 ms. The limits below grow with the
    // real time, which keeps them valid on a slow machine.
    const double seconds = double(elapsed.elapsed()) / 1000.0;
    // Without many passes the limits would be met trivially.
    EXPECT_GT(line, 100);
    // One paint for each full frame interval, with two more allowed for the edges of the measured
    // time.
    EXPECT_LE(paints.count, 2 + int(seconds * 1000 / TWaitAnimation::FrameIntervalMs));
    EXPECT_LE(titles.count(), 1 + int(seconds * 1000 / WaitCaptionIntervalMs));
    CloseWait();
}

} // namespace
