#pragma once

#include "DialogBase.h"

#include <QString>

class QCheckBox;
class TGradBtn;
class TJRBCaption;
class TJRBEdit;

// The account login: the business number (shown, not editable) and its password, which must
// pass the strength rule before the dialog lets itself be closed; Cancel always leaves it. The
// service decides on the account itself, with the query.
class TfrmCertLogin final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCertLogin)

public:
    explicit TfrmCertLogin(QWidget *parent);
    ~TfrmCertLogin() override; // forgets the password

    QString CertPassWd;     // the accepted password
    bool CanClose = false;  // the dialog may close
    bool flgUpload = false; // a login was accepted

    TJRBCaption *ccptTxt;
    TJRBCaption *JRBCaption1;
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
    void cedtPasswdKeyUp(int key);
    void chkPWClick();

protected:
    bool closeQuery() override; // FormCloseQuery: only when CanClose
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// ---- Shared by the logins

// The password hint of both logins.
extern const QString PasswordHintText;
// The weak-password question; on Yes opens the tax authority's password-reset page (setting
// TaxServiceHost + "/svc/fchoice.jsp") in the desktop's browser.
void AskPasswordReset();
// The address of the password-reset page.
QString PasswordResetUrl();

// Building blocks of the login forms.
TJRBCaption *MakeLoginCaption(QWidget *parent, const char *name, const QString &text, int left, int top,
                              int width, int height);
// A password box: "*", at most 12 characters, letters, digits and "!@#$^*()", no input method.
TJRBEdit *MakePasswordEdit(QWidget *parent, int left, int top, int width, int height);
// Shows the password in plain text while shown is true, masked with "*" otherwise.
void ShowPasswordPlain(TJRBEdit *edit, bool shown);
// Whether the key event is Enter (either key).
bool IsEnterKey(int key);
