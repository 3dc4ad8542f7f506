#pragma once

#include <QSizeF>
#include <QString>

#include <vector>

namespace plat {

struct PdfPageImage
{
    QString imagePath; // a PNG file, drawn over the whole page
    QSizeF pageSizeMm;
};

// Writes a PDF of one image per page, encrypted with AES-256 under password (as owner and
// user password; empty opens without one) and granting printing only. The document is made in
// memory and written through writeFileSafely: fileName is replaced only when the whole document
// is on disk. Raises Exception with the cause otherwise (a warning of the PDF library included).
void writeImagePdf(const std::vector<PdfPageImage> &pages, const QString &fileName, const QString &password);

} // namespace plat
