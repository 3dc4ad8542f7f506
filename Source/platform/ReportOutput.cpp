/*
 * Takes a report that has already been prepared to the preview or to a printer. printReport gets a
 * PrinterChoice from the presenter and hands it to printReportOn; the preview instead has the
 * dialog call Report::print whenever it needs the pages. Two function-local statics hold the
 * replacements set by the setters and are looked at on each call.
 */
#include "ReportOutput.h"

#include "Presenter.h"
#include "ReportPages.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace plat {
namespace {
ReportPrinter &reportPrinter()
{
    static ReportPrinter printer;
    return printer;
}

std::optional<QStringList> &printerList()
{
    static std::optional<QStringList> names;
    return names;
}
} // namespace

void previewReport(const Report &report, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("ReportPreview"));
    dialog.setWindowTitle(report.title);
    // The lambda keeps only a reference to the report; the connection ends with the local dialog,
    // before this function returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter *target) { report.print(*target); });
    presenter().execDialog(&dialog);
}

bool printReport(const Report &report)
{
    PrinterChoice choice;
    if (!presenter().printDialog(choice))
        return false;
    printReportOn(report, choice);
    return true;
}

void printReportOn(const Report &report, const PrinterChoice &choice)
{
    if (const ReportPrinter &fake = reportPrinter()) {
        fake(report, choice);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!choice.printerName.isEmpty())
        printer.setPrinterName(choice.printerName);
    printer.setCopyCount(choice.copies);
    // With fromPage 0 the printer keeps no range, which Report::print takes as all pages.
    if (choice.fromPage > 0)
        printer.setFromTo(choice.fromPage, choice.toPage);
    report.print(printer);
}

QStringList printerNames()
{
    if (const std::optional<QStringList> &names = printerList())
        return *names;
    return QPrinterInfo::availablePrinterNames();
}

void setReportPrinter(ReportPrinter printer)
{
    reportPrinter() = std::move(printer);
}

void setPrinterNames(std::optional<QStringList> names)
{
    printerList() = std::move(names);
}

} // namespace plat
