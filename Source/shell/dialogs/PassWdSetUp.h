#pragma once

#include "DialogBase.h"

#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TGradBtn;
class TJRBEdit;

// The PDF password dialog: a password of 8 to 10 letters or digits typed twice, or the default
// password when one is given and its box stays ticked. Result() is the confirmed password,
// empty when the dialog was cancelled.
class TfrmPassWdSetUp final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPassWdSetUp)

public:
    explicit TfrmPassWdSetUp(QWidget *parent);
    ~TfrmPassWdSetUp() override;

    QString DefaultPassword; // set before showing
    const QString &Result() const { return FResult; }
    void ClearResult() { FResult.clear(); }

    TJRBEdit *cedtPasswd = nullptr;
    TJRBEdit *cedtConfPasswd = nullptr;
    QCheckBox *cbDefultPW = nullptr;
    QFrame *PanDefultPW = nullptr;
    QPushButton *BitBtn1 = nullptr; // shows cedtPasswd in clear while held
    QPushButton *BitBtn2 = nullptr; // the same for cedtConfPasswd
    TGradBtn *btnLogin = nullptr;
    TGradBtn *btnCancel = nullptr;

    void btnLoginClick();
    void btnCancelClick();
    void cbDefultPWClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void SetEditsFromDefault(bool useDefault);
    void WirePeekButton(QPushButton *button, TJRBEdit *edit);

    QString FResult;
};
