#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfmInputPIN;
}

// The PIN dialog of the certificate card. Confirm is possible only with a PIN typed; Cancel,
// Esc and closing the dialog all cancel (PinEntryCancelled, status 8010006E).
class TfmInputPIN final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfmInputPIN)

public:
    explicit TfmInputPIN(QWidget *parent);
    ~TfmInputPIN() override;

    int piLanguage = 0; // 1: English captions; any other value: Chinese
    // The PIN typed, for one signature; the dialog keeps it no longer than it lives.
    QString Pin() const;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void btConfirmClick();
    void btCancelClick();

    std::unique_ptr<Ui::TfmInputPIN> ui;
};

// Asks for the PIN until a signature of the text succeeds or the user cancels; a failed
// signature shows "[code]message" under "憑證錯誤" and asks again. The PIN of the successful
// signature becomes EnteredPin. Empty when cancelled or when the client cannot be used.
QString CertSignWithPinPrompt(const QString &text, int language, QWidget *owner = nullptr);
