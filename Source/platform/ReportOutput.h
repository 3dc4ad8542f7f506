#pragma once

class QWidget;

namespace plat {
class Report;

// Shows the prepared report in a print preview (through the presenter, so tests answer it).
void previewReport(const Report &report, QWidget *parent = nullptr);
// Asks for the printer (through the presenter) and prints; false when the user cancelled.
bool printReport(const Report &report);
} // namespace plat
