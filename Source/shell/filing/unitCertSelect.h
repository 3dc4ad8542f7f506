#pragma once

#include "DialogBase.h"

#include <QString>

class TGradBtn;
class TJRBCaption;

// The choice of how the filer logs in before an upload: the business certificate card
// (CertType "2"), the business's own account ("1") or an agent firm's account ("9"). The caller
// sets myBAN, shows the window modally and reads the public fields after it closed.
class TfrmCertSelect final : public plat::DialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCertSelect)

public:
    explicit TfrmCertSelect(QWidget *parent);
    ~TfrmCertSelect() override; // forgets the password

    QString myBAN;         // the filer's business number
    QString CertType;      // "2", "1" or "9"; empty when closed without a choice
    bool doUpLoad = false; // the chosen login succeeded
    QString agentBan;      // the agent firm's business number (agent login)
    QString BANPasswd;     // the password to send (account and agent logins)

    TJRBCaption *ccptTxt;
    TGradBtn *btnIC_Card;
    TGradBtn *btnAccount;
    TGradBtn *btnAccount2;

    void btnIC_CardClick();
    void btnAccountClick();
    void btnAccount2Click();
};

// The text shown when the card's certificate belongs to another business.
extern const QString CertBanMismatchText;
