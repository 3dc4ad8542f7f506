/*
 * Shows a short-lived warning above a control, or a message box instead. ShowWarningAt closes the
 * old balloon, finds the control's screen position and calls ShowWarning, which records the
 * foreground window and starts the timer. From then on WarningTimerTick decides at every tick
 * whether the balloon stays. The single balloon is held in the WarningWindow pointer, which is
 * null before creation and after FreeWarningWindow.
 */
#include "WarningWindow.h"

#include "Exceptions.h"
#include "Presenter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QWindow>

TWarningWindow *WarningWindow = nullptr;

namespace {
std::function<QWindow *()> &foregroundSource()
{
    static std::function<QWindow *()> source;
    return source;
}

QWindow *foregroundWindow()
{
    return foregroundSource() ? foregroundSource()() : QGuiApplication::focusWindow();
}

constexpr int kTextLeft = 2;
constexpr int kTextTop = 2;
} // namespace

TWarningWindow::TWarningWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("WarningWindow"));
    // Taking the focus would change the foreground window the balloon watches and close it at the
    // first tick.
    setAttribute(Qt::WA_ShowWithoutActivating);
    FTimer.setInterval(TimerIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TWarningWindow::WarningTimerTick);
}

TWarningWindow::~TWarningWindow() = default;

void TWarningWindow::SetForegroundWindowSource(std::function<QWindow *()> source)
{
    foregroundSource() = std::move(source);
}

void TWarningWindow::ShowWarning(int left, int top, const QString &msg, QWidget *followControl)
{
    if (!followControl)
        throw Exception(QStringLiteral("Warning錯誤: FollowControl不得為nil"));
    FClock = 0;
    FForegroundWindow = foregroundWindow();
    // A QPointer is null both when there was no foreground window and when that window has since
    // been destroyed; this flag tells the two apart.
    FHadForegroundWindow = FForegroundWindow != nullptr;
    FFollowControl = followControl;
    FTimer.stop();
    QFont font(QStringLiteral("新細明體"));
    font.setPointSize(11);
    setFont(font);
    FMsg = msg;
    // The height of 0 sets no limit: boundingRect wraps at MaxWidth and returns the height the
    // text needs.
    const QRect text =
        QFontMetrics(font).boundingRect(QRect(0, 0, MaxWidth, 0), Qt::AlignLeft | Qt::TextWordWrap, msg);
    const int w = text.width() + 6;
    const int h = text.height() + 2;
    // For a control at top 300 and h 18, the balloon starts at 279 and ends at 297.
    setGeometry(left, top - 3 - h, w, h);
    show();
    update();
    FTimer.start();
}

void TWarningWindow::WarningTimerTick()
{
    // If the recorded window was destroyed and no window is in front now, both pointers are null
    // and equal; the second condition still counts that as a change.
    const bool sameForeground =
        foregroundWindow() == FForegroundWindow.data() && (FForegroundWindow || !FHadForegroundWindow);
    const bool controlShowing = FFollowControl && FFollowControl->isVisible();
    // Ticks 1 to 500 bring FClock to 5000, and the next one closes the balloon.
    if (FClock < ShowMs && sameForeground && controlShowing)
        FClock += TimerIntervalMs;
    else
        Close();
}

void TWarningWindow::Close()
{
    hide();
    FTimer.stop();
}

void TWarningWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::ToolTipText));
    // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is shrunk
    // to keep them visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(font());
    p.drawText(rect().adjusted(kTextLeft, kTextTop - 1, 0, 0), Qt::AlignLeft | Qt::TextWordWrap, FMsg);
}

void CreateWarningWindow()
{
    if (!WarningWindow)
        WarningWindow = new TWarningWindow();
}

void FreeWarningWindow()
{
    delete WarningWindow;
    // Cleared so that CloseWarning skips the deleted balloon and CreateWarningWindow can make a
    // new one.
    WarningWindow = nullptr;
}

void CloseWarning()
{
    if (WarningWindow)
        WarningWindow->Close();
}

void ShowWarningAt(QWidget *control, const QString &msg, bool asDialog)
{
    CloseWarning();
    if (!control)
        throw Exception(QStringLiteral("必須有Sender"));
    if (asDialog) {
        plat::MessageBoxRequest box;
        box.caption = QStringLiteral("系統提示訊息");
        box.text = msg;
        box.buttons = plat::Ok;
        box.icon = plat::MsgIcon::Warning;
        plat::presenter().messageBox(box);
        return;
    }
    // Handling pending events may delete the control; the guard then turns null and the warning is
    // dropped without an error.
    QPointer<QWidget> guard(control);
    QCoreApplication::processEvents();
    if (!guard)
        return;
    // pos() is relative to the parent, so the parent maps it; a control without one maps its own
    // corner.
    const QPoint topLeft = control->parentWidget() ? control->parentWidget()->mapToGlobal(control->pos())
                                                   : control->mapToGlobal(QPoint(0, 0));
    CreateWarningWindow();
    WarningWindow->ShowWarning(topLeft.x(), topLeft.y(), msg, control);
    QApplication::beep();
}
