#pragma once

#include "DialogBase.h"

class QLabel;
class QPushButton;

// The choice of the verification to run: settlement verification and filing ("1"),
// final-settlement verification ("2") or cancel ("0"), stored in VerifyType.
class TfrmVerifyTypeChoose final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmVerifyTypeChoose)

public:
    explicit TfrmVerifyTypeChoose(QWidget *parent);
    ~TfrmVerifyTypeChoose() override;

    QLabel *labSPF = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void Choose(const QString &verifyType);
};

// Shows the choice modally; the answer is in VerifyType ("0" also when the window is closed
// without a button).
void AskVerifyType();
