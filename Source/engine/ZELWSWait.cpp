/*
 * Shows a small modal window with an animation and a message while the caller goes on working.
 * InstallWaitForm creates the form and registers it as the engine's indicator, so the free
 * ShowWait, CloseWait and SetWaitCaption reach it. The work runs on the thread that owns the
 * window, so painting and timer steps happen only when events are pumped; ShowWait and CloseWait
 * each do that once. ReleaseWaitForm or the destructor takes the registration back, so the engine
 * keeps no pointer to a deleted form.
 */
#include "ZELWSWait.h"

#include "Presenter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

TfrmWait *frmWait = nullptr;

namespace {
QFont pixelFont(const QString &family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

void paintFolder(QPainter &p, const QRect &r)
{
    p.setPen(QColor(128, 96, 0));
    p.setBrush(QColor(255, 214, 80));
    p.drawRect(r.adjusted(0, 6, 0, 0));
    p.drawRect(QRect(r.left(), r.top() + 2, r.width() / 2, 6));
}
} // namespace

TWaitAnimation::TWaitAnimation(QWidget *parent) : QWidget(parent)
{
    FTimer.setInterval(FrameIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        // Frames run from 1 to FrameCount: 3 becomes 4, and 8 becomes 8 % 8 + 1 = 1.
        FFrame = FFrame % FrameCount + 1;
        update();
    });
}

void TWaitAnimation::SetActive(bool active)
{
    // A repeated ShowWait leaves a running animation alone instead of throwing it back to frame 1.
    if (active == Active())
        return;
    if (active) {
        FFrame = 1;
        FTimer.start();
    } else {
        FTimer.stop();
        FFrame = StopFrame;
    }
    update();
}

void TWaitAnimation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width(), h = height();
    const QRect left(w / 2 - 110, h / 2 - 18, 44, 34);
    const QRect right(w / 2 + 66, h / 2 - 18, 44, 34);
    paintFolder(p, left);
    paintFolder(p, right);
    // The sheet flies in an arc from the left folder to the right one.
    const double t = double(FFrame - 1) / double(FrameCount - 1);
    const int x = int(left.center().x() + t * (right.center().x() - left.center().x())) - 8;
    // A parabola that is 0 at both ends and 16 pixels high at t = 0.5. With a height of 64, frame
    // 1 puts the sheet at y = 18, and frame 4 (t = 3/7) at y = 2.
    const int y = int(h / 2 - 14 - 16 * (1.0 - (2 * t - 1) * (2 * t - 1)));
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawRect(x, y, 16, 20);
    for (int line = 0; line < 3; ++line)
        p.drawLine(x + 3, y + 5 + 5 * line, x + 13, y + 5 + 5 * line);
}

// The window flags ask for a title bar without a close button. The progress bar covers the lower
// 25 pixels of the label's area and starts hidden, as does the cancel button.
TfrmWait::TfrmWait(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(WaitCaption);
    setWindowModality(Qt::ApplicationModal);
    setFont(pixelFont(QStringLiteral("新細明體"), 16));
    setFixedSize(355, 140);

    Animate1 = new TWaitAnimation(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->setGeometry(0, 0, 355, 64);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(0, 140 - 51, 355, 51);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(0, 140 - 25, 355, 25);
    ProgressBar1->hide();

    cbtnCancel = new QPushButton(QStringLiteral("取消"), this);
    cbtnCancel->setObjectName(QStringLiteral("cbtnCancel"));
    cbtnCancel->setGeometry(132, 117, 90, 22);
    cbtnCancel->setFont(pixelFont(QStringLiteral("新細明體"), 13));
    cbtnCancel->setAutoDefault(false);
    cbtnCancel->hide();
    connect(cbtnCancel, &QPushButton::clicked, this, [this] {
        // Qt does not support exceptions leaving a slot through its event loop, so they end here
        // as a warning.
        try {
            cbtnCancelClick();
        } catch (const std::exception &e) {
            qWarning("%s", e.what());
        }
    });
}

TfrmWait::~TfrmWait()
{
    // Another indicator may have been installed since; that one must stay.
    if (::WaitIndicator() == this)
        SetWaitIndicator(nullptr);
}

void TfrmWait::ShowWait(const QString &text)
{
    ProgressBar1->hide();
    Animate1->SetActive(true);
    Label1->setText(text);
    // When the form is already up, only its text changes; it is not centred again, so it stays
    // where the user moved it.
    if (!isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        show();
    }
    // Lets the window appear before the caller starts work that may not return to the event loop
    // for a while.
    QCoreApplication::processEvents();
}

void TfrmWait::CloseWait()
{
    Animate1->SetActive(false);
    close();
    QCoreApplication::processEvents();
}

void TfrmWait::SetWaitCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void TfrmWait::cbtnCancelClick()
{
    plat::MessageBoxRequest box;
    box.caption = QStringLiteral("系統提示訊息");
    box.text = QStringLiteral("是否中斷目前作業？");
    box.buttons = plat::Yes | plat::No;
    box.icon = plat::MsgIcon::Question;
    if (plat::presenter().messageBox(box) == plat::Yes) {
        Animate1->SetActive(false);
        close();
        // Calling an empty std::function would throw, and the log is optional.
        if (WriteActionLog)
            WriteActionLog(QStringLiteral("使用者中斷作業"));
    }
    QCoreApplication::processEvents();
}

// QDialog calls this for Esc; the empty body keeps the form open.
void TfrmWait::reject() {}

// Close requests from the window system are spontaneous, while those from close() in the program
// are not. This is how CloseWait gets through and the user's request does not.
void TfrmWait::closeEvent(QCloseEvent *event)
{
    // The close box does nothing: the work it waits for is still running.
    if (event->spontaneous())
        event->ignore();
    else
        event->accept();
}

TfrmWait *InstallWaitForm()
{
    // A second call reuses the existing form but registers it again, replacing any indicator set
    // in between.
    if (!frmWait)
        frmWait = new TfrmWait(nullptr);
    SetWaitIndicator(frmWait);
    return frmWait;
}

void ReleaseWaitForm()
{
    if (::WaitIndicator() == frmWait)
        SetWaitIndicator(nullptr);
    // Deleting null is harmless, so this may be called without an installed form or twice.
    delete frmWait;
    frmWait = nullptr;
}
