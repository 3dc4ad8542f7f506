#include "MediaFormKit.h"

#include <QPainter>

namespace mediaform {

QFont FormFont(const QString &family, int points, bool bold)
{
    QFont font(family);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

plat::ReportBand *SetUpFormReport(plat::Report &report, const QString &title)
{
    report.title = title;
    report.paper = QPageSize::A4;
    report.orientation = QPageLayout::Portrait;
    report.marginsMm = QMarginsF(10, 10, 10, 10);
    report.printIfEmpty = true;
    return report.addBand(QStringLiteral("qrbMain"), 284.4);
}

plat::ReportLabel *AddLabel(plat::ReportBand *band, double left, double top, double width, double height,
                            const QString &text)
{
    auto *label = band->add<plat::ReportLabel>(QRectF(left, top, width, height));
    label->text = text;
    label->font = FormFont(QStringLiteral("標楷體"), 10);
    label->alignment = Qt::AlignLeft | Qt::AlignTop;
    label->wordWrap = true;
    return label;
}

plat::ReportShape *AddShape(plat::ReportBand *band, plat::ReportShape::Kind kind, double left, double top,
                            double width, double height, double penMm)
{
    auto *shape = band->add<plat::ReportShape>(QRectF(left, top, width, height));
    shape->kind = kind;
    shape->penWidthMm = penMm;
    return shape;
}

plat::ReportShape *AddHLine(plat::ReportBand *band, double left, double top, double length, double penMm)
{
    return AddShape(band, plat::ReportShape::HorizontalLine, left, top, length, penMm, penMm);
}

plat::ReportShape *AddVLine(plat::ReportBand *band, double left, double top, double length, double penMm)
{
    return AddShape(band, plat::ReportShape::VerticalLine, left, top, penMm, length, penMm);
}

QImage MediaStampImage()
{
    QImage image(182, 184, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor grey(160, 160, 160);
    painter.setPen(QPen(grey, 6));
    painter.drawEllipse(QRectF(6, 7, 170, 170));
    painter.setPen(QPen(grey, 2));
    painter.drawEllipse(QRectF(18, 19, 146, 146));
    QFont font(QStringLiteral("標楷體"));
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(grey);
    painter.drawText(QRectF(0, 0, 182, 184), Qt::AlignCenter, QStringLiteral("媒體列印"));
    return image;
}

plat::ReportImage *AddStamp(plat::ReportBand *band, double left, double top)
{
    auto *stamp = band->add<plat::ReportImage>(QRectF(left, top, 49.5, 49.2));
    stamp->image = MediaStampImage();
    stamp->stretch = false;
    return stamp;
}

} // namespace mediaform
