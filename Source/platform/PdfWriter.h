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
// user password; empty opens without one) and granting printing only. fileName is replaced
// only when the whole document was written; raises Exception with the cause otherwise.
void writeImagePdf(const std::vector<PdfPageImage> &pages, const QString &fileName, const QString &password);

} // namespace plat
