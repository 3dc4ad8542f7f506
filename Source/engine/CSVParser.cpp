/*
 * Reads comma-separated text into lines of fields and supplies the byte and encoding helpers for
 * it. LoadFromFile opens the file and gives it to LoadFromStream, which reads the bytes within the
 * size limit, drops a byte-order mark, decodes and calls Parse. Parse walks the characters once
 * with a quoted state and appends the finished lines to FList, where lines from earlier calls stay
 * until Clear.
 */
#include "CSVParser.h"

#include "Exceptions.h"
#include "TextCompat.h"

#include <QFile>

QByteArray EncodingPreamble(TTextEncoding encoding)
{
    return encoding == TTextEncoding::UTF8 ? QByteArray("\xEF\xBB\xBF", 3) : QByteArray();
}

QString DecodeText(const QByteArray &bytes, TTextEncoding encoding)
{
    return encoding == TTextEncoding::UTF8 ? plat::decodeUtf8Strict(bytes) : plat::fromAnsi(bytes);
}

QByteArray EncodeText(const QString &text, TTextEncoding encoding)
{
    return encoding == TTextEncoding::UTF8 ? text.toUtf8() : plat::toAnsi(text);
}

QByteArray ReadCsvBytes(QIODevice &Stream, const QString &Name)
{
    const auto tooLarge = [&Name] {
        return EStreamError(Name.isEmpty() ? QStringLiteral("無法讀取資料: 資料過大")
                                           : QStringLiteral("無法讀取檔案 %1: 檔案過大").arg(Name));
    };
    QByteArray bytes;
    if (!Stream.isSequential()) {
        const qint64 left = qMax<qint64>(0, Stream.size() - Stream.pos());
        if (left > MaxCsvFileSize)
            throw tooLarge();
        bytes = Stream.read(left);
    }
    // What a device of unknown size holds, in pieces: one read of the bound would take the
    // bound's memory at once.
    QByteArray piece;
    // Runs for files as well, in case the device holds more than its size told. It stops once the
    // limit is passed, so at most one 64 KiB piece is held in excess.
    while (bytes.size() <= MaxCsvFileSize && !(piece = Stream.read(qint64(64) << 10)).isEmpty())
        bytes += piece;
    if (bytes.size() > MaxCsvFileSize)
        throw tooLarge();
    return bytes;
}

QString TCSVParserColumns::GetColumn(int Index) const
{
    if (Index < 0 || Index >= FData.size())
        return {};
    return FData.at(Index);
}

void TCSVParser::Clear()
{
    FList.clear();
}

const TCSVParserColumns &TCSVParser::GetLine(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    // Lines are held by pointer, so this reference stays valid while Parse adds more, until Clear.
    return *FList[size_t(Index)];
}

void TCSVParser::Parse(const QString &AData)
{
    const QChar CR = QLatin1Char('\r');
    const QChar LF = QLatin1Char('\n');
    const QChar Quote = QLatin1Char('"');
    const QChar Apostrophe = QLatin1Char('\'');
    const QChar Comma = QLatin1Char(',');

    QString field;
    QStringList fields;
    bool quoted = false;
    auto endField = [&] {
        fields << field;
        field.clear();
        quoted = false;
    };
    // An empty line still gives a line with one empty field, so blank lines keep their place in
    // the count.
    auto endLine = [&] {
        endField();
        FList.push_back(std::make_unique<TCSVParserColumns>(std::move(fields)));
        // Moving from fields leaves its content unspecified; the new list makes the next line
        // start empty.
        fields = QStringList();
    };

    const qsizetype n = AData.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AData.at(i);
        if (quoted) {
            if (c == Quote) {
                // The text "a""b" is read as a"b. Commas and line breaks met while quoted belong
                // to the field.
                if (i + 1 < n && AData.at(i + 1) == Quote) {
                    field += Quote;
                    ++i;
                } else {
                    quoted = false; // the rest of the field up to "," or the line end is plain text
                }
            } else {
                field += c == Apostrophe ? Quote : c;
            }
            continue;
        }
        if (c == LF) {
            endLine();
        } else if (c == CR) {
            endLine();
            if (i + 1 < n && AData.at(i + 1) == LF)
                ++i;
        } else if (c == Comma) {
            endField();
        } else if (c == Quote) {
            // Only a quote that begins a field opens quoting, on any line; others are dropped.
            const QChar before = i > 0 ? AData.at(i - 1) : Comma;
            if (before == Comma || before == CR || before == LF) {
                quoted = true;
                field.clear();
            }
        } else {
            // An apostrophe puts a quote character into the field but never opens quoting: 'a,b'
            // splits into "a and b".
            field += c == Apostrophe ? Quote : c;
        }
    }
    // Keeps a last line without a line break, "a," as two fields for instance, but adds nothing
    // after a final line break or for a last line of blanks.
    if (!plat::trim(field).isEmpty() || !fields.isEmpty()) {
        fields << field;
        FList.push_back(std::make_unique<TCSVParserColumns>(std::move(fields)));
    }
}

void TCSVParser::LoadFromStream(QIODevice &Stream, TTextEncoding Encoding)
{
    if (!Stream.isSequential())
        Stream.seek(0);
    // The cast serves only to name the file in the size error.
    const auto *file = qobject_cast<const QFile *>(&Stream);
    QByteArray bytes = ReadCsvBytes(Stream, file ? file->fileName() : QString());
    const QByteArray preamble = EncodingPreamble(Encoding);
    if (!preamble.isEmpty() && bytes.startsWith(preamble))
        bytes.remove(0, preamble.size());
    Parse(DecodeText(bytes, Encoding));
}

void TCSVParser::LoadFromFile(const QString &FileName, TTextEncoding Encoding)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    LoadFromStream(file, Encoding);
}
