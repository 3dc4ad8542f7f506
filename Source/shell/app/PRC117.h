#pragma once

#include <QString>
#include <QStringList>

class TStructRecord;

// The verification status notice of a K01 file that passed verification: the lines of the
// line-printer report and their printing.

// The lines of the notice from the loaded cards 01, 02 and 03 and today's ROC date. Moves the
// cursors of card 01 (to its first record) and card 03 (through all records).
QStringList BuildPRC117Lines(TStructRecord &card1, TStructRecord &card2, TStructRecord &card3,
                             const QString &rocToday);

// An amount as "#,###,###,###,##0": thousands separators, no decimals, "-" before a negative.
QString FormatPRC117Amount(qint64 value);

// Asks for the printer and prints the notice in landscape; the boxes of the notice tell how
// it went. False when nothing was printed.
bool PrintPRC117Notice(TStructRecord &card1, TStructRecord &card2, TStructRecord &card3);

// Whether the system has a printer; the notice warns first when it has none.
void SetPrinterAvailableProbe(bool (*probe)()); // nullptr: ask the print system
