/*
 * Shows a shared, read-only list of text lines in a scroll area whose vertical scroll value is a
 * line index, not a pixel offset. Key and mouse handlers work out a target line and pass it to
 * MoveCursorTo, which updates anchor and cursor, scrolls and asks for a repaint. paintEvent draws
 * the lines in view and widens the horizontal range when it meets a longer line. SetLines resets
 * selection, measured width and scroll positions together, since all of them refer to the old
 * lines.
 */
#include "LineListView.h"

#include "LongText.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

// As a plain text box leaves around its text.
constexpr int kMargin = 4;

const QString kPlainText = QStringLiteral("text/plain");

// Selected lines on the clipboard, composed when they are asked for.
class TLinesMimeData final : public QMimeData
{
public:
    // Keeps its own reference to the lines, so a paste still works after the view has been given
    // other lines or is gone. The last index is inclusive.
    TLinesMimeData(std::shared_ptr<const TTextLines> lines, qsizetype first, qsizetype last)
        : FLines(std::move(lines)), FFirst(first), FLast(last)
    {}
    QStringList formats() const override { return {kPlainText}; }
    bool hasFormat(const QString &mimeType) const override { return mimeType == kPlainText; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType != kPlainText)
            return {};
        const QString text = FLines->Joined(FFirst, FLast + 1);
        if (type.id() == QMetaType::QByteArray)
            return text.toUtf8();
        return text;
    }

private:
    std::shared_ptr<const TTextLines> FLines;
    qsizetype FFirst, FLast;
};

// One shared list with nothing appended stands in for null, so FLines can be used everywhere
// without a null check.
std::shared_ptr<const TTextLines> NoLines()
{
    static const auto none = std::make_shared<TJoinedLines>();
    return none;
}

} // namespace

TLineListView::TLineListView(QWidget *parent) : QAbstractScrollArea(parent), FLines(NoLines())
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    UpdateScrollBars();
}

TLineListView::~TLineListView() = default;

void TLineListView::SetLines(std::shared_ptr<const TTextLines> lines)
{
    FLines = lines ? std::move(lines) : NoLines();
    FAnchor = FCursor = 0;
    FHasSelection = false;
    FWidest = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

qsizetype TLineListView::LineCount() const
{
    return FLines->Count();
}

void TLineListView::setPlainText(const QString &text)
{
    auto lines = std::make_shared<TJoinedLines>(TJoinedLines::TFinalBreak::StartsLine);
    lines->Append(text);
    SetLines(std::move(lines));
}

QString TLineListView::toPlainText() const
{
    return FLines->Joined(0, FLines->Count());
}

void TLineListView::clear()
{
    SetLines(nullptr);
}

void TLineListView::selectAll()
{
    if (LineCount() == 0)
        return;
    FAnchor = 0;
    FCursor = LineCount() - 1;
    FHasSelection = true;
    viewport()->update();
}

// Anchor and cursor may lie in either order: anchor 7 and cursor 3 give first 3 and last 7. With
// no selection the pair is 0 and -1, an empty inclusive range.
qsizetype TLineListView::SelectionFirst() const
{
    return FHasSelection ? std::min(FAnchor, FCursor) : 0;
}

qsizetype TLineListView::SelectionLast() const
{
    return FHasSelection ? std::max(FAnchor, FCursor) : -1;
}

QString TLineListView::selectedText() const
{
    return FHasSelection ? FLines->Joined(SelectionFirst(), SelectionLast() + 1) : QString();
}

void TLineListView::copy() const
{
    if (!FHasSelection)
        return;
    // The clipboard takes ownership of the new object.
    QGuiApplication::clipboard()->setMimeData(new TLinesMimeData(FLines, SelectionFirst(), SelectionLast()));
}

int TLineListView::LineHeight() const
{
    // The floor of 1 keeps the divisions in VisibleLines and LineAt from dividing by zero.
    return std::max(1, fontMetrics().lineSpacing());
}

int TLineListView::VisibleLines() const
{
    // Counts whole lines only: a viewport 100 pixels high with 16-pixel lines gives (100 - 4) / 16
    // = 6. The floor of 1 keeps paging moving in a tiny viewport.
    return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

qsizetype TLineListView::FirstVisibleLine() const
{
    return verticalScrollBar()->value();
}

void TLineListView::UpdateScrollBars()
{
    const qsizetype count = LineCount();
    const int visible = VisibleLines();
    verticalScrollBar()->setRange(0, int(std::clamp<qsizetype>(count - visible, 0, INT_MAX)));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    const int width = viewport()->width();
    horizontalScrollBar()->setRange(0, std::max(0, FWidest + 2 * kMargin - width));
    horizontalScrollBar()->setPageStep(std::max(1, width));
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

qsizetype TLineListView::LineAt(int y) const
{
    // Integer division rounds towards zero, so a position just above the text would otherwise map
    // to the first visible line. With 16-pixel lines, y = -5 gives -9 / 16 = 0, and the extra 1
    // moves it to the line above. That is how dragging over the top edge scrolls up.
    const qsizetype line = FirstVisibleLine() + (y - kMargin) / LineHeight() - (y < kMargin ? 1 : 0);
    return std::clamp<qsizetype>(line, 0, std::max<qsizetype>(0, LineCount() - 1));
}

void TLineListView::EnsureVisible(qsizetype line)
{
    const qsizetype first = FirstVisibleLine();
    if (line < first)
        verticalScrollBar()->setValue(int(line));
    else if (line >= first + VisibleLines())
        verticalScrollBar()->setValue(int(std::min<qsizetype>(line - VisibleLines() + 1, INT_MAX)));
}

// Callers may pass a line out of range, such as FCursor - 1 at the top; it is clamped here. A
// plain move takes the anchor along and drops the selection, while an extending move leaves the
// anchor and selects from it to the new line.
void TLineListView::MoveCursorTo(qsizetype line, bool extend)
{
    if (LineCount() == 0)
        return;
    line = std::clamp<qsizetype>(line, 0, LineCount() - 1);
    if (!extend) {
        FAnchor = line;
        FHasSelection = false;
    } else {
        FHasSelection = true;
    }
    FCursor = line;
    EnsureVisible(line);
    viewport()->update();
}

void TLineListView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = LineHeight();
    const qsizetype first = FirstVisibleLine();
    // One line more than fits whole, for the line cut off at the bottom edge. The bound is
    // exclusive.
    const qsizetype last = std::min(LineCount(), first + VisibleLines() + 1);
    const int x = kMargin - horizontalScrollBar()->value();
    const int width = viewport()->width();
    const QPalette &colours = palette();
    int y = kMargin;
    qsizetype line = first;
    int widest = FWidest;
    FLines->ForEach(first, last, [&](const QString &text) {
        const bool selected = FHasSelection && line >= SelectionFirst() && line <= SelectionLast();
        if (selected)
            painter.fillRect(QRect(0, y, width, lineHeight), colours.brush(QPalette::Highlight));
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(x, y + metrics.ascent(), text);
        widest = std::max(widest, metrics.horizontalAdvance(text));
        y += lineHeight;
        ++line;
        return true;
    });
    // Only drawn lines are measured, so the horizontal range grows as longer lines come into view
    // and does not shrink until the lines or the font change.
    if (widest > FWidest) {
        FWidest = widest;
        UpdateScrollBars();
    }
}

void TLineListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TLineListView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Widths measured in the old font no longer hold; painting measures the visible lines
        // again.
        FWidest = 0;
        UpdateScrollBars();
    }
}

void TLineListView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        MoveCursorTo(FCursor - 1, extend);
        return;
    case Qt::Key_Down:
        MoveCursorTo(FCursor + 1, extend);
        return;
    case Qt::Key_PageUp:
        MoveCursorTo(FCursor - VisibleLines(), extend);
        return;
    case Qt::Key_PageDown:
        MoveCursorTo(FCursor + VisibleLines(), extend);
        return;
    case Qt::Key_Home:
        // Without Ctrl, Home and End only scroll sideways; cursor and selection stay as they are.
        if (ctrl)
            MoveCursorTo(0, extend);
        else
            horizontalScrollBar()->setValue(0);
        return;
    case Qt::Key_End:
        if (ctrl)
            MoveCursorTo(LineCount() - 1, extend);
        else
            horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
        return;
    case Qt::Key_Left:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TLineListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    MoveCursorTo(LineAt(int(event->position().y())), extend);
}

void TLineListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const qsizetype line = LineAt(int(event->position().y()));
    if (line != FAnchor || FHasSelection)
        MoveCursorTo(line, true);
}
