/*
 * Asks which verification to run and leaves the answer as a code in the global VerifyType.
 * AskVerifyType presets the cancel code and runs the dialog; a button click goes through Choose,
 * which overwrites the code and ends the dialog by setting its modal result.
 */
#include "ChooseVerifyType.h"

#include "DialogKit.h"
#include "Presenter.h"
#include "TAXVar.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {

QPushButton *AddButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry,
                       TDialogGlyph glyph)
{
    auto *button = new QPushButton(DialogGlyph(glyph), caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Qt makes buttons in a dialog auto-default, which lets Enter press one of them; with this
    // off, a choice takes a click or the space bar.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TfrmVerifyTypeChoose::TfrmVerifyTypeChoose(QWidget *parent) : plat::DialogBase(parent)
{
    setObjectName(QStringLiteral("frmVerifyTypeChoose"));
    setWindowTitle(QStringLiteral("審核申報作業"));
    // CustomizeWindowHint drops the default title bar buttons, leaving a plain title, so the close
    // button is not offered.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(424, 211);
    setFont(FormFont(QStringLiteral("Tahoma"), 16));

    labSPF = new QLabel(QStringLiteral("請選擇年制別："), this);
    labSPF->setObjectName(QStringLiteral("labSPF"));
    labSPF->setGeometry(15, 10, 200, 22);
    BitBtn1 = AddButton(this, QStringLiteral("BitBtn1"), QStringLiteral("結算審核與申報作業"),
                        QRect(15, 37, 185, 89), TDialogGlyph::Ok);
    BitBtn2 = AddButton(this, QStringLiteral("BitBtn2"), QStringLiteral("決算審核與申報作業"),
                        QRect(220, 37, 185, 89), TDialogGlyph::Ok);
    BitBtn3 = AddButton(this, QStringLiteral("BitBtn3"), QStringLiteral("取消"), QRect(163, 150, 89, 41),
                        TDialogGlyph::Cancel);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { Choose(QStringLiteral("1")); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Choose(QStringLiteral("2")); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { Choose(QStringLiteral("0")); });
    setTabOrderList({BitBtn1, BitBtn2, BitBtn3});
}

TfrmVerifyTypeChoose::~TfrmVerifyTypeChoose() = default;

void TfrmVerifyTypeChoose::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; skipping them leaves the dialog where the user moved it.
    if (!event->spontaneous()) {
        CenterOnScreen(this);
        FormShow();
    }
    plat::DialogBase::showEvent(event);
}

void TfrmVerifyTypeChoose::FormShow()
{
    // Overrides what the constructor set up: the prompt is hidden and the second button gets a
    // shorter caption, so edits to those texts in the constructor do not show.
    labSPF->hide();
    BitBtn2->setText(QStringLiteral("決算審核作業"));
}

void TfrmVerifyTypeChoose::Choose(const QString &verifyType)
{
    runHandler([this, verifyType] {
        VerifyType = verifyType;
        // Callers of AskVerifyType get no result back, so they tell the choices apart by
        // VerifyType; mrOk covers both "1" and "2".
        setModalResult(verifyType == QLatin1String("0") ? plat::mrCancel : plat::mrOk);
    });
}

void AskVerifyType()
{
    // A window closed without a button (Esc, the window manager) cancels, not the last choice.
    VerifyType = QStringLiteral("0");
    TfrmVerifyTypeChoose dialog(nullptr);
    plat::presenter().execDialog(&dialog);
}
