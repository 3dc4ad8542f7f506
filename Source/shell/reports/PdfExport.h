#pragma once

#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace plat {
class Report;
}

// The PDF export of the program's reports. Every page of the prepared reports is drawn at three
// times the screen resolution into a PNG file of the work folder, and the PDF holds one such
// image over each page. The PDF is always encrypted (AES-256) with the password as owner and
// user password, printing being the only permission; an empty password opens without one.
// The target is replaced only when the new file is complete.

using TReportList = std::vector<const plat::Report *>;

// One prepared report into FileName; see RenderReportsToPdf.
bool ReportToPdf(const plat::Report &Printer, const QString &FileName, const QString &Password,
                 int OpenAfter);
// The prepared reports, in list order, into one PDF, opened afterwards when OpenAfter is 1.
// A target that cannot be deleted is asked about until it can or the user cancels (False, no
// PDF). Raises "產製PDF失敗:" + the cause on any other failure. The work folder is removed in
// every case.
bool RenderReportsToPdf(const TReportList &Reports, const QString &FileName, const QString &Password,
                        int OpenAfter);
// The PDF from the page images (PNG files in page order, all reports' pages one after the other).
bool ExportPagesToPdf(const TReportList &Reports, const QStringList &PageImages, const QString &FileName,
                      const QString &Password, int OpenAfter);

// The name of a paper size ("A4", "Letter", ..., "Custom" for a size without a name).
QString PaperSizeName(QPageSize::PageSizeId PaperSize);
// The paper size text of a report's pages: its paper's name, with " Landscape" when turned.
QString ReportPaperText(const plat::Report &report);
// The page size in millimetres that a paper size text stands for; "Custom" takes customMm.
QSizeF PaperTextSizeMm(const QString &paperText, const QSizeF &customMm);

// TempDir + SystemID + "PDF/": holds the page images while a PDF is built.
QString PdfWorkFolder();
// The page image's name without extension: "testPDF_000" + report index (from 0) + page
// number (from 1).
QString PageImageBaseName(int reportIndex, int pageNo);

// Shows the password dialog; the confirmed password, or empty when it was cancelled.
QString AskPdfPassword(const QString &DefaultPassword);

// Deletes the target PDF before an export; true when it is gone. Tests replace it to stand for
// a file that another program holds open.
using TPdfTargetRemover = std::function<bool(const QString &fileName)>;
void SetPdfTargetRemover(TPdfTargetRemover remover); // empty: the file system's
