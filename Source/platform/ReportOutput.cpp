/*
 * Sends a report to a preview window or a printer, asking the user through the installed
 * presenter. Both paths end in Report::print, which needs a report already laid out by prepare.
 */
#include "ReportOutput.h"

#include "Presenter.h"
#include "ReportPages.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

namespace plat {

void previewReport(const Report &report, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("ReportPreview"));
    dialog.setWindowTitle(report.title);
    // Runs whenever the preview needs its pages. Capturing report by reference holds because the
    // dialog is local and gone before this function returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter *target) { report.print(*target); });
    presenter().execDialog(&dialog);
}

bool printReport(const Report &report)
{
    PrinterChoice choice;
    if (!presenter().printDialog(choice))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    if (!choice.printerName.isEmpty())
        printer.setPrinterName(choice.printerName);
    printer.setCopyCount(choice.copies);
    // 0 means all pages; leaving the range unset makes Report::print start at page 1.
    if (choice.fromPage > 0)
        printer.setFromTo(choice.fromPage, choice.toPage);
    report.print(printer);
    return true;
}

} // namespace plat
