/*
 * Asks for a nine-character entry in a small form and keeps it in QobNo. GetQobForm creates one
 * form on first use and hands out the same one afterwards, so FormShow clears the previous entry
 * at each new showing. Only btnLoginClick fills QobNo; the Cancel button, Esc and closing the
 * window clear it.
 */
#include "unitGetQob.h"

#include "DialogKit.h"
#include "GradBtn.h"
#include "JRBEdit.h"
#include "TAXVar.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>

namespace {

constexpr int kQobLength = 9;

// Every printable ASCII character that is neither a letter, a digit nor the blank.
QString AsciiPunctuation()
{
    QString symbols;
    // The range holds 94 characters; leaving out 26 + 26 letters and 10 digits gives 32 symbols.
    for (char16_t c = 0x21; c < 0x7F; ++c) {
        const QChar ch(c);
        if (!ch.isLetterOrNumber())
            symbols.append(ch);
    }
    return symbols;
}

// Becomes null by itself when the form is deleted, for instance along with its parent window, so
// GetQobForm then builds a new one.
QPointer<TfrmGetQob> g_form;

} // namespace

TfrmGetQob::TfrmGetQob(QWidget *parent) : plat::DialogBase(parent)
{
    setObjectName(QStringLiteral("frmGetQob"));
    setWindowTitle(QStringLiteral("請輸入稅籍編號"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(268, 111);
    setFont(FormFont(QStringLiteral("新細明體"), 15));

    auto *label = new QLabel(QStringLiteral("請輸入本營利事業單位之稅籍編號："), this);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(10, 8, 250, 20);

    Qob = new TJRBEdit(this);
    Qob->setObjectName(QStringLiteral("Qob"));
    Qob->SetBounds(10, 32, 248, 26);
    Qob->SetAutoSetFormat(false);
    Qob->SetCheckAlways(true);
    Qob->SetUseBig5Type(cubNo);
    Qob->SetValidTextType(ceftUpperCase | ceftLowerCase | ceftNumber | ceftSymbol);
    // The blank is not among these symbols.
    Qob->SetValidSymbols(AsciiPunctuation());
    Qob->SetMaxLength(kQobLength);
    Qob->SetImeDisabled(true);
    Qob->setFont(FormFont(QStringLiteral("新細明體"), 15));
    label->setBuddy(Qob);

    btnLogin = new TGradBtn(this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setGeometry(30, 66, 96, 36);
    btnLogin->SetCaption(QStringLiteral("確定"));
    btnLogin->SetKind(bkOK);
    btnCancel = new TGradBtn(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(142, 66, 96, 36);
    btnCancel->SetCaption(QStringLiteral("取消"));
    btnCancel->SetKind(bkCancel);

    btnLogin->OnClick = [this](QObject *) { btnLoginClick(); };
    btnCancel->OnClick = [this](QObject *) { btnCancelClick(); };
    setTabOrderList({Qob, btnLogin, btnCancel});
}

TfrmGetQob::~TfrmGetQob() = default;

void TfrmGetQob::showEvent(QShowEvent *event)
{
    // Show events sent by the window system are skipped, since FormShow would erase a half-typed
    // entry.
    if (!event->spontaneous()) {
        CenterOnWindow(this, parentWidget());
        FormShow();
    }
    plat::DialogBase::showEvent(event);
}

void TfrmGetQob::closeEvent(QCloseEvent *event)
{
    QobNo.clear(); // closing from the border cancels
    plat::DialogBase::closeEvent(event);
}

void TfrmGetQob::reject()
{
    QobNo.clear(); // Esc cancels as the Cancel button does
    plat::DialogBase::reject();
}

void TfrmGetQob::FormShow()
{
    QobNo.clear();
    Qob->clear();
    Qob->SetFocus();
}

void TfrmGetQob::btnLoginClick()
{
    const QString text = Qob->text();
    // More than 8 means the full 9, the maximum set on the edit. Only the length is tested; a
    // shorter entry brings the error message and the form stays open for another try.
    if (text.size() > kQobLength - 1) {
        QobNo = text;
        setModalResult(plat::mrOk);
        return;
    }
    ShowErrorMsg(QStringLiteral("請輸入正確之稅籍編號!"));
}

void TfrmGetQob::btnCancelClick()
{
    QobNo.clear();
    setModalResult(plat::mrCancel);
}

TfrmGetQob *GetQobForm(QWidget *mainForm)
{
    // The parent counts only when the form is created; later calls return the existing form
    // whatever they pass.
    if (!g_form)
        g_form = new TfrmGetQob(mainForm);
    return g_form;
}

void FreeQobForm()
{
    // Deleting null does nothing, so this may be called before the form exists or twice in a row.
    delete g_form.data();
}
