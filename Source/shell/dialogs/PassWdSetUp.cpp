/*
 * Takes a password typed twice, or fills both fields from a default, and accepts it only after a
 * length and an equality check. Each time the dialog is shown, FormShow sets the check box and
 * both edits from DefaultPassword, so the caller must set that first. The check box then switches
 * the edits between the locked default and empty, editable fields. Typed and default passwords
 * alike go through btnLoginClick, the one place that fills FResult and ends with mrOk.
 */
#include "PassWdSetUp.h"

#include "DialogKit.h"
#include "GradBtn.h"
#include "JRBEdit.h"
#include "TAXVar.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {

// The minimum is checked on confirming, in btnLoginClick; the maximum is set on the edits
// themselves.
constexpr int kMinPasswordLength = 8;
constexpr int kMaxPasswordLength = 10;

QLabel *AddLabel(QWidget *parent, const QString &text, const QRect &geometry, Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    return label;
}

// Builds both password fields alike, so that they accept the same characters and length. The input
// method hints ask on-screen keyboards to hide the text, not to store it and not to predict words
// from it.
TJRBEdit *AddPasswordEdit(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *edit = new TJRBEdit(parent);
    edit->setObjectName(name);
    edit->SetBounds(geometry.x(), geometry.y(), geometry.width(), geometry.height());
    edit->SetAutoSetFormat(false);
    edit->SetValidTextType(ceftUpperCase | ceftLowerCase | ceftNumber);
    edit->SetUseBig5Type(cubNo);
    edit->SetMaxLength(kMaxPasswordLength);
    edit->SetImeDisabled(true);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    edit->SetPasswordChar(QLatin1Char('*'));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, QColor(Qt::red));
    edit->setPalette(palette);
    return edit;
}

TGradBtn *AddButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *button = new TGradBtn(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->SetCaption(caption);
    button->setFont(FormFont(QStringLiteral("標楷體"), 18, true));
    return button;
}

} // namespace

TfrmPassWdSetUp::TfrmPassWdSetUp(QWidget *parent) : plat::DialogBase(parent)
{
    setObjectName(QStringLiteral("frmPassWdSetUp"));
    setWindowTitle(QStringLiteral("密碼設定"));
    // CustomizeWindowHint turns off the default title bar buttons, so the window has a title but
    // no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(582, 285);
    setFont(FormFont(QStringLiteral("新細明體"), 16));

    auto *title = AddLabel(this, QStringLiteral("PDF 檔案加密"), QRect(0, 10, 582, 32), Qt::AlignCenter);
    title->setFont(FormFont(QStringLiteral("標楷體"), 22, true));

    PanDefultPW = new QFrame(this);
    PanDefultPW->setObjectName(QStringLiteral("PanDefultPW"));
    PanDefultPW->setGeometry(90, 48, 402, 34);
    AddLabel(PanDefultPW, QStringLiteral("使用預設密碼："), QRect(8, 4, 130, 26),
             Qt::AlignRight | Qt::AlignVCenter);
    cbDefultPW = new QCheckBox(QStringLiteral("是（預設密碼為稅籍編號)"), PanDefultPW);
    cbDefultPW->setObjectName(QStringLiteral("cbDefultPW"));
    cbDefultPW->setGeometry(142, 4, 250, 26);

    AddLabel(this, QStringLiteral("設定密碼："), QRect(40, 92, 160, 30), Qt::AlignRight | Qt::AlignVCenter);
    cedtPasswd = AddPasswordEdit(this, QStringLiteral("cedtPasswd"), QRect(205, 92, 240, 30));
    BitBtn1 = new QPushButton(DialogGlyph(TDialogGlyph::Eye), QString(), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(450, 92, 36, 30);
    // Without focus of its own, the button can be held down while the keyboard focus stays in the
    // edit.
    BitBtn1->setFocusPolicy(Qt::NoFocus);

    AddLabel(this, QStringLiteral("請輸入8位以上英文數字"), QRect(0, 126, 582, 24), Qt::AlignCenter);

    AddLabel(this, QStringLiteral("請再次輸入密碼："), QRect(40, 154, 160, 30),
             Qt::AlignRight | Qt::AlignVCenter);
    cedtConfPasswd = AddPasswordEdit(this, QStringLiteral("cedtConfPasswd"), QRect(205, 154, 240, 30));
    BitBtn2 = new QPushButton(DialogGlyph(TDialogGlyph::Eye), QString(), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(450, 154, 36, 30);
    BitBtn2->setFocusPolicy(Qt::NoFocus);

    btnLogin = AddButton(this, QStringLiteral("btnLogin"), QStringLiteral("確定"), QRect(140, 212, 140, 52));
    btnCancel =
        AddButton(this, QStringLiteral("btnCancel"), QStringLiteral("取消"), QRect(302, 212, 140, 52));
    btnLogin->SetKind(bkOK);
    btnCancel->SetKind(bkCancel);

    btnLogin->OnClick = [this](QObject *) { btnLoginClick(); };
    btnCancel->OnClick = [this](QObject *) { btnCancelClick(); };
    // clicked fires on user action, not on setChecked, so FormShow can set the box without running
    // this handler and fills the edits itself.
    connect(cbDefultPW, &QCheckBox::clicked, this, [this] { runHandler([this] { cbDefultPWClick(); }); });
    WirePeekButton(BitBtn1, cedtPasswd);
    WirePeekButton(BitBtn2, cedtConfPasswd);
    setTabOrderList({cbDefultPW, cedtPasswd, cedtConfPasswd, btnLogin, btnCancel});
}

// The edits are child widgets, deleted only later by the base class destructor, so they can still
// be used here.
TfrmPassWdSetUp::~TfrmPassWdSetUp()
{
    cedtPasswd->clear();
    cedtConfPasswd->clear();
    FResult.clear();
}

void TfrmPassWdSetUp::WirePeekButton(QPushButton *button, TJRBEdit *edit)
{
    // Switches the echo only: the edit keeps its "*" style for when the button comes up.
    connect(button, &QPushButton::pressed, edit, [edit] { edit->setEchoMode(QLineEdit::Normal); });
    connect(button, &QPushButton::released, edit, [edit] { edit->setEchoMode(QLineEdit::Password); });
}

void TfrmPassWdSetUp::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Running FormShow for those would wipe what the user has typed.
    if (!event->spontaneous()) {
        CenterOnScreen(this);
        FormShow();
    }
    plat::DialogBase::showEvent(event);
}

// Without a default the panel is hidden and its box unticked, so the edits start empty and
// editable.
void TfrmPassWdSetUp::FormShow()
{
    const bool hasDefault = !DefaultPassword.isEmpty();
    PanDefultPW->setVisible(hasDefault);
    cbDefultPW->setChecked(hasDefault);
    SetEditsFromDefault(hasDefault);
    cedtPasswd->SetFocus();
}

// Writing the default into both edits lets it pass the equality check without a special case.
// Either switch discards typed text, and unticking leaves nothing of the default behind.
void TfrmPassWdSetUp::SetEditsFromDefault(bool useDefault)
{
    for (TJRBEdit *edit : {cedtPasswd, cedtConfPasswd}) {
        edit->setReadOnly(useDefault);
        edit->setText(useDefault ? DefaultPassword : QString());
    }
}

void TfrmPassWdSetUp::cbDefultPWClick()
{
    SetEditsFromDefault(cbDefultPW->isChecked());
}

void TfrmPassWdSetUp::btnLoginClick()
{
    // Checking the first field is enough, as the next test requires the second to be equal. Seven
    // characters are refused, eight pass. A default password is held to the same minimum.
    if (cedtPasswd->text().size() < kMinPasswordLength) {
        ShowInfoMsg(QStringLiteral("密碼需為8位以上英文數字！"));
        cedtPasswd->SetFocus();
        return;
    }
    // The comparison is case-sensitive, so "Abcd1234" and "abcd1234" differ.
    if (cedtPasswd->text() != cedtConfPasswd->text()) {
        ShowInfoMsg(QStringLiteral("兩次輸入的密碼不同，請再次確認！"));
        cedtPasswd->SetFocus();
        return;
    }
    FResult = cedtPasswd->text();
    setModalResult(plat::mrOk);
}

void TfrmPassWdSetUp::btnCancelClick()
{
    setModalResult(plat::mrCancel);
}
