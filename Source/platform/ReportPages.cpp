/*
 * Turns a report's bands into pages and draws those pages. prepare rebuilds m_pages from m_bands:
 * layOutBand places copies of the items, splits stretching texts over pages and leaves texts with
 * a source to layOutSourceText, while m_cursorMm carries the height reached from one band to the
 * next. Drawing only reads m_pages, so prepare has to come first; print draws through pageImage,
 * and pageImage through paintPage. Text is measured on one shared device so that layout and
 * drawing break lines alike.
 */
#include "ReportPages.h"

#include "Exceptions.h"
#include "Progress.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace plat {
namespace {

// A paint device of 96 dpi for measuring text as it will be drawn.
const QPaintDevice &measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 96 / 0.0254 is 3779.5 dots per metre, stored as 3780.
        image.setDotsPerMeterX(int(std::lround(kReportDpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(kReportDpi / 0.0254)));
        return image;
    }();
    return device;
}

QRectF toPx(const QRectF &mm)
{
    return QRectF(mm.x() * kPxPerMm, mm.y() * kPxPerMm, mm.width() * kPxPerMm, mm.height() * kPxPerMm);
}

void fillBackground(QPainter &painter, const QRectF &rect, const QColor &color)
{
    if (color.alpha() > 0)
        painter.fillRect(rect, color);
}

} // namespace

void ReportLabel::paint(QPainter &painter, const QRectF &rect) const
{
    fillBackground(painter, rect, background);
    painter.setFont(font);
    painter.setPen(color);
    int flags = int(alignment);
    if (wordWrap)
        flags |= Qt::TextWrapAnywhere;
    painter.drawText(rect, flags, text);
}

double ReportLabel::textWidthMm() const
{
    const QFontMetricsF metrics(font, const_cast<QPaintDevice *>(&measureDevice()));
    return metrics.horizontalAdvance(text) / kPxPerMm;
}

void ReportShape::paint(QPainter &painter, const QRectF &rect) const
{
    QPen pen(penColor);
    pen.setWidthF(std::max(0.0, penWidthMm * kPxPerMm));
    pen.setStyle(penStyle);
    // A Qt pen of width 0 still draws a one-pixel line, so a missing width has to become NoPen.
    // The default 0.26 mm comes to 0.26 * 96 / 25.4 = 0.98 pixels.
    painter.setPen(penWidthMm > 0 ? pen : QPen(Qt::NoPen));
    painter.setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    switch (kind) {
    case Rectangle:
        painter.drawRect(rect);
        break;
    case Ellipse:
        painter.drawEllipse(rect);
        break;
    case HorizontalLine: {
        const double y = rect.center().y();
        painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        break;
    }
    case VerticalLine: {
        const double x = rect.center().x();
        painter.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
        break;
    }
    }
}

void ReportImage::paint(QPainter &painter, const QRectF &rect) const
{
    if (image.isNull())
        return;
    if (stretch) {
        painter.drawImage(rect, image);
        return;
    }
    painter.save();
    painter.setClipRect(rect);
    painter.drawImage(rect.topLeft(), image);
    painter.restore();
}

// An empty line gives one empty string, not an empty list, so a blank line keeps its height on the
// page. For a text with a source, layout and paint both break lines here with the same font and
// width; if they differed, sourceSkip and sourceCount would pick other broken lines than the ones
// counted.
QStringList ReportText::wrapLine(const QString &line) const
{
    if (line.isEmpty())
        return {QString()};
    QStringList out;
    const double widthPx = geometry.width() * kPxPerMm;
    QTextLayout layout(line, font, const_cast<QPaintDevice *>(&measureDevice()));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine tl = layout.createLine(); tl.isValid(); tl = layout.createLine()) {
        tl.setLineWidth(widthPx);
        out.append(line.mid(tl.textStart(), tl.textLength()));
    }
    layout.endLayout();
    return out;
}

QStringList ReportText::wrappedLines() const
{
    QStringList out;
    for (const QString &line : lines)
        out += wrapLine(line);
    return out;
}

double ReportText::lineHeightMm() const
{
    const QFontMetricsF metrics(font, const_cast<QPaintDevice *>(&measureDevice()));
    return metrics.lineSpacing() / kPxPerMm;
}

void ReportText::paint(QPainter &painter, const QRectF &rect) const
{
    fillBackground(painter, rect, background);
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font, const_cast<QPaintDevice *>(&measureDevice()));
    // drawText at a point takes the baseline, so y starts one ascent below the top. A line is
    // drawn only if its whole height fits, with half a pixel allowed for rounding.
    double y = rect.top() + metrics.ascent();
    const auto draw = [&](const QString &line) {
        if (y - metrics.ascent() + metrics.height() > rect.bottom() + 0.5)
            return false;
        painter.drawText(QPointF(rect.left(), y), line);
        y += metrics.lineSpacing();
        return true;
    };
    if (!source) {
        // The lines are already broken to the width when the report laid them out.
        for (const QString &line : lines) {
            if (!draw(line))
                break;
        }
        return;
    }
    // The skip applies to the first line read only. With sourceSkip 3 and sourceCount 4, a first
    // line of 5 broken lines gives its last 2 and the lines after it give the other 2. Returning
    // false then stops the source, so the rest of a long text is not read.
    qsizetype skip = sourceSkip;
    qsizetype left = sourceCount;
    source->readLines(sourceFrom, source->lineCount(), [&](const QString &line) {
        const QStringList broken = wrapLine(line);
        for (qsizetype k = skip; k < broken.size() && left > 0; ++k, --left) {
            if (!draw(broken.at(k)))
                return false;
        }
        skip = 0;
        return left > 0;
    });
}

Report::Report() = default;
Report::~Report() = default;

// The report owns the band, and the pointer stays good when more bands are added, since the vector
// holds pointers. Bands are laid out in the order they were added.
ReportBand *Report::addBand(const QString &name, double heightMm)
{
    m_bands.push_back(std::make_unique<ReportBand>(name, heightMm));
    return m_bands.back().get();
}

// The paper is described upright and turned here, a custom size too: A4 of 210 by 297 mm becomes
// 297 by 210 in landscape.
QSizeF Report::pageSizeMm() const
{
    QSizeF size = paper == QPageSize::Custom ? customSizeMm : QPageSize(paper).size(QPageSize::Millimeter);
    if (orientation == QPageLayout::Landscape)
        size.transpose();
    return size;
}

QSize Report::pagePixelSize(double scale) const
{
    // The page in screen pixels first, then enlarged, as a screen page picture would be.
    const QSizeF mm = pageSizeMm();
    // A4 is 793.7 by 1122.5 pixels, rounded to 794 by 1123, so scale 3 gives 2382 by 3369.
    // Rounding only after scaling would give 2381 by 3368.
    const double w = double(std::lround(mm.width() * kPxPerMm));
    const double h = double(std::lround(mm.height() * kPxPerMm));
    return QSize(int(std::lround(w * scale)), int(std::lround(h * scale)));
}

QString Report::paperSizeName() const
{
    QString name;
    switch (paper) {
    case QPageSize::A3:
        name = QStringLiteral("A3");
        break;
    case QPageSize::A4:
        name = QStringLiteral("A4");
        break;
    case QPageSize::A5:
        name = QStringLiteral("A5");
        break;
    case QPageSize::B4:
        name = QStringLiteral("B4");
        break;
    case QPageSize::B5:
        name = QStringLiteral("B5");
        break;
    case QPageSize::Letter:
        name = QStringLiteral("Letter");
        break;
    case QPageSize::Legal:
        name = QStringLiteral("Legal");
        break;
    case QPageSize::Executive:
        name = QStringLiteral("Executive");
        break;
    case QPageSize::Tabloid:
        name = QStringLiteral("Tabloid");
        break;
    default:
        name = QStringLiteral("Custom");
        break;
    }
    if (orientation == QPageLayout::Landscape)
        name += QStringLiteral(" Landscape");
    return name;
}

// The reference holds only until the next newPage, which may move the pages in memory; layOutBand
// therefore keeps page numbers.
Report::Page &Report::currentPage()
{
    if (m_pages.empty())
        newPage();
    return m_pages.back();
}

void Report::newPage()
{
    m_pages.emplace_back();
    m_cursorMm = marginsMm.top();
}

// Starts from nothing each time, so a second run replaces the pages. beforePrint gets the band
// itself and may change its items, which works because it runs before that band is laid out.
// m_prepared stays false if a handler or the layout throws.
void Report::prepare()
{
    m_pages.clear();
    m_prepared = false;
    newPage();
    for (const auto &band : m_bands) {
        bool printBand = true;
        if (band->beforePrint)
            band->beforePrint(*band, printBand);
        if (printBand)
            layOutBand(*band);
    }
    // Without printIfEmpty, a report that placed nothing ends with no pages at all, and pageCount
    // is 0.
    if (m_pages.size() == 1 && m_pages.front().empty() && !printIfEmpty)
        m_pages.clear();
    m_prepared = true;
}

void Report::layOutBand(const ReportBand &band)
{
    // Heights count from the top of the paper, not from the margin: upright A4 with 10 mm margins
    // is filled from 10 to 297 - 10 = 287.
    const double pageBottom = pageSizeMm().height() - marginsMm.bottom();
    const double contentHeight = pageBottom - marginsMm.top();
    if (contentHeight <= 0)
        throw Exception(QStringLiteral("報表的版面邊界大於紙張"));
    // A band that does not fit under what is on the page starts a new page.
    const bool hasStretch = std::any_of(band.items.begin(), band.items.end(), [](const auto &item) {
        const auto *text = dynamic_cast<const ReportText *>(item.get());
        return text && text->stretch;
    });
    // A band with a stretching text may start anywhere, as the text can go on overleaf; another
    // must fit whole, so with the bottom at 287, 10 mm at 280 moves to a new page. An empty page
    // takes a band of any height, or a too tall one would leave a blank page before it.
    if (!currentPage().empty() && m_cursorMm + (hasStretch ? 0 : band.heightMm) > pageBottom + 1e-6)
        newPage();

    const double bandTop = m_cursorMm;
    const double left = marginsMm.left();
    const size_t startPage = m_pages.size() - 1;
    size_t endPage = startPage;
    double endY = bandTop + band.heightMm;

    for (const auto &item : band.items) {
        if (!item->visible)
            continue;
        const auto *text = dynamic_cast<const ReportText *>(item.get());
        if (!text || !text->stretch) {
            QRectF rect = item->geometry.translated(left, bandTop);
            if (const auto *label = dynamic_cast<const ReportLabel *>(item.get()); label && label->autoSize)
                rect.setWidth(std::max(rect.width(), label->textWidthMm()));
            // The page gets its own copy, so changing the band's items later does not alter pages
            // already laid out.
            m_pages[startPage].push_back({item->clone(), rect});
            continue;
        }
        if (text->source) {
            size_t page = startPage;
            const QRectF last = layOutSourceText(*text, bandTop, startPage, page);
            // A height on a later page replaces endY, because heights on different pages cannot be
            // compared; on the same page the lowest bottom counts.
            if (page > endPage) {
                endPage = page;
                endY = last.bottom();
            } else if (page == endPage) {
                endY = std::max(endY, last.bottom());
            }
            continue;
        }
        // Spread the text's lines over as many pages as they need.
        const QStringList all = text->wrappedLines();
        const double lineHeight = std::max(0.1, text->lineHeightMm());
        qsizetype next = 0;
        size_t page = startPage;
        double top = bandTop + text->geometry.top();
        QRectF last;
        do {
            // With the bottom at 287, a top of 270 and lines of 5 mm, 17 / 5 gives 3 lines here,
            // and the next page from 10 takes up to 55. The small addend keeps a line that fits
            // exactly from being lost to rounding.
            qsizetype fit = qsizetype(std::floor((pageBottom - top + 1e-6) / lineHeight));
            if (fit < 1 && top <= marginsMm.top() + 1e-6)
                fit = 1; // a line taller than the page still goes somewhere
            // Close to the bottom fit can be 0 or less; take is then 0, this page gets an empty
            // piece and the text begins on the next page.
            const qsizetype take = std::clamp<qsizetype>(fit, 0, all.size() - next);
            auto piece = std::make_unique<ReportText>(*text);
            piece->lines = all.mid(next, take);
            double height = double(take) * lineHeight;
            // The designed height is a minimum only for a text that ends on its first page; a
            // continued piece is as high as its lines.
            if (page == startPage && next + take >= all.size())
                height = std::max(height, text->geometry.height());
            last = QRectF(left + text->geometry.left(), top, text->geometry.width(), height);
            m_pages[page].push_back({std::move(piece), last});
            next += take;
            if (next < all.size()) {
                ++page;
                top = marginsMm.top();
                // Another text of this band may already have opened the next page, and then both
                // share it.
                if (page >= m_pages.size())
                    newPage();
            }
        } while (next < all.size());
        if (page > endPage) {
            endPage = page;
            endY = last.bottom();
        } else if (page == endPage) {
            endY = std::max(endY, last.bottom());
        }
    }
    // Held at the page bottom, so that the next band starts its height check from a place on the
    // page.
    m_cursorMm = std::min(endY, pageBottom);
}

// Does for a source what the line-splitting loop in layOutBand does for held lines, but in one
// reading pass that stores only where each piece starts and how many broken lines it has. Pieces
// share the source and read it again when painted, so it must still give the same lines then. On
// return, page is the page of the last piece.
QRectF Report::layOutSourceText(const ReportText &text, double bandTop, size_t startPage, size_t &page)
{
    const double pageBottom = pageSizeMm().height() - marginsMm.bottom();
    const double left = marginsMm.left();
    const double lineHeight = std::max(0.1, text.lineHeightMm());
    const qsizetype total = text.source->lineCount();
    double top = bandTop + text.geometry.top();
    const auto fitFrom = [&](double from) {
        qsizetype fit = qsizetype(std::floor((pageBottom - from + 1e-6) / lineHeight));
        if (fit < 1 && from <= marginsMm.top() + 1e-6)
            fit = 1; // a line taller than the page still goes somewhere
        return std::max<qsizetype>(fit, 0);
    };
    qsizetype fit = fitFrom(top);
    auto piece = std::make_unique<ReportText>(text);
    piece->sourceFrom = 0;
    piece->sourceSkip = 0;
    piece->sourceCount = 0;
    QRectF last;
    // The piece filled so far goes on its page; the next one starts at line from, less skip.
    const auto place = [&](bool lastPiece, qsizetype from, qsizetype skip) {
        double height = double(piece->sourceCount) * lineHeight;
        if (page == startPage && lastPiece)
            height = std::max(height, text.geometry.height());
        last = QRectF(left + text.geometry.left(), top, text.geometry.width(), height);
        // The piece is moved away here, so a new one has to be made below before counting goes on.
        m_pages[page].push_back({std::move(piece), last});
        if (lastPiece)
            return;
        ++page;
        top = marginsMm.top();
        if (page >= m_pages.size())
            newPage();
        fit = fitFrom(top);
        piece = std::make_unique<ReportText>(text);
        piece->sourceFrom = from;
        piece->sourceSkip = skip;
        piece->sourceCount = 0;
    };
    qsizetype lineNo = 0;
    text.source->readLines(0, total, [&](const QString &line) {
        const qsizetype broken = text.wrapLine(line).size();
        for (qsizetype done = 0; done < broken;) {
            // A full piece is placed only when another line needs room, so a text that just fills
            // its page opens no empty one. If a line breaks into 5 and 3 still fit, 3 are counted
            // here and the next piece starts at the same line with skip 3. The loop always
            // advances, as a fresh page takes at least one line.
            if (piece->sourceCount == fit)
                place(false, lineNo, done);
            const qsizetype take = std::min(broken - done, fit - piece->sourceCount);
            piece->sourceCount += take;
            done += take;
        }
        ++lineNo;
        pumpEvents();
        return true;
    });
    // Places the piece still being filled; for a source without lines this is the only piece, with
    // the text's designed height.
    place(true, 0, 0);
    return last;
}

void Report::paintPage(QPainter &painter, int pageNo) const
{
    if (pageNo < 1 || pageNo > pageCount())
        throw Exception(QStringLiteral("報表沒有第%1頁").arg(pageNo));
    for (const Placed &placed : m_pages[size_t(pageNo - 1)]) {
        // Each item sets its own pen, brush and font, and restoring keeps them from reaching the
        // next item.
        painter.save();
        placed.item->paint(painter, toPx(placed.rectMm));
        painter.restore();
    }
}

QImage Report::pageImage(int pageNo, double scale) const
{
    const QSize size = pagePixelSize(scale);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw Exception(QStringLiteral("記憶體不足，無法產生報表頁面"));
    // The resolution stays at 96 dpi whatever the scale, so fonts in points get their normal pixel
    // size and painter.scale alone enlarges them. Setting it to the output's dpi would enlarge
    // them twice.
    image.setDotsPerMeterX(int(std::lround(kReportDpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(kReportDpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    paintPage(painter, pageNo);
    painter.end();
    return image;
}

void Report::print(QPrinter &printer) const
{
    // The printer's margins are zero and the full page is used because the placed rectangles
    // already include marginsMm. The layout is set before painting begins, so that it holds from
    // the first page.
    QPageLayout layout(paper == QPageSize::Custom ? QPageSize(customSizeMm, QPageSize::Millimeter)
                                                  : QPageSize(paper),
                       orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setPageLayout(layout);
    printer.setFullPage(true);
    // A page number of 0 means no limit. The last page is held to pageCount, so a range of 2 to 9
    // in a report of 4 pages prints 2 to 4.
    const int first = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int last = printer.toPage() > 0 ? std::min(printer.toPage(), pageCount()) : pageCount();
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("無法開始列印"));
    const double scale = std::max(1.0, printer.resolution() / kReportDpi);
    for (int page = first; page <= last; ++page) {
        // painter.begin has already opened the first sheet, so a new one is needed only from the
        // second printed page on.
        if (page > first)
            printer.newPage();
        // At 600 dpi the scale would be 6.25; the limit of 3 keeps the page picture at 2382 by
        // 3369 pixels for A4, and drawImage stretches it over the whole sheet.
        const QImage image = pageImage(page, std::min(scale, 3.0));
        painter.drawImage(
            QRectF(QPointF(0, 0), printer.pageLayout().fullRectPixels(printer.resolution()).size()), image);
    }
    painter.end();
}

} // namespace plat
