/*
 * Splits text into lines and lines into trimmed cells, with no regard to quotes. loadFromFile
 * turns the file's bytes into text and passes it to loadFromText, which adds a row to FRows for
 * each line that is not blank. Rows pile up over several loads, and a row index need not match a
 * line number. removeAllDoubleQuote works on the rows already loaded, so it comes after the
 * loading.
 */
#include "CSVNewParser.h"

#include "Exceptions.h"
#include "TextCompat.h"

#include <QFile>
#include <QFileInfo>

namespace {
[[noreturn]] void raiseIndex(int index)
{
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

bool isBlankFrom(const QString &line, qsizetype from)
{
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line.at(i).unicode() > 32)
            return false;
    }
    return true;
}

QStringList splitCells(const QString &line, const QString &sep)
{
    QStringList cells;
    qsizetype pos = 0;
    // Stops once only blanks remain, so "a;;" with the separator ";" gives "a" and "": the empty
    // rest after the last separator makes no cell.
    while (!isBlankFrom(line, pos)) {
        // An empty separator would be found at pos itself and never move it on, so the whole line
        // becomes one cell instead.
        const qsizetype next = sep.isEmpty() ? -1 : line.indexOf(sep, pos);
        if (next < 0) {
            cells << plat::trim(line.mid(pos));
            break;
        }
        cells << plat::trim(line.mid(pos, next - pos));
        pos = next + sep.size();
    }
    return cells;
}
} // namespace

void TCSVNewParser::loadFromText(const QString &Text, const QString &aSepChar)
{
    const QChar CR = QLatin1Char('\r');
    const QChar LF = QLatin1Char('\n');
    qsizetype start = 0;
    const qsizetype n = Text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && Text.at(end) != CR && Text.at(end) != LF)
            ++end;
        const QString line = Text.mid(start, end - start);
        if (!isBlankFrom(line, 0))
            FRows.push_back(splitCells(line, aSepChar));
        if (end < n && Text.at(end) == CR && end + 1 < n && Text.at(end + 1) == LF)
            ++end;
        start = end + 1;
    }
}

void TCSVNewParser::loadFromFile(const QString &Filename, TTextEncoding Encoding, const QString &aSepChar)
{
    if (!QFileInfo(Filename).isFile())
        return;
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(Filename, file.errorString()));
    // TCSVParser reads None as ANSI; here it means UTF-8.
    const TTextEncoding encoding = Encoding == TTextEncoding::None ? TTextEncoding::UTF8 : Encoding;
    QByteArray bytes = ReadCsvBytes(file, Filename);
    const QByteArray preamble = EncodingPreamble(encoding);
    if (!preamble.isEmpty() && bytes.startsWith(preamble))
        bytes.remove(0, preamble.size());
    loadFromText(DecodeText(bytes, encoding), aSepChar);
}

void TCSVNewParser::removeAllDoubleQuote()
{
    const QChar quote = QLatin1Char('"');
    for (QStringList &row : FRows) {
        for (QString &cell : row) {
            // In x"ab"y the text outside the quotes goes too and ab is left. A separator between
            // quotes has already split the cell, so its halves hold one quote each and stay as
            // they are.
            if (cell.count(quote) != 2)
                continue;
            const qsizetype first = cell.indexOf(quote);
            const qsizetype second = cell.indexOf(quote, first + 1);
            cell = cell.mid(first + 1, second - first - 1);
        }
    }
}

int TCSVNewParser::getColCount(int RowIndex) const
{
    if (RowIndex < 0)
        raiseIndex(RowIndex);
    if (RowIndex >= RowCount())
        return -1;
    return int(FRows[size_t(RowIndex)].size());
}

const QStringList *TCSVNewParser::getRow(int RowIndex) const
{
    if (RowIndex < 0)
        raiseIndex(RowIndex);
    if (RowIndex >= RowCount())
        return nullptr;
    // Points into FRows, so a later load may make it invalid.
    return &FRows[size_t(RowIndex)];
}
