#include "unitConfMsg.h"

#include "DialogKit.h"
#include "GradBtn.h"
#include "JRBLabel.h"
#include "Presenter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QShowEvent>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace {

// The designed places: the message label, the client area and the buttons under the label.
constexpr int kMsgLeft = 8;
constexpr int kMsgTop = 8;
constexpr int kMsgWidth = 360;
constexpr int kMsgHeight = 49;
constexpr int kClientWidth = 377;
constexpr int kClientHeight = 118;
constexpr int kButtonsTop = 65;
constexpr int kHalfButton = 26;

// The message label draws its lines one font height apart, as the original platform's labels
// do: Qt's own layout adds the font's leading, which is negative for the font that stands for
// 新細明體 here, so that word-wrapped lines would touch.
class TMessageLabel final : public TJRBLabel
{
public:
    using TJRBLabel::TJRBLabel;

    // The height the text takes when it is laid out at the width.
    int TextHeight(int width) const { return LayOut(width, nullptr); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        LayOut(contentsRect().width(), &painter);
    }

private:
    // Each line of each paragraph one font height below the last, aligned as the label says;
    // drawn when there is a painter. The height of all lines.
    int LayOut(int width, QPainter *painter) const
    {
        const int lineHeight = QFontMetrics(font()).height();
        QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QStringList paragraphs = MemoLines(text());
        std::vector<std::unique_ptr<QTextLayout>> layouts;
        int height = 0;
        for (const QString &paragraph : paragraphs) {
            auto layout = std::make_unique<QTextLayout>(paragraph, font());
            layout->setTextOption(option);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, height));
                height += lineHeight;
            }
            layout->endLayout();
            layouts.push_back(std::move(layout));
        }
        if (painter) {
            const QRect r = contentsRect();
            int top = r.top();
            if (alignment() & Qt::AlignBottom)
                top = r.bottom() + 1 - height;
            else if (alignment() & Qt::AlignVCenter)
                top = r.top() + (r.height() - height) / 2;
            for (const auto &layout : layouts)
                layout->draw(painter, QPointF(r.left(), top));
        }
        return height;
    }
};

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
    setFixedSize(kClientWidth, kClientHeight);

    clabMsg = new TMessageLabel(this);
    clabMsg->setObjectName(QStringLiteral("clabMsg"));
    clabMsg->setTextFormat(Qt::PlainText);
    clabMsg->SetAutoSize(false);
    clabMsg->SetBounds(kMsgLeft, kMsgTop, kMsgWidth, kMsgHeight);
    clabMsg->SetAlignment(taCenter);
    clabMsg->SetLayout(tlTop);
    clabMsg->SetWordWrap(true);
    clabMsg->setFont(FormFont(QStringLiteral("新細明體"), 15));
    clabMsg->SetFontColor(clNavy);

    CloseButton = AddButton(this, QStringLiteral("CloseButton"), QStringLiteral("結　　　　　束"),
                            QRect(188, kButtonsTop, 189, 2 * kHalfButton));
    GradBtn1 = AddButton(this, QStringLiteral("GradBtn1"), QStringLiteral("列印審核情況通報單"),
                         QRect(-1, kButtonsTop + kHalfButton, 189, kHalfButton));
    GradBtn2 = AddButton(this, QStringLiteral("GradBtn2"), QStringLiteral("申報上傳"),
                         QRect(-1, kButtonsTop, 189, kHalfButton));
    WireHoverColours(CloseButton, THoverScheme::CloseButton);
    WireHoverColours(GradBtn1, THoverScheme::OtherButton);
    WireHoverColours(GradBtn2, THoverScheme::OtherButton);

    CloseButton->OnClick = [this](QObject *) { Choose(0); };
    GradBtn2->OnClick = [this](QObject *) { Choose(1); };
    GradBtn1->OnClick = [this](QObject *) { Choose(2); };
    setTabOrderList({GradBtn2, GradBtn1, CloseButton});
}

TfrmConfMsg::~TfrmConfMsg() = default;

void TfrmConfMsg::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        FormShow();
        CenterOnScreen(this);
    }
    plat::DialogBase::showEvent(event);
}

void TfrmConfMsg::FormShow()
{
    clabMsg->SetCaption(ConfMsg);
    const int extra = MessageExtraHeight();
    clabMsg->SetBounds(kMsgLeft, kMsgTop, kMsgWidth, kMsgHeight + extra);
    setFixedSize(kClientWidth, kClientHeight + extra);
    ArrangeButtons(kButtonsTop + extra);
}

int TfrmConfMsg::MessageExtraHeight() const
{
    // A message taller than the designed label makes the label and the box taller by the
    // lines it needs; one that fits keeps the designed sizes.
    const int needed = static_cast<const TMessageLabel *>(clabMsg)->TextHeight(kMsgWidth);
    if (needed <= kMsgHeight)
        return 0;
    const int line = qMax(1, QFontMetrics(clabMsg->font()).height());
    return (needed - kMsgHeight + line - 1) / line * line;
}

void TfrmConfMsg::ArrangeButtons(int top)
{
    // The designed places below the message, then the changes of the media and verify types.
    CloseButton->move(CloseButton->x(), top);
    GradBtn2->move(GradBtn2->x(), top);
    GradBtn1->move(GradBtn1->x(), top + kHalfButton);
    const bool k01 = confMediaTp == QLatin1String("K01");
    if (confVerifyTp == QLatin1String("1")) {
        GradBtn2->show();
        if (k01) {
            GradBtn1->show();
            GradBtn1->setGeometry(GradBtn1->x(), top + kHalfButton, GradBtn1->width(), kHalfButton);
        } else {
            GradBtn2->setGeometry(GradBtn2->x(), top, GradBtn2->width(), 2 * kHalfButton);
            GradBtn1->hide();
            CloseButton->move(188, top);
        }
    } else if (confVerifyTp == QLatin1String("2")) {
        GradBtn2->hide();
        if (k01) {
            GradBtn1->show();
            GradBtn1->setGeometry(GradBtn1->x(), top, GradBtn1->width(), 2 * kHalfButton);
        } else {
            GradBtn1->hide();
            CloseButton->move(100, top);
        }
    }
}

void TfrmConfMsg::Choose(int confType)
{
    ConfType = confType;
    setModalResult(confType == 0 ? plat::mrCancel : plat::mrOk);
}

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
