#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The text encodings the readers and writers of comma-separated files take. None means the
// reader's own default.
enum class TTextEncoding
{
    None,
    UTF8,
    ANSI
};

// The byte-order mark of an encoding (empty for ANSI and None).
QByteArray EncodingPreamble(TTextEncoding encoding);
// Decodes bytes; UTF-8 is strict (EEncodingError on invalid input).
QString DecodeText(const QByteArray &bytes, TTextEncoding encoding);
QByteArray EncodeText(const QString &text, TTextEncoding encoding);

// The largest comma-separated file read: parsed, a file takes about eight times its size.
constexpr qint64 MaxCsvFileSize = qint64(128) << 20;
// Reads what is left of the stream; raises EStreamError when it holds over MaxCsvFileSize
// bytes, for a file before anything is read (Name names the file in the message).
QByteArray ReadCsvBytes(QIODevice &Stream, const QString &Name);

// One parsed line.
class TCSVParserColumns
{
public:
    explicit TCSVParserColumns(QStringList fields) : FData(std::move(fields)) {}
    int Count() const { return int(FData.size()); }
    // Field Index (0-based); empty outside 0 <= Index < Count.
    QString GetColumn(int Index) const;
    const QStringList &Fields() const { return FData; }

private:
    QStringList FData;
};

// Comma-separated text with double-quote handling. A quote at the start of a field opens
// quoting; "" inside quotes is one quote; an apostrophe is read as a double quote.
class TCSVParser
{
public:
    TCSVParser() = default;
    virtual ~TCSVParser() = default;
    TCSVParser(const TCSVParser &) = delete;
    TCSVParser &operator=(const TCSVParser &) = delete;

    void Clear();
    // Adds the lines of the text to those already held.
    void Parse(const QString &AData);
    // Reads the stream from its start; the encoding's byte-order mark is skipped; None reads
    // the ANSI code page. A decoding error, or a stream over MaxCsvFileSize, is raised.
    void LoadFromStream(QIODevice &Stream, TTextEncoding Encoding);
    // Raises EStreamError when the file cannot be opened.
    void LoadFromFile(const QString &FileName, TTextEncoding Encoding);

    int Count() const { return int(FList.size()); }
    // Raises Exception for an index outside the lines.
    const TCSVParserColumns &GetLine(int Index) const;

private:
    std::vector<std::unique_ptr<TCSVParserColumns>> FList;
};
