#include "unitCertLogin.h"

#include "GradBtn.h"
#include "JRBCaption.h"
#include "JRBEdit.h"
#include "ProtectionStreams.h"
#include "Settings.h"
#include "ShellOpen.h"
#include "TAXVar.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QUrl>

using namespace Qt::StringLiterals;

const QString PasswordHintText = u"（密碼需為 8 ~ 12 位英數字及符號）"_s;

namespace {
const QString kWeakPasswordQuestion =
    u"您輸入的密碼強度不足，密碼長度應為8至12碼，且密碼字元組合至少自英文大寫、英文小寫、數字及特殊符號擇取3類組成，請完成密碼強化，再進行後續作業；"_s
    u"\r\n"_s
    u"是否進行密碼重設作業?"_s;
} // namespace

// ---- Shared by the logins

QString PasswordResetUrl()
{
    QString host = plat::appSetting(u"TaxServiceHost"_s, u"https://service.tax.example"_s).toString();
    while (host.endsWith(u'/'))
        host.chop(1);
    return host + u"/svc/fchoice.jsp"_s;
}

void AskPasswordReset()
{
    if (AskYesNo(kWeakPasswordQuestion))
        plat::shellOpener().openUrl(QUrl(PasswordResetUrl()));
}

TJRBCaption *MakeLoginCaption(QWidget *parent, const char *name, const QString &text, int left, int top,
                              int width, int height)
{
    auto *caption = new TJRBCaption(parent);
    caption->setObjectName(QString::fromLatin1(name));
    caption->SetAutoSize(false);
    caption->SetAutoSetCaption(false);
    caption->SetAlignment(taLeftJustify);
    caption->SetCaption(text);
    caption->SetBounds(left, top, width, height);
    return caption;
}

TJRBEdit *MakePasswordEdit(QWidget *parent, int left, int top, int width, int height)
{
    auto *edit = new TJRBEdit(parent);
    edit->setObjectName(u"cedtPasswd"_s);
    edit->SetAutoSetFormat(false);
    edit->SetValidTextType(ceftUpperCase | ceftLowerCase | ceftNumber | ceftSymbol);
    edit->SetValidSymbols(u"!@#$^*()"_s);
    edit->SetUseBig5Type(cubNo);
    edit->SetMaxLength(12);
    edit->SetPasswordChar(u'*');
    edit->SetImeDisabled(true);
    edit->SetBounds(left, top, width, height);
    return edit;
}

void ShowPasswordPlain(TJRBEdit *edit, bool shown)
{
    edit->SetPasswordChar(shown ? QChar() : QChar(u'*'));
}

bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// ---- The account login

TfrmCertLogin::TfrmCertLogin(QWidget *parent) : plat::DialogBase(parent)
{
    setObjectName(u"frmCertLogin"_s);
    setWindowTitle(u"帳號密碼登入"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(380, 230);

    ccptTxt = MakeLoginCaption(this, "ccptTxt", u"請   輸   入   密   碼"_s, 24, 14, 332, 26);
    ccptTxt->SetAlignment(taCenter);
    JRBCaption1 = MakeLoginCaption(this, "JRBCaption1", PasswordHintText, 24, 44, 332, 22);
    JRBCaption1->SetAlignment(taCenter);
    JRBCaption1->SetFontColor(clRed);
    ccptTxt1 = MakeLoginCaption(this, "ccptTxt1", u"帳   號"_s, 40, 80, 80, 26);
    ccptTxt2 = MakeLoginCaption(this, "ccptTxt2", u"密   碼"_s, 40, 116, 80, 26);

    cedtBAN = new TJRBEdit(this);
    cedtBAN->setObjectName(u"cedtBAN"_s);
    cedtBAN->SetAutoSetFormat(false);
    cedtBAN->setReadOnly(true);
    cedtBAN->setEnabled(false);
    cedtBAN->SetBounds(128, 80, 200, 26);
    cedtPasswd = MakePasswordEdit(this, 128, 116, 200, 26);
    cedtPasswd->installEventFilter(this);

    chkPW = new QCheckBox(u"顯示明碼"_s, this);
    chkPW->setObjectName(u"chkPW"_s);
    chkPW->setGeometry(128, 148, 120, 22);
    connect(chkPW, &QCheckBox::clicked, this, [this] { runHandler([this] { chkPWClick(); }); });

    btnLogin = new TGradBtn(this);
    btnLogin->setObjectName(u"btnLogin"_s);
    btnLogin->SetCaption(u"確定"_s);
    btnLogin->SetModalResult(plat::mrOk);
    btnLogin->setGeometry(88, 182, 90, 32);
    btnLogin->OnClick = [this](QObject *) { btnLoginClick(); };
    btnCancel = new TGradBtn(this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->SetCaption(u"取消"_s);
    btnCancel->setGeometry(202, 182, 90, 32);
    btnCancel->OnClick = [this](QObject *) { btnCancelClick(); };

    setTabOrderList({cedtPasswd, chkPW, btnLogin, btnCancel});
}

TfrmCertLogin::~TfrmCertLogin()
{
    ProtectionStreams::Wipe(CertPassWd);
    cedtPasswd->clear();
}

void TfrmCertLogin::showEvent(QShowEvent *event)
{
    plat::DialogBase::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmCertLogin::FormShow()
{
    cedtPasswd->clear();
    cedtPasswd->SetFocus();
    flgUpload = false;
}

void TfrmCertLogin::btnLoginClick()
{
    QString typed = cedtPasswd->text();
    if (IsStrongPassword(typed)) {
        CertPassWd = typed;
        flgUpload = true;
        CanClose = true;
    } else {
        // CanClose stays False: the modal result the button set does not close the dialog.
        AskPasswordReset();
    }
    ProtectionStreams::Wipe(typed);
}

void TfrmCertLogin::btnCancelClick()
{
    flgUpload = false;
    CanClose = true;
    setModalResult(plat::mrCancel);
}

void TfrmCertLogin::cedtPasswdKeyUp(int key)
{
    if (IsEnterKey(key) && btnLogin->isEnabled() && cedtPasswd->text() != cedtBAN->text())
        btnLogin->Click();
}

void TfrmCertLogin::chkPWClick()
{
    ShowPasswordPlain(cedtPasswd, chkPW->isChecked());
}

bool TfrmCertLogin::closeQuery()
{
    return CanClose;
}

bool TfrmCertLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cedtPasswd && event->type() == QEvent::KeyRelease &&
        !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        runHandler([this, key] { cedtPasswdKeyUp(key); });
    }
    return plat::DialogBase::eventFilter(watched, event);
}
