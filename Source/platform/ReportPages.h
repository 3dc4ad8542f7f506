#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

// A small report layer: a report is a page set-up and bands of positioned labels, shapes,
// images and text laid out in millimetres. prepare() runs the bands' before-print events and
// lays the bands out into pages, which can then be drawn as images, previewed and printed.
// Drawing happens in screen pixels of 96 dpi, so font sizes in pixels or points look the same
// on every output; scale enlarges the page (3 gives about 288 dpi).
namespace plat {

constexpr double kReportDpi = 96.0;
constexpr double kPxPerMm = kReportDpi / 25.4;

class ReportItem
{
public:
    virtual ~ReportItem() = default;
    virtual std::unique_ptr<ReportItem> clone() const = 0;
    // Paints the item into rect (screen pixels of 96 dpi).
    virtual void paint(QPainter &painter, const QRectF &rect) const = 0;

    QRectF geometry; // millimetres from the band's top left
    bool visible = true;
};

class ReportLabel final : public ReportItem
{
public:
    std::unique_ptr<ReportItem> clone() const override { return std::make_unique<ReportLabel>(*this); }
    void paint(QPainter &painter, const QRectF &rect) const override;
    // The width in millimetres the text needs on one line.
    double textWidthMm() const;

    QString text;
    QFont font;
    QColor color = Qt::black;
    QColor background = Qt::transparent;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;
    bool autoSize = false; // the label grows to the right with its text
};

class ReportShape final : public ReportItem
{
public:
    enum Kind
    {
        Rectangle,
        HorizontalLine,
        VerticalLine,
        Ellipse
    };
    std::unique_ptr<ReportItem> clone() const override { return std::make_unique<ReportShape>(*this); }
    void paint(QPainter &painter, const QRectF &rect) const override;

    Kind kind = Rectangle;
    QColor penColor = Qt::black;
    double penWidthMm = 0.26;
    Qt::PenStyle penStyle = Qt::SolidLine;
    QColor fill = Qt::transparent;
};

class ReportImage final : public ReportItem
{
public:
    std::unique_ptr<ReportItem> clone() const override { return std::make_unique<ReportImage>(*this); }
    void paint(QPainter &painter, const QRectF &rect) const override;

    QImage image;
    bool stretch = true; // false: drawn at its own size (96 dpi) from the top left, clipped
};

// Lines that a report text reads a page at a time instead of holding them all.
class ReportLineSource
{
public:
    virtual ~ReportLineSource() = default;
    virtual qsizetype lineCount() const = 0;
    // Calls f with the lines from to to - 1 in order, until f returns false.
    virtual void readLines(qsizetype from, qsizetype to,
                           const std::function<bool(const QString &)> &f) const = 0;
};

// Lines of text that may stretch over as many pages as they need.
class ReportText final : public ReportItem
{
public:
    std::unique_ptr<ReportItem> clone() const override { return std::make_unique<ReportText>(*this); }
    void paint(QPainter &painter, const QRectF &rect) const override;
    // The text's lines broken to the item's width, each as it is drawn.
    QStringList wrappedLines() const;
    // One line broken to the item's width.
    QStringList wrapLine(const QString &line) const;
    double lineHeightMm() const;

    QStringList lines;
    // Instead of lines: where they are read from, as the pages are laid out and drawn. A piece
    // of the text on a page draws sourceCount of its broken lines, from the line sourceFrom on,
    // less the first sourceSkip broken lines of that line.
    std::shared_ptr<const ReportLineSource> source;
    qsizetype sourceFrom = 0;
    qsizetype sourceSkip = 0;
    qsizetype sourceCount = 0;
    QFont font;
    QColor color = Qt::black;
    QColor background = Qt::transparent;
    bool stretch = false; // grow downwards and over pages with the text
};

class ReportBand
{
public:
    explicit ReportBand(QString name, double heightMm) : name(std::move(name)), heightMm(heightMm) {}

    template <typename T> T *add(const QRectF &geometryMm)
    {
        auto item = std::make_unique<T>();
        item->geometry = geometryMm;
        T *raw = item.get();
        items.push_back(std::move(item));
        return raw;
    }

    QString name;
    double heightMm;
    std::vector<std::unique_ptr<ReportItem>> items;
    // Runs just before the band is laid out; set printBand false to leave it out.
    std::function<void(ReportBand &band, bool &printBand)> beforePrint;
};

class Report
{
public:
    Report();
    virtual ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    ReportBand *addBand(const QString &name, double heightMm);

    // Runs the bands' events and lays out the pages; may be run again.
    void prepare();
    bool isPrepared() const { return m_prepared; }
    int pageCount() const { return int(m_pages.size()); }
    QSizeF pageSizeMm() const;
    QSize pagePixelSize(double scale) const;
    // The page (from 1) drawn on white at the given scale of 96 dpi.
    QImage pageImage(int pageNo, double scale = 1.0) const;
    void paintPage(QPainter &painter, int pageNo) const; // in 96-dpi pixels
    // The paper's name ("A4", "Letter", ... "Custom"), with " Landscape" when turned.
    QString paperSizeName() const;
    // Prints the pages chosen on the printer.
    void print(QPrinter &printer) const;

    QString title;
    QPageSize::PageSizeId paper = QPageSize::A4;
    QSizeF customSizeMm; // for QPageSize::Custom
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{10, 10, 10, 10};
    bool printIfEmpty = true;

private:
    struct Placed
    {
        std::unique_ptr<ReportItem> item;
        QRectF rectMm; // on the page
    };
    using Page = std::vector<Placed>;

    void layOutBand(const ReportBand &band);
    // Spreads a text read from its source over as many pages as it needs; the rectangle of its
    // last piece.
    QRectF layOutSourceText(const ReportText &text, double bandTop, size_t startPage, size_t &page);
    Page &currentPage();
    void newPage();

    std::vector<std::unique_ptr<ReportBand>> m_bands;
    std::vector<Page> m_pages;
    double m_cursorMm = 0;
    bool m_prepared = false;
};

} // namespace plat
