/*
 * Draws a framed label that can be tied to an input control and keeps its place, text, visibility
 * and enablement in step with it. The tie has two ends, the caption's FFollowControl and the
 * target's FFollowCaption, and SetFollowControl sets both. The control reports changes through
 * FollowBoundsChanged and FollowStateChanged, which call back into the caption. New text runs
 * through RefreshCaptionText to AdjustBounds, which measures with the same TextFlags that
 * paintEvent draws with. Position depends on size, so code that changes both must size first and
 * then call ResetCaptionPos.
 */
#include "JRBCaption.h"

#include "Presenter.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

TJRBFollowTarget::~TJRBFollowTarget() = default;

TJRBCaption *TJRBFollowTarget::FollowCaption() const
{
    return FFollowCaption.data();
}

void TJRBFollowTarget::FollowBoundsChanged()
{
    if (FFollowCaption)
        FFollowCaption->ResetCaptionPos();
}

void TJRBFollowTarget::FollowStateChanged()
{
    if (!FFollowCaption)
        return;
    FFollowCaption->RefreshVisible();
    FFollowCaption->RefreshEnabled();
}

void TJRBFollowTarget::DetachFollowCaption()
{
    // The link is needed to reach the caption, so the caption's end is cleared before this one.
    // From then on its ResetCaptionPos, RefreshVisible and RefreshEnabled return without effect.
    if (FFollowCaption)
        FFollowCaption->FollowedControlGone();
    FFollowCaption = nullptr;
}

TJRBCaption *FollowCaptionOf(QWidget *control)
{
    // TJRBFollowTarget is not a QObject, so the cast goes sideways through RTTI; a null control or
    // one of another class gives null.
    auto *target = dynamic_cast<TJRBFollowTarget *>(control);
    return target ? target->FollowCaption() : nullptr;
}

namespace {
TJRBFollowTarget *targetOf(QWidget *control)
{
    return dynamic_cast<TJRBFollowTarget *>(control);
}

Qt::Alignment horizontal(TAlignment a)
{
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft;
}

Qt::Alignment vertical(TTextLayout l)
{
    switch (l) {
    case tlTop:
        return Qt::AlignTop;
    case tlBottom:
        return Qt::AlignBottom;
    case tlCenter:
        break;
    }
    return Qt::AlignVCenter;
}
} // namespace

TJRBCaption::TJRBCaption(QWidget *parent) : QLabel(parent)
{
    // Keeps QLabel from taking a text with markup characters for rich text.
    setTextFormat(Qt::PlainText);
}

TJRBCaption::~TJRBCaption()
{
    // Clears the control's link only while it names this caption, so a link to another caption
    // survives.
    if (auto *target = targetOf(FFollowControl); target && target->FFollowCaption == this)
        target->FFollowCaption = nullptr;
}

void TJRBCaption::FollowedControlGone()
{
    FFollowControl = nullptr;
}

void TJRBCaption::SetCaptionLayout(TCaptionLayout layout)
{
    FCaptionLayout = layout;
    ResetCaptionPos();
}

void TJRBCaption::SetAlignment(TAlignment alignment)
{
    if (alignment == FAlignment)
        return;
    FAlignment = alignment;
    update();
}

void TJRBCaption::SetBevelInner(TBevelCut cut)
{
    if (cut == FBevelInner)
        return;
    FBevelInner = cut;
    update();
}

void TJRBCaption::SetBevelOuter(TBevelCut cut)
{
    if (cut == FBevelOuter)
        return;
    FBevelOuter = cut;
    update();
}

void TJRBCaption::SetBevelWidth(int width)
{
    // A width below 1 is ignored, not clamped: the former width stays.
    if (width == FBevelWidth || width < 1)
        return;
    FBevelWidth = width;
    update();
}

void TJRBCaption::SetBorderWidth(int width)
{
    if (width == FBorderWidth || width < 0)
        return;
    FBorderWidth = width;
    update();
}

void TJRBCaption::SetBorderColor(TColor color)
{
    if (color == FBorderColor)
        return;
    FBorderColor = color;
    update();
}

void TJRBCaption::SetCaption(const QString &caption)
{
    // The text is stored even while FAutoSetCaption is on, but shown only when that is off.
    if (caption == FCaption)
        return;
    FCaption = caption;
    RefreshCaptionText();
}

void TJRBCaption::SetAutoSetCaption(bool on)
{
    FAutoSetCaption = on;
    RefreshCaptionText();
}

void TJRBCaption::SetFollowControl(QWidget *control)
{
    if (control == FFollowControl)
        return;
    auto *target = targetOf(control);
    // Null is valid here and means unlink; only a control that is no TJRBFollowTarget is refused.
    if (control && !target) {
        // Refused before anything is unlinked, so the current link stays whole.
        plat::MessageBoxRequest box;
        box.caption = QStringLiteral("系統異常例外");
        box.text = QStringLiteral("FollowControl型別必須為TJRBLabel, TJRBEdit, TJRBMaskEdit,TJRBCheckBox, "
                                  "TJRBRadioButton, TJRBComboBox, TJRBCodeComboBox, TJRBMemo 或 TJRBDateEdit "
                                  "的其中之一.");
        box.buttons = plat::Ok;
        box.icon = plat::MsgIcon::Error;
        plat::presenter().messageBox(box);
        return;
    }
    if (auto *old = targetOf(FFollowControl); old && old->FFollowCaption == this)
        old->FFollowCaption = nullptr;
    FFollowControl = nullptr;
    if (!control)
        return;
    // A control has one caption at a time: the one it had before now follows nothing.
    if (TJRBCaption *other = target->FFollowCaption; other && other != this)
        other->FFollowControl = nullptr;
    FFollowControl = control;
    // The control's geometry is in its parent's coordinates, so the caption must be a sibling for
    // ResetCaptionPos to work. setParent also hides a widget; RefreshVisible below shows it again
    // unless the control is hidden.
    if (parentWidget() != control->parentWidget())
        setParent(control->parentWidget());
    target->FFollowCaption = this;
    // The text comes first because it can change the size that ResetCaptionPos reads.
    RefreshCaptionText();
    RefreshVisible();
    ResetCaptionPos();
    RefreshEnabled();
}

void TJRBCaption::SetSpaceWidth(int width)
{
    FSpaceWidth = width;
    ResetCaptionPos();
}

void TJRBCaption::SetAutoSize(bool on)
{
    FAutoSize = on;
    AdjustBounds();
}

void TJRBCaption::SetLayout(TTextLayout layout)
{
    if (layout == FLayout)
        return;
    FLayout = layout;
    update();
}

void TJRBCaption::SetTransparent(bool on)
{
    FTransparent = on;
    update();
}

void TJRBCaption::SetWordWrap(bool on)
{
    if (on == FWordWrap)
        return;
    FWordWrap = on;
    AdjustBounds();
    update();
}

void TJRBCaption::SetShowAccelChar(bool on)
{
    FShowAccelChar = on;
    AdjustBounds();
    update();
}

void TJRBCaption::SetColor(TColor color)
{
    FColor = color;
    update();
}

void TJRBCaption::SetFontColor(TColor color)
{
    // Only enabled text takes this colour; paintEvent draws disabled text in fixed system colours.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, plat::toQColor(color));
    setPalette(p);
}

void TJRBCaption::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
}

void TJRBCaption::EndLoading()
{
    FLoading = false;
    // Catches up on the sizing that AdjustBounds skipped while FLoading was set.
    AdjustBounds();
}

void TJRBCaption::ResetCaptionPos()
{
    QWidget *f = FFollowControl;
    if (!f)
        return;
    const QRect fr = f->geometry();
    QPoint pos;
    // For a control at (100, 40) sized 120 x 24, a 50 x 16 caption and a space of 6, left gives
    // (100-50-6, 40+12-8) = (44, 44) and top gives (100, 40-16-6) = (100, 18).
    if (FCaptionLayout == clCaptionLeft)
        pos = QPoint(fr.x() - width() - FSpaceWidth, fr.y() + fr.height() / 2 - height() / 2);
    else
        pos = QPoint(fr.x(), fr.y() - height() - FSpaceWidth);
    if (pos != this->pos())
        move(pos);
}

QString TJRBCaption::AutoCaptionText() const
{
    QString text;
    if (QWidget *f = FFollowControl) {
        // Inside a kernel the field's label is used as it is; outside one the object name gets a
        // colon. An empty label ends in the fallback, but an empty object name does not, since ":"
        // is not empty.
        if (IJRBKernel *kernel = FindKernel(f)) {
            if (auto *target = targetOf(f))
                text = kernel->GetFieldLabel(target->JRBDataField());
        } else {
            text = f->objectName() + QLatin1Char(':');
        }
    }
    return text.isEmpty() ? QStringLiteral("Untitled:") : text;
}

void TJRBCaption::RefreshCaptionText()
{
    setText(FAutoSetCaption ? AutoCaptionText() : FCaption);
    AdjustBounds();
    update();
}

void TJRBCaption::RefreshVisible()
{
    // isHidden() tells whether the control itself was hidden. isVisible() would also be false on a
    // form not yet shown, and the caption would then be hidden explicitly and not appear with the
    // form.
    if (QWidget *f = FFollowControl)
        setVisible(!f->isHidden());
}

void TJRBCaption::RefreshEnabled()
{
    QWidget *f = FFollowControl;
    if (!f)
        return;
    // Measured against the parent, so a disabled form does not disable the caption in its own
    // right.
    setEnabled(f->parentWidget() ? f->isEnabledTo(f->parentWidget()) : f->isEnabled());
}

int TJRBCaption::Inset() const
{
    // bvSpace takes room like the other cuts. Two bevels of width 2 and a border of 3 give 2+2+3 =
    // 7 pixels on each side.
    return (FBevelInner != bvNone ? FBevelWidth : 0) + (FBevelOuter != bvNone ? FBevelWidth : 0) +
           FBorderWidth;
}

QRect TJRBCaption::TextRect() const
{
    const int inset = Inset();
    return rect().adjusted(inset, inset, -inset, -inset);
}

int TJRBCaption::TextFlags() const
{
    int flags = int(horizontal(FAlignment) | vertical(FLayout)) | Qt::TextExpandTabs;
    if (FWordWrap)
        flags |= Qt::TextWordWrap;
    if (FShowAccelChar)
        flags |= Qt::TextShowMnemonic;
    return flags;
}

void TJRBCaption::AdjustBounds()
{
    if (!FAutoSize || FLoading)
        return;
    QString measured = text();
    // An empty text, or a lone mnemonic mark, has nothing to measure; a space keeps the caption
    // one line high.
    if (measured.isEmpty() || (FShowAccelChar && measured == QLatin1String("&")))
        measured = QStringLiteral(" ");
    const int inset = Inset();
    // When wrapping, the present width less the insets is the limit and the height grows;
    // otherwise the limit is so wide that lines break only at line ends in the text.
    const int wrapWidth = FWordWrap ? qMax(1, width() - 2 * inset) : 0x7FFF;
    const QRect r = QFontMetrics(font()).boundingRect(
        QRect(0, 0, wrapWidth, 0x7FFF), TextFlags() & ~Qt::AlignVCenter & ~Qt::AlignBottom, measured);
    int w = r.width() + 2 * inset;
    // Leaves room for the slant of the last letter: half the font size, so 6 for 12 points.
    // pointSize() is -1 for a font sized in pixels, hence the second source.
    if (font().italic())
        w += qAbs(font().pointSize() > 0 ? font().pointSize() : font().pixelSize()) / 2;
    const int h = r.height() + 2 * inset;
    int x = this->x();
    // With x 44 and width 50, a new width of 70 gives x = 44+50-70 = 24, so the right edge stays
    // at 94 and the gap to a control on the right is kept.
    if (FAlignment == taRightJustify)
        x += width() - w; // keeps the right edge
    setGeometry(x, y(), w, h);
}

void TJRBCaption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!FTransparent)
        p.fillRect(rect(), plat::toQColor(FColor));
    const QRect textRect = TextRect();
    if (!text().isEmpty()) {
        p.setFont(font());
        if (isEnabled()) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(textRect, TextFlags(), text());
        } else {
            // Disabled text looks engraved: a light copy one pixel down and right, then the dark
            // text over it. The order matters, as the light copy would otherwise cover the dark
            // one.
            p.setPen(plat::toQColor(clBtnHighlight));
            p.drawText(textRect.translated(1, 1), TextFlags(), text());
            p.setPen(plat::toQColor(clBtnShadow));
            p.drawText(textRect, TextFlags(), text());
        }
    }
    const QColor shadow = plat::toQColor(clBtnShadow);
    const QColor highlight = plat::toQColor(clBtnHighlight);
    QRect frame = rect();
    auto bevel = [&](TBevelCut cut) {
        // A lowered cut swaps the two colours; bvRaised and bvSpace are drawn alike.
        if (cut == bvLowered)
            plat::frame3D(p, frame, shadow, highlight, FBevelWidth);
        else if (cut != bvNone)
            plat::frame3D(p, frame, highlight, shadow, FBevelWidth);
    };
    bevel(FBevelInner);
    if (FBorderWidth > 0) {
        const QColor border = plat::toQColor(FBorderColor);
        plat::frame3D(p, frame, border, border, FBorderWidth);
    }
    bevel(FBevelOuter);
}

void TJRBCaption::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // The size was measured with the former font and has to be taken again.
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
}
