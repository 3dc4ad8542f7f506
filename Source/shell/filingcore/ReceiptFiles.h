#pragma once

#include <QString>
#include <QStringList>

// The receipt files of the filings: the folder, name and line the upload road writes, and how
// the receipt menu lists and reads them.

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

// The folder of the receipt files of the media type, with a final "/":
// <upload root>Report/<TaxYear>/<M>01/.
QString ReceiptFolder(const QString &MediaType);
// The receipt file's name for a business and the business name the service returned: the
// name made safe for the file system (no "/", "\", ".", control characters; bounded length).
QString ReceiptFileName(const QString &BAN, const QString &Corporation);
// A text as one part of a receipt file's name: the separators, "." and the characters Windows
// does not allow become "_", blanks around it go, and it is cut to at most 200 bytes of UTF-8.
QString SafeNamePart(const QString &text);
// A reply value fit for a field of the receipt line ("|", CR and LF become blanks).
QString ReceiptField(const QString &Value);
// The receipt line of a business from the last piece's reply: ten "|"-separated fields.
QString ReceiptLine(const QString &BAN, const QString &Reply, const QString &RecordCount);
