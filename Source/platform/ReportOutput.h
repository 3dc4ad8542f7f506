#pragma once

#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace plat {
class Report;
struct PrinterChoice;

// Shows the prepared report in a print preview (through the presenter, so tests answer it).
void previewReport(const Report &report, QWidget *parent = nullptr);
// Asks for the printer (through the presenter) and prints; false when the user cancelled.
bool printReport(const Report &report);
// Prints the prepared report on the chosen printer with the chosen number of copies.
void printReportOn(const Report &report, const PrinterChoice &choice);

// The printers the print system knows (PDF printers included).
QStringList printerNames();

// Test seams. A report printer stands for the printer in printReportOn; a printer list for
// the print system's list. Empty or nothing: the real ones.
using ReportPrinter = std::function<void(const Report &report, const PrinterChoice &choice)>;
void setReportPrinter(ReportPrinter printer);
void setPrinterNames(std::optional<QStringList> names);
} // namespace plat
