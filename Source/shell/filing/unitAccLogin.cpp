#include "unitAccLogin.h"

#include "GradBtn.h"
#include "IdCheck.h"
#include "JRBCaption.h"
#include "JRBEdit.h"
#include "Presenter.h"
#include "ProtectionStreams.h"
#include "TAXVar.h"
#include "TfmInputPIN.h"
#include "unitCertLogin.h"

#include <QCheckBox>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

QString AccLoginMode;
QString AccLoginBan;
QString AccLoginPasswd;

namespace {
constexpr int kMinPasswordToLogin = 4;
} // namespace

TAccStrAry AskAgentLogin(const QString &mode)
{
    TAccStrAry answer{QString(), QString()};
    AccLoginMode = mode;
    {
        TfrmAccLogin dialog(nullptr);
        if (plat::presenter().execDialog(&dialog) == plat::mrOk)
            answer = TAccStrAry{AccLoginBan, AccLoginPasswd};
    }
    ProtectionStreams::Wipe(AccLoginPasswd);
    return answer;
}

TfrmAccLogin::TfrmAccLogin(QWidget *parent) : plat::DialogBase(parent)
{
    setObjectName(u"frmAccLogin"_s);
    setWindowTitle(u"整批申報代理事務所登入作業"_s);
    setFixedSize(400, 240);

    ccptTxt = MakeLoginCaption(this, "ccptTxt", u"請輸入代理事務所統編、密碼"_s, 24, 14, 352, 26);
    ccptTxt->SetAlignment(taCenter);
    JRBCaption1 = MakeLoginCaption(this, "JRBCaption1", PasswordHintText, 24, 44, 352, 22);
    JRBCaption1->SetAlignment(taCenter);
    JRBCaption1->SetFontColor(clRed);
    ccptTxt1 = MakeLoginCaption(this, "ccptTxt1", u"代理事務所統編"_s, 24, 80, 124, 26);
    ccptTxt2 = MakeLoginCaption(this, "ccptTxt2", u"密          碼"_s, 24, 116, 124, 26);

    cedtBAN = new TJRBEdit(this);
    cedtBAN->setObjectName(u"cedtBAN"_s);
    cedtBAN->SetAutoSetFormat(false);
    cedtBAN->SetValidTextType(ceftNumber);
    cedtBAN->SetUseBig5Type(cubNo);
    cedtBAN->SetMaxLength(8);
    cedtBAN->SetImeDisabled(true);
    cedtBAN->SetBounds(156, 80, 200, 26);
    cedtBAN->installEventFilter(this);
    cedtPasswd = MakePasswordEdit(this, 156, 116, 200, 26);
    cedtPasswd->installEventFilter(this);
    cedtPasswd->OnChange = [this](QObject *) { cedtPasswdChange(); };

    chkPW = new QCheckBox(u"顯示明碼"_s, this);
    chkPW->setObjectName(u"chkPW"_s);
    chkPW->setGeometry(156, 148, 120, 22);
    connect(chkPW, &QCheckBox::clicked, this, [this] { runHandler([this] { chkPWClick(); }); });

    btnLogin = new TGradBtn(this);
    btnLogin->setObjectName(u"btnLogin"_s);
    btnLogin->SetCaption(u"確定"_s);
    btnLogin->setGeometry(98, 190, 90, 32);
    btnLogin->OnClick = [this](QObject *) { btnLoginClick(); };
    btnCancel = new TGradBtn(this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->SetCaption(u"取消"_s);
    btnCancel->setGeometry(212, 190, 90, 32);
    btnCancel->OnClick = [this](QObject *) { btnCancelClick(); };

    setTabOrderList({cedtBAN, cedtPasswd, chkPW, btnLogin, btnCancel});
}

TfrmAccLogin::~TfrmAccLogin()
{
    cedtPasswd->OnChange = nullptr;
    cedtPasswd->clear();
}

void TfrmAccLogin::showEvent(QShowEvent *event)
{
    plat::DialogBase::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmAccLogin::FormShow()
{
    cedtBAN->clear();
    cedtPasswd->clear();
    cedtBAN->SetFocus();
    if (AccLoginMode == u"9"_s) {
        JRBCaption1->setVisible(true);
        ccptTxt2->setVisible(true);
        cedtPasswd->setVisible(true);
        ccptTxt->SetCaption(u"請輸入代理事務所統編、密碼"_s);
        cedtPasswdChange();
    } else if (AccLoginMode == u"8"_s) {
        JRBCaption1->setVisible(false);
        ccptTxt2->setVisible(false);
        cedtPasswd->setVisible(false);
        ccptTxt->SetCaption(u"請輸入代理事務所統編"_s);
        btnLogin->setEnabled(true);
    }
}

void TfrmAccLogin::Answer(const QString &ban, const QString &password)
{
    AccLoginBan = ban;
    AccLoginPasswd = password;
    setModalResult(plat::mrOk);
}

void TfrmAccLogin::btnLoginClick()
{
    const QString ban = cedtBAN->text();
    if (!IsBusinessNoValid(ban)) {
        ShowErrorMsg(u"代理事務所統編檢核有誤, 請重新輸入!!"_s);
        cedtBAN->SetFocus();
        return;
    }
    if (AccLoginMode == u"9"_s) {
        QString typed = cedtPasswd->text();
        if (IsStrongPassword(typed)) {
            Answer(ban, typed);
        } else {
            AskPasswordReset();
            cedtPasswd->SetFocus();
        }
        ProtectionStreams::Wipe(typed);
    } else if (AccLoginMode == u"8"_s) {
        ShowInfoMsg(u"請在讀卡機內放入XCA憑證卡片, 放好以後按 ok 進行驗證"_s);
        // The card must be the firm's own before its PIN proves that the user holds it.
        if (CheckBusinessCert() != ban) {
            ShowErrorMsg(u"代理事務所統編與憑證資料不符"_s);
            cedtBAN->SetFocus();
            return;
        }
        if (CertSignWithPinPrompt(u"test"_s, 0, nullptr).isEmpty())
            ShowErrorMsg(u"PIN碼錯誤"_s);
        else
            Answer(ban, cedtPasswd->text());
    }
}

void TfrmAccLogin::btnCancelClick()
{
    AccLoginBan.clear();
    ProtectionStreams::Wipe(AccLoginPasswd);
    setModalResult(plat::mrOk);
}

void TfrmAccLogin::cedtBANKeyUp(int key)
{
    if (IsEnterKey(key))
        cedtPasswd->SetFocus();
}

void TfrmAccLogin::cedtPasswdChange()
{
    btnLogin->setEnabled(cedtPasswd->text().size() >= kMinPasswordToLogin);
}

void TfrmAccLogin::cedtPasswdKeyUp(int key)
{
    if (IsEnterKey(key) && btnLogin->isEnabled())
        btnLogin->Click();
}

void TfrmAccLogin::chkPWClick()
{
    ShowPasswordPlain(cedtPasswd, chkPW->isChecked());
}

bool TfrmAccLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == cedtBAN)
            runHandler([this, key] { cedtBANKeyUp(key); });
        else if (watched == cedtPasswd)
            runHandler([this, key] { cedtPasswdKeyUp(key); });
    }
    return plat::DialogBase::eventFilter(watched, event);
}
