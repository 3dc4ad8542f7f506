/*
 * Shows a message with up to three buttons and returns the choice as a number. ShowConfirmBox
 * fills the public fields before the modal run, because the show event reads them to set the text
 * and arrange the buttons. A button stores its number in ConfType and ends the dialog, and the
 * number is read back from the box afterwards. The arrangement is not undone, so a box serves one
 * message.
 */
#include "unitConfMsg.h"

#include "DialogKit.h"
#include "GradBtn.h"
#include "JRBLabel.h"
#include "Presenter.h"

#include <QShowEvent>

namespace {

// The parent owns the button; the caller adds the colours and the click handler.
TGradBtn *AddButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *button = new TGradBtn(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->SetCaption(caption);
    button->setFont(FormFont(QStringLiteral("標楷體"), 16, true));
    return button;
}

} // namespace

TfrmConfMsg::TfrmConfMsg(QWidget *parent) : plat::DialogBase(parent)
{
    setObjectName(QStringLiteral("frmConfMsg"));
    setWindowTitle(QStringLiteral("確認訊息方塊"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(377, 118);

    clabMsg = new TJRBLabel(this);
    clabMsg->setObjectName(QStringLiteral("clabMsg"));
    clabMsg->setTextFormat(Qt::PlainText);
    clabMsg->SetAutoSize(false);
    clabMsg->SetBounds(8, 8, 360, 49);
    clabMsg->SetAlignment(taCenter);
    clabMsg->SetWordWrap(true);
    clabMsg->setFont(FormFont(QStringLiteral("新細明體"), 15));
    clabMsg->SetFontColor(clNavy);

    // The lower part is two columns: the left buttons end at x 188, where CloseButton begins. On
    // the left, two buttons of height 26 at y 65 and 91 fill the same 52 pixels as CloseButton,
    // down to 117 in a window 118 high.
    CloseButton = AddButton(this, QStringLiteral("CloseButton"), QStringLiteral("結　　　　　束"),
                            QRect(188, 65, 189, 52));
    GradBtn1 = AddButton(this, QStringLiteral("GradBtn1"), QStringLiteral("列印審核情況通報單"),
                         QRect(-1, 91, 189, 26));
    GradBtn2 =
        AddButton(this, QStringLiteral("GradBtn2"), QStringLiteral("申報上傳"), QRect(-1, 65, 189, 26));
    WireHoverColours(CloseButton, THoverScheme::CloseButton);
    WireHoverColours(GradBtn1, THoverScheme::OtherButton);
    WireHoverColours(GradBtn2, THoverScheme::OtherButton);

    // These numbers are the values ShowConfirmBox returns, so its callers depend on them.
    CloseButton->OnClick = [this](QObject *) { Choose(0); };
    GradBtn2->OnClick = [this](QObject *) { Choose(1); };
    GradBtn1->OnClick = [this](QObject *) { Choose(2); };
    setTabOrderList({GradBtn2, GradBtn1, CloseButton});
}

TfrmConfMsg::~TfrmConfMsg() = default;

// Text and buttons are settled before the base class handles the event. A restore by the window
// system is skipped, so a box the user has moved is not centred again.
void TfrmConfMsg::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        CenterOnScreen(this);
        FormShow();
    }
    plat::DialogBase::showEvent(event);
}

void TfrmConfMsg::FormShow()
{
    clabMsg->SetCaption(ConfMsg);
    ArrangeButtons();
}

// Verify type "1" offers the upload and "2" does not; media type K01 adds the notice. A left
// button that stands alone is given the full height: for "1" without K01, GradBtn2 grows from 26
// to 52, and for "2" with K01, GradBtn1 moves up to y 65 with height 52. Another verify type keeps
// the constructor's layout with all three buttons.
void TfrmConfMsg::ArrangeButtons()
{
    const bool k01 = confMediaTp == QLatin1String("K01");
    if (confVerifyTp == QLatin1String("1")) {
        GradBtn2->show();
        if (k01) {
            GradBtn1->show();
            GradBtn1->setGeometry(GradBtn1->x(), 91, GradBtn1->width(), 26);
        } else {
            GradBtn2->setGeometry(GradBtn2->x(), GradBtn2->y(), GradBtn2->width(), 52);
            GradBtn1->hide();
            CloseButton->move(188, CloseButton->y());
        }
    } else if (confVerifyTp == QLatin1String("2")) {
        GradBtn2->hide();
        if (k01) {
            GradBtn1->show();
            GradBtn1->setGeometry(GradBtn1->x(), 65, GradBtn1->width(), 52);
        } else {
            GradBtn1->hide();
            // CloseButton is the only button left here, so it moves near the middle; the exact
            // centre would be (377 - 189) / 2 = 94.
            CloseButton->move(100, CloseButton->y());
        }
    }
}

// ConfType is stored before the dialog ends. Closing from the border does not come through here
// and leaves the preset 0, which equals the close button's number.
void TfrmConfMsg::Choose(int confType)
{
    ConfType = confType;
    setModalResult(confType == 0 ? plat::mrCancel : plat::mrOk);
}

// The caller gets ConfType rather than the modal result, since mrOk alone would not separate
// upload (1) from printing (2).
int ShowConfirmBox(const QString &Msg, const QString &MediaTp, const QString &VerifyTp)
{
    TfrmConfMsg box(nullptr);
    box.ConfMsg = Msg;
    box.confMediaTp = MediaTp;
    box.confVerifyTp = VerifyTp;
    box.ConfType = 0;
    plat::presenter().execDialog(&box);
    return box.ConfType;
}
