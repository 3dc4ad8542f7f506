/*
 * Shows one kernel field as label text and keeps the label's size and its follow caption in step.
 * Text arrives through SetCaption, from the program or from ResetControlData, which runs after a
 * change of field name or kernel and on knResetData; RewriteControlData carries it the other way.
 * Changes of text, font, wrapping or auto-size end in AdjustBounds, whose setGeometry leads
 * through the move and resize events to FollowBoundsChanged. FLoading holds back sizing and field
 * loading until EndLoading.
 */
#include "JRBLabel.h"

#include <QEvent>
#include <QFontMetrics>

TJRBLabel::TJRBLabel(QWidget *parent) : QLabel(parent)
{
    // Field text is data: with plain text a value such as "<b>" shows as typed, and QFontMetrics
    // in AdjustBounds measures what is drawn.
    setTextFormat(Qt::PlainText);
    ApplyAlignment();
}

TJRBLabel::~TJRBLabel()
{
    // Set before the caption is detached, so that a reset reaching the label during teardown
    // returns at once.
    FDestroying = true;
    DetachFollowCaption();
}

void TJRBLabel::SetCaption(const QString &caption)
{
    setText(caption);
    AdjustBounds();
}

void TJRBLabel::SetJRBDataField(const QString &fieldName)
{
    if (fieldName == FJRBDataField)
        return;
    FJRBDataField = fieldName;
    // Without a kernel the reset yields an empty text, so a caption meant to stay must be set
    // after the field name.
    ResetControlData();
}

void TJRBLabel::SetAlignment(TAlignment alignment)
{
    FAlignment = alignment;
    ApplyAlignment();
}

void TJRBLabel::SetLayout(TTextLayout layout)
{
    FLayout = layout;
    ApplyAlignment();
}

void TJRBLabel::SetAutoSize(bool on)
{
    FAutoSize = on;
    AdjustBounds();
}

void TJRBLabel::SetWordWrap(bool on)
{
    setWordWrap(on);
    AdjustBounds();
}

void TJRBLabel::SetTransparent(bool on)
{
    setAutoFillBackground(!on);
}

void TJRBLabel::SetColor(TColor color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, plat::toQColor(color));
    setPalette(p);
}

void TJRBLabel::SetFontColor(TColor color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, plat::toQColor(color));
    setPalette(p);
}

void TJRBLabel::ApplyAlignment()
{
    Qt::Alignment a = FAlignment == taRightJustify ? Qt::AlignRight
                      : FAlignment == taCenter     ? Qt::AlignHCenter
                                                   : Qt::AlignLeft;
    a |= FLayout == tlTop ? Qt::AlignTop : FLayout == tlBottom ? Qt::AlignBottom : Qt::AlignVCenter;
    setAlignment(a);
}

void TJRBLabel::AdjustBounds()
{
    if (!FAutoSize || FLoading)
        return;
    // A space stands in for an empty text, so the label keeps the height of one line.
    const QString measured = text().isEmpty() ? QStringLiteral(" ") : text();
    int flags = Qt::TextExpandTabs;
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    // Wrapped text keeps the present width as its limit and grows in height; unwrapped text gets a
    // limit too wide to matter.
    const int wrapWidth = wordWrap() ? qMax(1, width()) : 0x7FFF;
    const QRect r = QFontMetrics(font()).boundingRect(QRect(0, 0, wrapWidth, 0x7FFF), flags, measured);
    int x = this->x();
    // A right-justified label keeps its right edge: at x 100 and width 80, a text 50 wide moves it
    // to x 130. Other alignments keep the left edge.
    if (FAlignment == taRightJustify)
        x += width() - r.width();
    setGeometry(x, y(), r.width(), r.height());
}

void TJRBLabel::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
    // Qt holds back move and resize events while a widget is hidden, so the caption is told
    // directly.
    FollowBoundsChanged();
}

void TJRBLabel::EndLoading()
{
    FLoading = false;
    AdjustBounds();
}

IJRBKernel *TJRBLabel::JRBKernel() const
{
    return FKernelLink.Kernel();
}

void TJRBLabel::AttachKernel(IJRBKernel *kernel)
{
    if (FKernelLink.Attach(kernel))
        ResetControlData();
}

void TJRBLabel::ResetControlData()
{
    if (FLoading || FDestroying)
        return;
    SetCaption(FKernelLink.ResetValue(this, FJRBDataField, FollowCaption(), OnResetData));
}

void TJRBLabel::RewriteControlData()
{
    if (FAllowUpdate)
        FKernelLink.Rewrite(this, FJRBDataField, text(), OnRewriteData);
}

int TJRBLabel::KernelNotify(int code)
{
    // Messages are ignored while the form is not showing, so the text stays as it was.
    if (!IsFormShowing(this))
        return 0;
    switch (code) {
    case knResetData:
        ResetControlData();
        break;
    case knRewriteData:
        RewriteControlData();
        break;
    case knClearData:
        SetCaption(QString());
        break;
    // Query and state codes need nothing from a label, and the result 0 also tells knHasError that
    // there is no input error.
    default:
        break;
    }
    return 0;
}

void TJRBLabel::setVisible(bool visible)
{
    QLabel::setVisible(visible);
    FollowStateChanged();
}

void TJRBLabel::moveEvent(QMoveEvent *event)
{
    QLabel::moveEvent(event);
    FollowBoundsChanged();
}

void TJRBLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    FollowBoundsChanged();
}

void TJRBLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        FollowStateChanged();
    else if (event->type() == QEvent::ParentChange)
        AttachKernel(FindKernel(this));
    else if (event->type() == QEvent::FontChange)
        AdjustBounds();
}
