// The comma-separated readers: the quoting reader from text and from a file in each
// encoding, and the separator reader with a comma and with "|".
#include "FuzzSupport.h"

#include "CSVNewParser.h"
#include "CSVParser.h"
#include "Exceptions.h"

#include <QFile>

namespace {
// A refused file ends this reading only; the caller goes on with the next reader and encoding.
void readQuoted(const QString &path, TTextEncoding encoding)
{
    TCSVParser parser;
    try {
        parser.LoadFromFile(path, encoding);
    } catch (const Exception &) {
        return;
    }
    for (int i = 0; i < parser.Count(); ++i) {
        const TCSVParserColumns &line = parser.GetLine(i);
        // Both ends go one past the valid columns: a line of three is asked for -1, 0, 1, 2 and 3.
        for (int c = -1; c <= line.Count(); ++c)
            (void)line.GetColumn(c);
    }
}

void readSeparated(const QString &path, TTextEncoding encoding, const QString &separator)
{
    TCSVNewParser parser;
    try {
        parser.loadFromFile(path, encoding, separator);
    } catch (const Exception &) {
        return;
    }
    // Quotes are removed first, so the check below sees the rows after that change.
    parser.removeAllDoubleQuote();
    // The index runs one past the end. With two rows, 0 and 1 must give a row of getColCount cells
    // and 2 must give null.
    for (int i = 0; i <= parser.RowCount(); ++i) {
        const QStringList *row = parser.getRow(i);
        if ((row == nullptr) != (i == parser.RowCount()) || (row && row->size() != parser.getColCount(i)))
            __builtin_trap(); // rows and their counts agree
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("table.csv"), data, size);
    for (TTextEncoding encoding : {TTextEncoding::None, TTextEncoding::UTF8, TTextEncoding::ANSI}) {
        readQuoted(path, encoding);
        readSeparated(path, encoding, QStringLiteral(","));
    }
    readSeparated(path, TTextEncoding::None, QStringLiteral("|"));
    {
        // Parse has no catch around it, unlike the file loads: an exception from text in memory
        // ends the run.
        TCSVParser parser;
        parser.Parse(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    }
    QFile::remove(path);
    return 0;
}
