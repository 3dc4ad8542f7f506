#pragma once

#include "DialogBase.h"

#include <QString>

class TGradBtn;
class TJRBEdit;

// Asks for the tax registration number under which an enciphered K01 file is deciphered. OK
// takes exactly nine characters (letters, digits and ASCII symbols, as typed); the number is
// then in QobNo and the modal result is mrOk. Cancel and the close box leave QobNo empty.
class TfrmGetQob final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmGetQob)

public:
    explicit TfrmGetQob(QWidget *parent);
    ~TfrmGetQob() override;

    QString QobNo;

    TJRBEdit *Qob = nullptr;
    TGradBtn *btnLogin = nullptr;
    TGradBtn *btnCancel = nullptr;

    void btnLoginClick();
    void btnCancelClick();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
};

// The one tax-number dialog, created on first use (centred on mainForm) and kept.
TfrmGetQob *GetQobForm(QWidget *mainForm = nullptr);
// Frees it (at the end of the run).
void FreeQobForm();
