#pragma once

#include "DialogBase.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class TGradBtn;
class TJRBCaption;
class TJRBEdit;

// The agent-firm login: the firm's business number and, in mode "9", its password; in mode
// "8" the firm's certificate card instead of a password.
//
// The dialog's answer. AskAgentLogin forgets the password here as soon as it has handed it on.
extern QString AccLoginMode; // "9" number and password, "8" number and certificate card
extern QString AccLoginBan;
extern QString AccLoginPasswd;

// [firm business number, password]; both empty when the login was cancelled or closed.
using TAccStrAry = QStringList;
TAccStrAry AskAgentLogin(const QString &mode);

class TfrmAccLogin final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmAccLogin)

public:
    explicit TfrmAccLogin(QWidget *parent);
    ~TfrmAccLogin() override;

    TJRBCaption *ccptTxt;     // the heading, set per mode
    TJRBCaption *JRBCaption1; // the password hint
    TJRBCaption *ccptTxt1;
    TJRBCaption *ccptTxt2;
    TJRBEdit *cedtBAN;
    TJRBEdit *cedtPasswd;
    TGradBtn *btnLogin;
    TGradBtn *btnCancel;
    QCheckBox *chkPW;

    void FormShow();
    void btnLoginClick();
    void btnCancelClick();
    void cedtBANKeyUp(int key);
    void cedtPasswdChange();
    void cedtPasswdKeyUp(int key);
    void chkPWClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Answer(const QString &ban, const QString &password);
};
