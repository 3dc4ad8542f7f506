#include "IniFile.h"

#include "Exceptions.h"
#include "SafeFile.h"
#include "TextCompat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace plat {
namespace {
// Profile files are small; anything larger is not one.
constexpr qint64 MaxIniFileSize = 16 * 1024 * 1024;

const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);
const QByteArray Utf16LeBom("\xFF\xFE", 2);

// Stored names and looked-up names both pass through here, so " Foo " and "foo" meet. An empty
// result doubles as the mark of a line that holds no key.
QString folded(const QString &name)
{
    return trim(name).toCaseFolded();
}

QString dequoted(const QString &value)
{
    // The length check keeps a lone quote from matching itself as both ends. A value of "" becomes
    // empty, and mismatched ends such as "a' stay as they are.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// A lone CR counts too, because parse() ends a line at either character.
bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

QString displayPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// fromAnsi puts "?" for bytes the code page cannot decode; more "?" than the bytes held means
// something was lost.
bool ansiDecodeLost(const QByteArray &bytes, const QString &text)
{
    // With UTF-8 as the code page the bytes can be checked directly; dashes are removed so that
    // "UTF-8" and "UTF8" compare alike. Otherwise two "?" in the text against one in the bytes
    // means that one character was lost.
    const QString cp = ansiCodePage().toUpper().remove(QLatin1Char('-'));
    if (cp == QLatin1String("UTF8") || cp == QLatin1String("65001"))
        return !isValidUtf8(bytes);
    return text.count(QLatin1Char('?')) > bytes.count('?');
}
} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    m_sections.push_back(Section{});
    const QFileInfo info(fileName);
    if (!info.exists())
        return;
    if (!info.isFile())
        throw Exception(QStringLiteral("無法讀取設定檔 %1: 不是檔案").arg(displayPath(fileName)));
    if (info.size() > MaxIniFileSize)
        throw Exception(QStringLiteral("無法讀取設定檔 %1: 檔案過大").arg(displayPath(fileName)));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("無法讀取設定檔 %1: %2").arg(displayPath(fileName), file.errorString()));
    // Sized by the file, not by the bound: a read of the bound would allocate it every time.
    const QByteArray bytes = file.read(std::min(file.size(), MaxIniFileSize) + 1);
    if (bytes.size() > MaxIniFileSize)
        throw Exception(QStringLiteral("無法讀取設定檔 %1: 檔案過大").arg(displayPath(fileName)));

    QString text;
    if (bytes.startsWith(Utf8Bom)) {
        m_encoding = Encoding::Utf8;
        const QByteArray body = bytes.mid(Utf8Bom.size());
        m_lossyRead = !isValidUtf8(body);
        text = decodeUtf8(body);
    } else if (bytes.startsWith(Utf16LeBom)) {
        m_encoding = Encoding::Utf16LE;
        const QByteArray body = bytes.mid(Utf16LeBom.size());
        m_lossyRead = body.size() % 2 != 0;
        text = QString(reinterpret_cast<const QChar *>(body.constData()), body.size() / 2);
    } else {
        m_encoding = Encoding::Ansi;
        text = fromAnsi(bytes);
        m_lossyRead = ansiDecodeLost(bytes, text);
    }
    parse(text);
}

void IniFile::parse(const QString &text)
{
    // One line ending is chosen for the whole file and used for each line on writing. A single
    // CRLF decides for CRLF, as does a text without any LF; "\n" is kept only when no CRLF occurs.
    if (text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n')))
        m_eol = QStringLiteral("\r\n");
    else
        m_eol = QStringLiteral("\n");

    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QString raw = text.mid(start, end - start);
        // Steps over the LF of a CRLF pair, which would otherwise show up as an extra blank line
        // after each line.
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;

        const QString trimmed = trim(raw);
        if (trimmed.startsWith(QLatin1Char('['))) {
            // The name ends at the first "]"; without one it is the rest of the line, so "[abc"
            // names the section abc. The raw header is kept, so text after the bracket survives a
            // rewrite.
            qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            if (close < 0)
                close = trimmed.size();
            m_sections.push_back(Section{trim(trimmed.mid(1, close - 1)), raw, {}});
            continue;
        }
        Line line{raw, {}};
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        // A line becomes a key line only below a header, with a "=" in it and no leading ";".
        // Others keep an empty foldedKey, which lookups pass over, but are still written back.
        if (m_sections.size() > 1 && eq >= 0 && !trimmed.startsWith(QLatin1Char(';')))
            line.foldedKey = folded(raw.left(eq));
        m_sections.back().lines.push_back(std::move(line));
    }
    rebuildIndex();
}

// The index holds positions in m_sections, so it must be rebuilt after sections are removed. The
// contains() check lets the first of equal names win, since insert() would replace it with the
// later one.
void IniFile::rebuildIndex()
{
    m_index.clear();
    for (int i = 1; i < int(m_sections.size()); ++i) {
        const QString key = folded(m_sections[size_t(i)].name);
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
}

int IniFile::findSection(const QString &section) const
{
    // Never gives 0, so the lines before the first header cannot be reached by name, not even by
    // an empty one.
    return m_index.value(folded(section), -1);
}

const IniFile::Line *IniFile::findKey(const QString &section, const QString &key) const
{
    const int s = findSection(section);
    if (s < 0)
        return nullptr;
    const QString fk = folded(key);
    // An empty key would otherwise match the first comment or blank line, whose foldedKey is empty
    // as well.
    if (fk.isEmpty())
        return nullptr;
    for (const Line &line : m_sections[size_t(s)].lines) {
        if (line.foldedKey == fk)
            return &line;
    }
    return nullptr;
}

void IniFile::setEncoding(Encoding encoding)
{
    if (encoding != m_encoding) {
        m_encoding = encoding;
        // Marks the file as changed, so the next updateFile() rewrites it even when no key was
        // touched.
        m_modified = true;
    }
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) != nullptr;
}

QString IniFile::readRawString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Line *line = findKey(section, key);
    if (!line)
        return defaultValue;
    // findKey() returns only lines that contain "=", so indexOf() succeeds here. The cut is at the
    // first one: "a=b=c" gives "b=c".
    return trim(line->raw.mid(line->raw.indexOf(QLatin1Char('=')) + 1));
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Line *line = findKey(section, key);
    if (!line)
        return defaultValue;
    // Trimming comes before the quotes are removed, so spaces inside the quotes are kept.
    return dequoted(trim(line->raw.mid(line->raw.indexOf(QLatin1Char('=')) + 1)));
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    if (!valueExists(section, key))
        return defaultValue;
    return strToIntDef(readString(section, key), defaultValue);
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // The default travels as 1 or 0, so a value that is no number, such as "yes", gives the
    // default rather than false.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = trim(section);
    const QString keyName = trim(key);
    // These checks keep what is written readable by parse(): a section "a]b" would come back as
    // "a", a key "a=b" as key "a" with another value, and a key starting with "[" as a header.
    // They look at the trimmed names, so outer spaces are accepted and dropped.
    if (sectionName.isEmpty() || hasLineBreak(sectionName) || sectionName.contains(QLatin1Char(']')))
        throw Exception(
            QStringLiteral("設定檔 %1: 區段名稱 [%2] 無法寫入").arg(displayPath(m_fileName), section));
    if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains(QLatin1Char('=')) ||
        keyName.startsWith(QLatin1Char(';')) || keyName.startsWith(QLatin1Char('[')))
        throw Exception(QStringLiteral("設定檔 %1: 鍵名稱 %2 無法寫入").arg(displayPath(m_fileName), key));
    if (hasLineBreak(value))
        throw Exception(QStringLiteral("設定檔 %1: [%2] %3 的值含有換行, 無法寫入")
                            .arg(displayPath(m_fileName), section, key));

    const QString newLine = keyName + QLatin1Char('=') + value;
    const int s = findSection(sectionName);
    if (s < 0) {
        Section &last = m_sections.back();
        const bool fileEmpty = m_sections.size() == 1 && last.lines.empty();
        // Puts a blank line before the new header unless the file is empty or already ends with
        // one. A last section that is only a header gets one too. This must happen before the
        // push_back below, which may move the sections and leave the reference last dangling.
        if (!fileEmpty &&
            (last.lines.empty() ? !last.header.isEmpty() : !trim(last.lines.back().raw).isEmpty()))
            last.lines.push_back(Line{});
        m_sections.push_back(Section{sectionName,
                                     QLatin1Char('[') + sectionName + QLatin1Char(']'),
                                     {Line{newLine, folded(keyName)}}});
        // The name was not found above and the new section is last, so one insert is enough and
        // the other positions stay valid.
        m_index.insert(folded(sectionName), int(m_sections.size()) - 1);
        m_modified = true;
        return;
    }
    std::vector<Line> &lines = m_sections[size_t(s)].lines;
    const QString fk = folded(keyName);
    for (Line &line : lines) {
        if (line.foldedKey != fk)
            continue;
        const qsizetype eq = line.raw.indexOf(QLatin1Char('='));
        // An equal value leaves the line and m_modified alone, so "Foo = 1" keeps its spacing when
        // 1 is written. The comparison includes quotes: a stored "1" in quotes differs from a
        // plain 1 and is replaced.
        if (trim(line.raw.mid(eq + 1)) == value)
            return;
        // The key keeps its spelling from the file but loses the spaces around it: " Foo = 1" set
        // to 2 becomes "Foo=2".
        line.raw = trim(line.raw.left(eq)) + QLatin1Char('=') + value;
        m_modified = true;
        return;
    }
    // After the last line of the section that is not blank, so that the blank line that
    // separates it from the next section stays at its end.
    size_t at = lines.size();
    // With the lines "a=1" and "" this stops at 1, between the two. If all lines are blank it
    // reaches 0, directly below the header.
    while (at > 0 && trim(lines[at - 1].raw).isEmpty())
        --at;
    lines.insert(lines.begin() + qsizetype(at), Line{newLine, fk});
    m_modified = true;
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList keys;
    const int s = findSection(section);
    if (s < 0)
        return keys;
    QSet<QString> seen;
    for (const Line &line : m_sections[size_t(s)].lines) {
        if (line.foldedKey.isEmpty() || seen.contains(line.foldedKey))
            continue;
        seen.insert(line.foldedKey);
        keys.append(trim(line.raw.left(line.raw.indexOf(QLatin1Char('=')))));
    }
    return keys;
}

QStringList IniFile::readSections() const
{
    QStringList names;
    for (size_t i = 1; i < m_sections.size(); ++i) {
        // The index points to the first section of a name, so later duplicates fail this test and
        // are left out.
        if (m_index.value(folded(m_sections[i].name)) == int(i))
            names.append(m_sections[i].name);
    }
    return names;
}

QList<QPair<QString, QString>> IniFile::readSectionValues(const QString &section) const
{
    // One pass: the first line of each key is the one readString finds. (A lookup per key
    // made sections of many keys quadratic.)
    QList<QPair<QString, QString>> values;
    const int s = findSection(section);
    if (s < 0)
        return values;
    QSet<QString> seen;
    for (const Line &line : m_sections[size_t(s)].lines) {
        if (line.foldedKey.isEmpty() || seen.contains(line.foldedKey))
            continue;
        seen.insert(line.foldedKey);
        const qsizetype eq = line.raw.indexOf(QLatin1Char('='));
        // Must cut, trim and unquote just as readString() does, or the two would disagree about
        // the same key.
        values.append({trim(line.raw.left(eq)), dequoted(trim(line.raw.mid(eq + 1)))});
    }
    return values;
}

void IniFile::eraseSection(const QString &section)
{
    const QString fk = folded(section);
    const size_t before = m_sections.size();
    // Runs from the back so that an erase does not shift positions still to be visited, and stops
    // at 1 so that the lines before the first header stay.
    for (size_t i = m_sections.size(); i-- > 1;) {
        if (folded(m_sections[i].name) == fk)
            m_sections.erase(m_sections.begin() + qsizetype(i));
    }
    if (m_sections.size() != before) {
        rebuildIndex();
        m_modified = true;
    }
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    const int s = findSection(section);
    const QString fk = folded(key);
    if (s < 0 || fk.isEmpty())
        return;
    std::vector<Line> &lines = m_sections[size_t(s)].lines;
    const size_t before = lines.size();
    // Erasing just the first line would bring a later duplicate to light as the key's new value.
    std::erase_if(lines, [&](const Line &line) { return line.foldedKey == fk; });
    if (lines.size() != before)
        m_modified = true;
}

// Each line gets the chosen ending, so mixed endings become uniform and a last line without a
// break gains one.
QString IniFile::composeText() const
{
    QString text;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const Section &section = m_sections[i];
        if (i > 0)
            text += section.header + m_eol;
        for (const Line &line : section.lines)
            text += line.raw + m_eol;
    }
    return text;
}

QByteArray IniFile::toBytes() const
{
    const QString text = composeText();
    switch (m_encoding) {
    case Encoding::Ansi: {
        const QByteArray bytes = toAnsi(text);
        // Decoding the bytes again shows whether the code page held every character; if not, the
        // text goes out as UTF-8 with its mark. The method is const, so updateFile() has to record
        // that switch.
        if (fromAnsi(bytes) == text)
            return bytes;
        return Utf8Bom + text.toUtf8();
    }
    case Encoding::Utf8:
        return Utf8Bom + text.toUtf8();
    case Encoding::Utf16LE:
        // The explicit length, two bytes per code unit, is needed because UTF-16 text is full of
        // zero bytes that would end a plain C string.
        return Utf16LeBom + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    }
    return {};
}

void IniFile::updateFile()
{
    if (!m_modified)
        return;
    // Comes after the m_modified check, so a damaged file that was only read raises nothing here.
    if (m_lossyRead)
        throw Exception(QStringLiteral("設定檔 %1 含有無法解讀的字元, 為免損毀內容不予寫入")
                            .arg(displayPath(m_fileName)));
    const QByteArray bytes = toBytes();
    writeFileSafely(m_fileName, bytes);
    // Follows a fallback to UTF-8 made in toBytes(), recognised by its mark, so that encoding()
    // matches the file and later writes stay in UTF-8.
    if (m_encoding == Encoding::Ansi && bytes.startsWith(Utf8Bom))
        m_encoding = Encoding::Utf8;
    // Reached only when the write did not throw; after a failure the changes still count as
    // unsaved and updateFile() can be called again.
    m_modified = false;
}

} // namespace plat
