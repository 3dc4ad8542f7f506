#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

namespace plat {

// A profile file (INI) read into memory and written back on updateFile(), with the rules of
// Windows profile files: section and key names compare without regard to case, values are
// trimmed and lose one pair of enclosing quotes (single or double) when read, the first of
// two equal sections or keys is the one that counts, lines starting with ";" are comments.
// Comments, blank lines and the order of everything are kept when the file is written back;
// a changed key keeps its place, a new key goes to the end of its section, a new section to
// the end of the file.
//
// Encoding: the ANSI code page unless the file starts with a UTF-8 (or UTF-16LE) byte-order
// mark; a file is written back in the encoding it was read in. Text the ANSI code page cannot
// hold switches the file to UTF-8 with a byte-order mark rather than losing characters.
class IniFile final
{
public:
    enum class Encoding
    {
        Ansi,
        Utf8,
        Utf16LE
    };

    // Reads the file when it exists; a missing file is an empty one. Raises Exception when an
    // existing file cannot be read or is unreasonably large.
    explicit IniFile(const QString &fileName);

    const QString &fileName() const { return m_fileName; }
    Encoding encoding() const { return m_encoding; }
    void setEncoding(Encoding encoding);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // The trimmed value with its quotes as they stand in the file.
    QString readRawString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // The runtime's integer reading (decimal, "$" or "0x" hexadecimal); the default when the
    // key is missing or its value is no number.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // True for any non-zero number.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Writes the value as it is (no quoting). Raises Exception for a name or value the file
    // cannot hold: a line break anywhere, "]" in a section name, "=" in a key name, an empty
    // key, a key starting with ";" or "[".
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value); // "1" or "0"

    // Key names of the section, in file order (each once).
    QStringList readSection(const QString &section) const;
    // Section names, in file order (each once).
    QStringList readSections() const;
    // Keys and their values (as readString gives them) of the section, in file order.
    QList<QPair<QString, QString>> readSectionValues(const QString &section) const;

    // Removes every section of that name with all its lines.
    void eraseSection(const QString &section);
    // Removes the key (all its lines) from the section.
    void deleteKey(const QString &section, const QString &key);

    bool isModified() const { return m_modified; }
    // Writes the file through writeFileSafely when something changed, so that a failed write
    // leaves the old file as it was. Raises Exception on failure, and when the file held bytes
    // its encoding cannot represent (writing it back would destroy them).
    void updateFile();
    // The file as it would be written.
    QByteArray toBytes() const;

private:
    struct Line
    {
        QString raw;
        QString foldedKey; // empty: not a key line
    };
    struct Section
    {
        QString name;   // as written in the file
        QString header; // the header line; empty for the lines before the first section
        std::vector<Line> lines;
    };

    void parse(const QString &text);
    int findSection(const QString &section) const;
    const Line *findKey(const QString &section, const QString &key) const;
    void rebuildIndex();
    QString composeText() const;

    QString m_fileName;
    Encoding m_encoding = Encoding::Ansi;
    QString m_eol = QStringLiteral("\r\n");
    std::vector<Section> m_sections; // [0]: the lines before the first section header
    QHash<QString, int> m_index;     // folded section name -> first section of that name
    bool m_modified = false;
    bool m_lossyRead = false;
};

} // namespace plat
