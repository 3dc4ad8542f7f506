#pragma once

#include "WaitIndicator.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The animation at the top of the wait form: a sheet passing from one folder to the other. It
// steps a few times a second at most, however often events are pumped.
class TWaitAnimation final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWaitAnimation)

public:
    static constexpr int FrameCount = 8;
    static constexpr int StopFrame = 8; // shown while not active (1-based)
    static constexpr int FrameIntervalMs = 250;

    explicit TWaitAnimation(QWidget *parent);
    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool active);
    int Frame() const { return FFrame; } // 1-based

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer FTimer;
    int FFrame = StopFrame;
};

// The wait form, shown while a K01 file loads and while an upload runs. While it shows, the
// rest of the program takes no input (it is application-modal without blocking its caller),
// and the user cannot close it; only CloseWait does.
class TfrmWait final : public QDialog, public TWaitIndicator
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmWait)

public:
    explicit TfrmWait(QWidget *parent = nullptr);
    ~TfrmWait() override;

    void ShowWait(const QString &text) override;
    void CloseWait() override;
    void SetWaitCaption(const QString &caption) override;

    // Handler of the (hidden) cancel button: asks, and on Yes closes the form and logs the
    // interruption; the work in progress goes on either way.
    void cbtnCancelClick();

    // Writes a line to the action log; set by start-up.
    std::function<void(const QString &)> WriteActionLog;

    TWaitAnimation *Animate1 = nullptr;
    QLabel *Label1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *cbtnCancel = nullptr;

public Q_SLOTS:
    void reject() override; // Esc does not close the wait form

protected:
    void closeEvent(QCloseEvent *event) override;
};

// The program's wait form; created by InstallWaitForm, which also makes ShowWait and CloseWait
// use it. ReleaseWaitForm frees it and leaves the engine without a wait indicator.
extern TfrmWait *frmWait;
TfrmWait *InstallWaitForm();
void ReleaseWaitForm();
