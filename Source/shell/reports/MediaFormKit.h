#pragma once

#include "ReportPages.h"

#include <QImage>
#include <QString>

// Pieces shared by the media outer label and the media file delivery slip.
namespace mediaform {

constexpr double kOnePixelPenMm = 25.4 / 96.0; // a 1-pixel pen
constexpr double kThreePixelPenMm = 3 * 25.4 / 96.0;

// A one-page A4 portrait form: margins 10 mm, one title band "qrbMain" of 190.0 x 284.4 mm.
plat::ReportBand *SetUpFormReport(plat::Report &report, const QString &title);

// A wrapping label in 標楷體 10 pt, left-justified, unless the caller changes it.
plat::ReportLabel *AddLabel(plat::ReportBand *band, double left, double top, double width, double height,
                            const QString &text);
plat::ReportShape *AddShape(plat::ReportBand *band, plat::ReportShape::Kind kind, double left, double top,
                            double width, double height, double penMm = kOnePixelPenMm);
// A horizontal or vertical line of the given length.
plat::ReportShape *AddHLine(plat::ReportBand *band, double left, double top, double length,
                            double penMm = kOnePixelPenMm);
plat::ReportShape *AddVLine(plat::ReportBand *band, double left, double top, double length,
                            double penMm = kOnePixelPenMm);

// The grey stamp reading 媒體列印, 182 x 184 pixels.
QImage MediaStampImage();
// The stamp placed at its natural size.
plat::ReportImage *AddStamp(plat::ReportBand *band, double left, double top);

QFont FormFont(const QString &family, int points, bool bold = false);

} // namespace mediaform
