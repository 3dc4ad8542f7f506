#pragma once

#include "CSVParser.h"

#include <QString>
#include <QStringList>

#include <vector>

// Lines split at a separator text, without quoting: every cell trimmed, blank lines skipped,
// empty cells between separators kept, trailing empty cells dropped.
class TCSVNewParser
{
public:
    TCSVNewParser() = default;
    virtual ~TCSVNewParser() = default;
    TCSVNewParser(const TCSVNewParser &) = delete;
    TCSVNewParser &operator=(const TCSVNewParser &) = delete;

    // A missing file is ignored. UTF-8 when no encoding is given (strict); the encoding's
    // byte-order mark is skipped; lines end at CR LF, CR or LF.
    void loadFromFile(const QString &Filename, TTextEncoding Encoding, const QString &aSepChar);
    // Splits the lines of a text as loadFromFile does.
    void loadFromText(const QString &Text, const QString &aSepChar);
    // A cell holding exactly two double quotes becomes the text between them.
    void removeAllDoubleQuote();

    // -1 at or beyond RowCount; a negative index raises Exception.
    int getColCount(int RowIndex) const;
    // nullptr at or beyond RowCount; a negative index raises Exception.
    const QStringList *getRow(int RowIndex) const;
    int RowCount() const { return int(FRows.size()); }

private:
    std::vector<QStringList> FRows;
};
