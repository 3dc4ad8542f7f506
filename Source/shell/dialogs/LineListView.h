#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <memory>

class TTextLines;

// A read-only multi-line text of any length, drawn a screen at a time: only the lines in view
// are composed and drawn, all of one height. Whole lines are selected with the mouse (click,
// drag, Shift+click) and the keys (arrows, Page Up/Down, Ctrl+Home/End, with Shift), Ctrl+A
// selects all, and Ctrl+C copies the selected lines joined by LF, as a plain text box copies a
// selection of whole lines; the copied text is composed only when it is pasted.
class TLineListView final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLineListView)

public:
    explicit TLineListView(QWidget *parent = nullptr);
    ~TLineListView() override;

    void SetLines(std::shared_ptr<const TTextLines> lines);
    std::shared_ptr<const TTextLines> Lines() const { return FLines; }
    qsizetype LineCount() const;

    // What a read-only plain text box offers: the text set as it would hold it, and given back
    // with its lines joined by LF.
    void setPlainText(const QString &text);
    QString toPlainText() const;
    void clear();
    bool isReadOnly() const { return true; }

    void selectAll();
    void copy() const;
    // The selected lines, first to last; empty when nothing is selected.
    qsizetype SelectionFirst() const;
    qsizetype SelectionLast() const;
    bool HasSelection() const { return FHasSelection; }
    QString selectedText() const;
    qsizetype FirstVisibleLine() const;
    int LineHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qsizetype LineAt(int y) const;
    int VisibleLines() const;
    void UpdateScrollBars();
    void MoveCursorTo(qsizetype line, bool extend);
    void EnsureVisible(qsizetype line);

    std::shared_ptr<const TTextLines> FLines;
    qsizetype FAnchor = 0;
    qsizetype FCursor = 0;
    bool FHasSelection = false;
    int FWidest = 0; // of the lines drawn so far, in pixels
};
