/*
 * Offers three ways to log in before an upload and leaves the outcome in public fields for the
 * caller. Each button handler sets CertType first, runs its own check or login dialog, then sets
 * doUpLoad and closes the window with mrOk. That result also comes back for a refused login, so
 * the caller must read doUpLoad to tell success from failure. The destructor wipes BANPasswd, so
 * the password has to be taken while the window still exists.
 */
#include "unitCertSelect.h"

#include "DmPage.h"
#include "GradBtn.h"
#include "JRBCaption.h"
#include "JRBEdit.h"
#include "Presenter.h"
#include "ProtectionStreams.h"
#include "TAXVar.h"
#include "unitAccLogin.h"
#include "unitCertLogin.h"

using namespace Qt::StringLiterals;

const QString CertBanMismatchText = u"您欲上傳之附件資料（ＢＡＮ）與憑證資料不符"_s
                                    u"\r\n\r\n"_s
                                    u"　　【無　法　執　行　上　傳　作　業】"_s;

namespace {
TGradBtn *MakeChoice(QWidget *parent, const char *name, const QString &caption, int top)
{
    auto *button = new TGradBtn(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetCaption(caption);
    button->setGeometry(40, top, 240, 40);
    return button;
}
} // namespace

TfrmCertSelect::TfrmCertSelect(QWidget *parent) : plat::DialogBase(parent)
{
    setObjectName(u"frmCertSelect"_s);
    setWindowTitle(u"登入方式"_s);
    setFixedSize(320, 230);

    ccptTxt = MakeLoginCaption(this, "ccptTxt", u"請 選 擇 登 入 方 式"_s, 20, 12, 280, 28);
    ccptTxt->SetAlignment(taCenter);
    ccptTxt->SetFontColor(clRed);
    btnIC_Card = MakeChoice(this, "btnIC_Card", u"工商憑證"_s, 50);
    btnAccount = MakeChoice(this, "btnAccount", u"帳號密碼"_s, 110);
    btnAccount2 = MakeChoice(this, "btnAccount2", u"代理事務所帳號密碼"_s, 170);
    btnIC_Card->OnClick = [this](QObject *) { btnIC_CardClick(); };
    btnAccount->OnClick = [this](QObject *) { btnAccountClick(); };
    btnAccount2->OnClick = [this](QObject *) { btnAccount2Click(); };
    setTabOrderList({btnAccount, btnIC_Card, btnAccount2});
}

TfrmCertSelect::~TfrmCertSelect()
{
    ProtectionStreams::Wipe(BANPasswd);
}

void TfrmCertSelect::btnIC_CardClick()
{
    CertType = u"2"_s;
    const QString certBan = CheckBusinessCert();
    // Two empty numbers would compare equal, so the empty test is what refuses a card without a
    // number when myBAN is empty too.
    if (certBan != myBAN || certBan.isEmpty()) {
        ShowErrorMsg(CertBanMismatchText);
        doUpLoad = false;
    } else {
        doUpLoad = true;
    }
    setModalResult(plat::mrOk);
}

void TfrmCertSelect::btnAccountClick()
{
    CertType = u"1"_s;
    if (dmAllPages)
        dmAllPages->FMainBAN = myBAN;
    {
        // The inner scope destroys the login dialog, and with it the dialog's own password, before
        // this window closes.
        TfrmCertLogin login(this);
        login.cedtBAN->setText(myBAN);
        plat::presenter().execDialog(&login);
        ProtectionStreams::Wipe(BANPasswd);
        BANPasswd = login.CertPassWd;
        doUpLoad = login.flgUpload;
    }
    setModalResult(plat::mrOk);
}

void TfrmCertSelect::btnAccount2Click()
{
    CertType = u"9"_s;
    TAccStrAry answer = AskAgentLogin(u"9"_s);
    ProtectionStreams::Wipe(BANPasswd);
    // An answer counts only with exactly two entries, number then password, and a non-empty
    // number; otherwise agentBan keeps its former value.
    if (answer.size() == 2 && !answer.at(0).isEmpty()) {
        agentBan = answer.at(0);
        BANPasswd = answer.at(1);
        doUpLoad = true;
    } else {
        doUpLoad = false;
    }
    for (QString &text : answer)
        ProtectionStreams::Wipe(text);
    setModalResult(plat::mrOk);
}
