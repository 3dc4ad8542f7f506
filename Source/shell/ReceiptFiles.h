#pragma once

#include <QString>
#include <QStringList>

// The receipt files of the filings, as the receipt menu lists and reads them.

// The largest receipt file read; the ten fields of a receipt.
constexpr qint64 MaxReceiptFileSize = 64 * 1024;
constexpr int ReceiptFieldCount = 10;

// Reads a receipt file: Base64 (line breaks ignored) of one UTF-8 line of ten "|"-separated
// fields. False, with the reason in Error, for a file that is missing, too large, not strict
// Base64 or UTF-8, or whose first line does not hold exactly ten fields.
bool ReadReceiptFile(const QString &FileName, QStringList &Fields, QString &Error);

// The receipt files of a folder in name order. A file's list item is its name up to the first
// ".", which must begin with a valid business number; only names ending in ".rpt" count, and
// of names giving one item only the first.
QStringList ListReceiptFiles(const QString &Folder);
QString ReceiptListItem(const QString &FileName);
