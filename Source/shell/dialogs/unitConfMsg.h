#pragma once

#include "DialogBase.h"

#include <QString>

class TGradBtn;
class TJRBLabel;

// The box at the end of a clean verification: the message, and buttons by media type and
// verify type: upload, print the verification status notice, close. ConfType says which was
// chosen: 0 close (also the close box), 1 upload, 2 print the notice.
class TfrmConfMsg final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmConfMsg)

public:
    explicit TfrmConfMsg(QWidget *parent);
    ~TfrmConfMsg() override;

    // Set before showing.
    QString ConfMsg;
    QString confMediaTp;
    QString confVerifyTp;
    int ConfType = 0;

    TJRBLabel *clabMsg = nullptr;
    TGradBtn *CloseButton = nullptr;
    TGradBtn *GradBtn1 = nullptr; // print the notice
    TGradBtn *GradBtn2 = nullptr; // upload

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    int MessageExtraHeight() const;
    void ArrangeButtons(int top);
    void Choose(int confType);
};

// Shows a new box for the message and returns its ConfType.
int ShowConfirmBox(const QString &Msg, const QString &MediaTp, const QString &VerifyTp);
