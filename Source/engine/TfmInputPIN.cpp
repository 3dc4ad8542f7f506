/*
 * Runs the modal PIN prompt and the signing loop around it. CertSignWithPinPrompt opens a fresh
 * dialog for each try, copies the PIN out, signs, and loops while CertLastStatus is not 0. The
 * dialog reports a cancel through the shared PinEntryCancelled and CertLastStatus, which the loop
 * checks along with the dialog result.
 */
#include "TfmInputPIN.h"

#include "ui_TfmInputPIN.h"

#include "Presenter.h"
#include "ProtectionStreams.h"
#include "TAXCardSecurityClientLib.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// Ties the override cursor to a scope, so an exception while signing still restores it. Copying is
// barred because each copy would restore once more than was set.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
} // namespace

TfmInputPIN::TfmInputPIN(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TfmInputPIN>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("TfmInputPIN"));
    ui->edPIN->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Set by hand, since textChanged does not fire for a field that starts empty.
    ui->btConfirm->setEnabled(false);
    connect(ui->edPIN, &QLineEdit::textChanged, this,
            [this](const QString &pin) { ui->btConfirm->setEnabled(!pin.isEmpty()); });
    connect(ui->btConfirm, &QPushButton::clicked, this, &TfmInputPIN::btConfirmClick);
    connect(ui->btCancel, &QPushButton::clicked, this, &TfmInputPIN::btCancelClick);
}

TfmInputPIN::~TfmInputPIN()
{
    ui->edPIN->clear();
}

QString TfmInputPIN::Pin() const
{
    return ui->edPIN->text();
}

void TfmInputPIN::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfmInputPIN::FormShow()
{
    if (piLanguage == 1) {
        ui->lbPIN->setText(QStringLiteral("Enter PIN："));
        ui->btConfirm->setText(QStringLiteral("Confirm"));
        ui->btCancel->setText(QStringLiteral("Cancel"));
    }
    // Without a parent the dialog is centred on the primary screen: a free area of 1920x1040 at
    // 0,0 and a 300x120 dialog give (959,519) - (149,59) = (810,460).
    if (!parentWidget()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    ui->edPIN->setFocus();
}

void TfmInputPIN::btConfirmClick()
{
    if (ui->edPIN->text().isEmpty())
        return; // an empty PIN would spend one of the card's tries for nothing
    PinEntryCancelled = false;
    accept();
}

void TfmInputPIN::btCancelClick()
{
    reject();
}

void TfmInputPIN::reject()
{
    // Both values are set before the base call ends the dialog, so its caller finds them ready.
    PinEntryCancelled = true;
    CertLastStatus = plat::cardstatus::UserCancelled;
    QDialog::reject();
}

QString CertSignWithPinPrompt(const QString &text, int language, QWidget *owner)
{
    PinEntryCancelled = false;
    try {
        while (!PinEntryCancelled) {
            QString pin;
            {
                // The inner block destroys the dialog, clearing its field, before signing starts.
                TfmInputPIN dialog(owner);
                dialog.piLanguage = language;
                const int result = plat::presenter().execDialog(&dialog);
                if (result != QDialog::Accepted || PinEntryCancelled) {
                    PinEntryCancelled = true;
                    CertLastStatus = plat::cardstatus::UserCancelled;
                    break;
                }
                pin = dialog.Pin();
            }
            QString signedText;
            {
                WaitCursor busy;
                signedText = CertSignData(text, pin);
            }
            // The status decides success, not the returned text.
            if (CertLastStatus == 0) {
                KeepEnteredPin(pin);
                return signedText;
            }
            // The refused PIN is wiped before the error box waits for the user.
            ProtectionStreams::Wipe(pin);
            plat::MessageBoxRequest box;
            box.caption = QStringLiteral("憑證錯誤");
            box.text = QLatin1Char('[') + CertLastErrorCode() + QLatin1Char(']') + CertLastErrorMessage(0);
            box.buttons = plat::Ok;
            box.defaultButton = plat::Ok;
            plat::presenter().messageBox(box);
        }
    } catch (...) {
        // An exception gives the same empty text as a cancel.
        return {};
    }
    return {};
}
