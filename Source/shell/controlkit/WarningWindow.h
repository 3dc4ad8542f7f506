#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QWindow;

// The input-warning balloon: a hint window above a control that closes after 500 ticks of its
// 10 ms timer (the count decides, not the clock), or at the first tick after the foreground
// window changed or the control stopped showing. Only a data-control kernel shows it.
class TWarningWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWarningWindow)

public:
    static constexpr int TimerIntervalMs = 10;
    static constexpr int ShowMs = 5000;
    static constexpr int MaxWidth = 400;

    TWarningWindow();
    ~TWarningWindow() override;

    // Shows msg with the balloon's left edge at left and its bottom 3 pixels above top (screen
    // coordinates), for followControl.
    void ShowWarning(int left, int top, const QString &msg, QWidget *followControl);
    void Close();
    void WarningTimerTick();

    int ClockMs() const { return FClock; }
    const QString &Message() const { return FMsg; }
    QWidget *FollowControl() const { return FFollowControl; }
    bool TimerActive() const { return FTimer.isActive(); }

    // The foreground window (the focus window by default), replaceable for tests.
    static void SetForegroundWindowSource(std::function<QWindow *()> source);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer FTimer;
    int FClock = 0;
    QPointer<QWindow> FForegroundWindow;
    bool FHadForegroundWindow = false;
    QPointer<QWidget> FFollowControl;
    QString FMsg;
};

// The one balloon, created at start-up by CreateWarningWindow (it needs the application).
extern TWarningWindow *WarningWindow;
void CreateWarningWindow();
void FreeWarningWindow();

// Closes the balloon, then shows msg for control: as a modal warning box with asDialog, else
// in the balloon above the control, with a short alert sound.
void ShowWarningAt(QWidget *control, const QString &msg, bool asDialog);
void CloseWarning();
