// Loading, saving and lookups of the stream code tables.
#include "DataParsing.h"

#include "CSVNewParser.h"
#include "CSVParser.h"
#include "CommaText.h"
#include "SafeFile.h"
#include "TextCompat.h"

#include <QBuffer>
#include <QFile>

#include <optional>

namespace {

const QString ErrReadOnly = QStringLiteral("RecordStream錯誤: ReadOnly屬性被設定, 不允許刪除、修改或新增.");
const QString ErrNotBrowse = QStringLiteral("RecordStream錯誤: State不是在dsBrowse中.");
// Handed to TBatchScope by the loaders and by ConvertTDB, so a long load rewrites the stream image
// once per this many records instead of after each one.
constexpr int LoadFlushBound = 40000;
constexpr qint64 MaxTextFileSize = qint64(1) << 30;

// A row of two or more cells is not blank, even when all of them are empty; the loaders still turn
// it into a record.
bool IsBlankRow(const QStringList &cells)
{
    return cells.isEmpty() || (cells.size() == 1 && plat::trim(cells.front()).isEmpty());
}

bool HasMemoryStream(const TStreamParsing &table)
{
    // qobject_cast gives null for a device of another class, so tables on other devices are turned
    // away by the lookups that ask for this.
    return qobject_cast<QBuffer *>(table.RecData()->DataStream()) != nullptr;
}

// Loaders open a memory table that is closed; nothing loads into a read-only table or one
// in the middle of an edit.
void PrepareForLoading(TStreamParsing &table)
{
    if (!table.Active())
        table.Open();
    // Open may return without having made the table active, so the state is tested again before
    // anything is written.
    if (!table.Active())
        throw Exception(QStringLiteral("%1: 資料表未開啟, 無法載入.").arg(table.Name()));
    if (table.ReadOnly())
        throw ERecordStreamError(ErrReadOnly);
    if (table.RecData()->State() != dsBrowse)
        throw ERecordStreamError(ErrNotBrowse);
}

void PrepareForWriting(const TStreamParsing &table)
{
    if (!table.Active())
        throw Exception(QStringLiteral("%1: 資料表未開啟, 無法存檔.").arg(table.Name()));
    if (table.RecData()->State() != dsBrowse)
        throw ERecordStreamError(ErrNotBrowse);
}

// Puts the cursor back through the table's RecNo setter (which reloads the fields), also
// when the work in between fails.
class TRecNoRestore
{
public:
    // The record number is taken at construction, so the guard has to be created before the code
    // that clears the table or moves its cursor.
    explicit TRecNoRestore(TStreamParsing &table) : m_table(table), m_recNo(table.RecNo()) {}
    ~TRecNoRestore()
    {
        // A destructor that lets an exception out while another one is unwinding ends the program,
        // so a failed restore is swallowed and the first error stays the one reported.
        try {
            m_table.SetRecNo(m_recNo);
        } catch (...) {
        }
    }
    TRecNoRestore(const TRecNoRestore &) = delete;
    TRecNoRestore &operator=(const TRecNoRestore &) = delete;

private:
    TStreamParsing &m_table;
    int m_recNo;
};

// Batch posting for a bulk load: the stream image is rewritten every `bound` records and
// once at the end, also when the load stops early; a record left half-made is dropped.
class TBatchScope
{
public:
    // The old settings are read in the initializer list, before the body changes them, so the
    // destructor can put back whatever the caller had.
    TBatchScope(TRecordStream &records, int bound)
        : m_records(records), m_batch(records.batchPost()), m_bound(records.boundCountForceWrite())
    {
        records.SetbatchPost(true);
        records.SetboundCountForceWrite(bound);
    }
    ~TBatchScope()
    {
        try {
            // Still being in insert or edit state here means the load threw between Append and
            // Post. That record is cancelled before the flush, so the image written holds finished
            // records only.
            if (m_records.State() == dsInsert || m_records.State() == dsEdit)
                m_records.Cancel();
            m_records.FlushBatchPost();
        } catch (...) {
        }
        // The settings go back after the flush and outside the try block, so they are restored
        // even when Cancel or FlushBatchPost throws.
        m_records.SetbatchPost(m_batch);
        m_records.SetboundCountForceWrite(m_bound);
    }
    TBatchScope(const TBatchScope &) = delete;
    TBatchScope &operator=(const TBatchScope &) = delete;

private:
    TRecordStream &m_records;
    bool m_batch;
    int m_bound;
};

void CheckHeader(const TStreamParsing &table, const QStringList &cells, const QString &sourceName, int row)
{
    const TParsingFieldDefs *defs = table.FieldDefs();
    // The count must match exactly, not just suffice; this also keeps cells[i] in range in the
    // loop below.
    if (cells.size() != defs->Count())
        throw Exception(
            QStringLiteral("檔案%1第%2列的欄位數量不正確.").arg(sourceName, QString::number(row)));
    for (int i = 0; i < defs->Count(); ++i) {
        const QString &label = defs->GetItems(i)->DisplayLabel();
        // Both sides are trimmed, so padding around a label is accepted, but letter case still has
        // to agree.
        if (plat::trim(cells[i]) != plat::trim(label))
            throw Exception(
                QStringLiteral("第%1欄的欄位名稱不符，應該必須為[%2].").arg(QString::number(i), label));
    }
}

// One new record from the values in field order (extra values ignored, missing fields
// left cleared), posted straight to the record stream.
void AddRecord(TStreamParsing &table, const QStringList &values)
{
    // Expects a table in browse state and a surrounding TBatchScope: if a field rejects its value,
    // the exception leaves the appended record open and that guard cancels it.
    TRecordStream *records = table.RecData();
    records->Append();
    table.Clear();
    TParsingFields *fields = table.Fields();
    // With 3 fields, a row of 5 values fills 3 and drops 2, while a row of 2 values fills 2 and
    // leaves the third as Clear set it.
    const int n = std::min(int(values.size()), fields->Count());
    for (int i = 0; i < n; ++i)
        fields->GetFields(i)->SetAsString(values[i]);
    // The record image is prepared from the fields, handed to the stream and only then posted;
    // ConvertTDB follows the same sequence, so a change here belongs there too.
    table.PreparePlainText();
    records->SetRecordData(table.RecordData());
    records->Post();
}

// Shared end of both LoadFromNewCSV variants. It replaces the table's contents: existing records
// are cleared before the first row is added.
void LoadNewRows(TStreamParsing &table, const TCSVNewParser &parser, const QString &sourceName,
                 bool verifyHeader)
{
    PrepareForLoading(table);
    TRecNoRestore restore(table);
    TRecordStream *records = table.RecData();
    records->Clear();
    // Declared after the cursor guard and so destroyed before it: the last records are flushed
    // first, then the cursor is put back.
    TBatchScope batch(*records, LoadFlushBound);
    bool headerPending = verifyHeader;
    for (int r = 0; r < parser.RowCount(); ++r) {
        // The hook runs before the row is looked at, so it is also called for blank rows and the
        // header, with the zero-based parser row. On interrupt row r is not loaded, but the rows
        // before it stay.
        if (const TOnOneRecordProcessed &hook = table.onOneRecordProcessed()) {
            bool interrupt = false;
            hook(&table, r, interrupt);
            if (interrupt)
                break;
        }
        const QStringList &cells = *parser.getRow(r);
        if (IsBlankRow(cells))
            continue;
        // The header is the first row that is not blank. If row 0 is blank and the header is at r
        // = 1, an error names row 2. Without verification no row is treated as a header and the
        // first one is loaded as data.
        if (headerPending) {
            CheckHeader(table, cells, sourceName, r + 1);
            headerPending = false;
            continue;
        }
        AddRecord(table, cells);
    }
}

// Text of a whole file: the encoding given (its byte-order mark skipped), else by the mark
// it carries, else strict UTF-8, else the ANSI code page.
QString ReadTextFile(const QString &fileName, TTextEncoding encoding)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(QStringLiteral("無法讀取檔案 %1: %2").arg(fileName, file.errorString()));
    // Tested before readAll, so an oversized file is refused without being pulled into memory.
    if (file.size() > MaxTextFileSize)
        throw EStreamError(QStringLiteral("無法讀取檔案 %1: 檔案過大").arg(fileName));
    QByteArray bytes = file.readAll();
    if (encoding != TTextEncoding::None) {
        // Only the mark belonging to the given encoding is removed; a different mark stays in the
        // bytes and is decoded as text.
        const QByteArray preamble = EncodingPreamble(encoding);
        if (!preamble.isEmpty() && bytes.startsWith(preamble))
            bytes.remove(0, preamble.size());
        return DecodeText(bytes, encoding);
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return plat::decodeUtf8Strict(bytes.mid(3));
    // FF FE announces UTF-16 with the low byte first, FE FF with the high byte first.
    const bool le = bytes.startsWith("\xFF\xFE");
    if (le || bytes.startsWith("\xFE\xFF")) {
        QString text;
        text.reserve((bytes.size() - 2) / 2);
        // Starts behind the two mark bytes and takes pairs; an odd byte at the end is dropped. For
        // FF FE 41 00, lo is 0x41 and hi is 0, which gives 'A'; FE FF 00 41 gives the same through
        // the swapped indexes.
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const auto lo = uchar(bytes[le ? i : i + 1]);
            const auto hi = uchar(bytes[le ? i + 1 : i]);
            text += QChar(char16_t(lo | (hi << 8)));
        }
        return text;
    }
    // Tested before the code page is tried, because decoding UTF-8 bytes by a code page would
    // garble non-ASCII characters. Plain ASCII files also end here.
    if (plat::isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return plat::fromAnsi(bytes);
}

// Splits at CR, LF or CRLF. Empty lines in the middle are kept, but a break at the very end adds
// no further line: "a\r\n\r\nb" gives "a", "" and "b", and "a\n" gives just "a".
QStringList TextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        lines.append(text.mid(start, end - start));
        // Steps over the LF of a CRLF pair, which would otherwise show up as an extra empty line.
        if (end + 1 < n && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return lines;
}

bool ContainsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool IsLineFill(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// The whole text as an integer (blanks around it and a sign allowed), if it is one.
std::optional<qint64> WholeInteger(const QString &input)
{
    const QString text = plat::trim(input);
    qsizetype i = (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) ? 1 : 0;
    // Empty text and a lone sign hold no digits and are no number.
    if (i >= text.size())
        return std::nullopt;
    const bool negative = text[0] == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Digits of a negative number are subtracted as they come, so the smallest qint64 is
        // reachable without overflowing on the way. "-42" runs 0, -4, -42. A value out of range
        // yields no number instead of a wrapped one.
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, negative ? -digit : digit, &value))
            return std::nullopt;
    }
    return value;
}

// Common gate of the lookups: at least one key, one value per key, a table with records and no
// edit in progress, since a lookup moves the cursor. The callers report a failed gate as "not
// found", not as an error.
bool LookupArgumentsUsable(const TStreamParsing &table, const QStringList &keys, const QStringList &values)
{
    return !keys.isEmpty() && keys.size() == values.size() && table.RecordCount() > 0 &&
           table.RecData()->State() == dsBrowse;
}

// The key fields in key order; false when one of them is no field.
bool KeyFieldsOf(const TStreamParsing &table, const QStringList &keys, std::vector<TParsingField *> &fields)
{
    // The result is parallel to keys, so index k also picks the matching value or pattern. On
    // false the list may be partly filled and must not be used.
    fields.clear();
    for (const QString &key : keys) {
        TParsingField *field = table.FindField(key);
        if (!field)
            return false;
        fields.push_back(field);
    }
    return true;
}

// Byte storage: the slice of a field in the current record's bytes.
QByteArray FieldSlice(const TStreamParsing &table, const TParsingField &field)
{
    // Positions and sizes count characters, which take two bytes each in the wide format. StartPos
    // 5 and Size 3 then give 6 bytes from offset 10; in the narrow format, 3 bytes from offset 5.
    const qsizetype unit = table.WideCharFormat() ? 2 : 1;
    return table.RecData()->RecordData().mid(qsizetype(field.FieldDef()->StartPos()) * unit,
                                             qsizetype(field.FieldDef()->Size()) * unit);
}

QByteArray EncodedForm(const TStreamParsing &table, const QString &form)
{
    // This QByteArray constructor copies the characters, so the result stays valid after form is
    // gone. The bytes are in the machine's own UTF-16 order.
    if (table.WideCharFormat())
        return QByteArray(reinterpret_cast<const char *>(form.utf16()), form.size() * 2);
    return plat::toAnsi(form);
}

} // namespace

// =============================================================================================
// Loading

void TCustomInfoParsing::SaveAsCSVStream(QIODevice &, const QString &, TTextEncoding) {}

// The file is parsed completely before LoadNewRows clears the table, so an exception from the
// parser leaves the existing records in place.
void TStreamParsing::LoadFromNewCSV(const QString &FileName, bool VerifyHeader, TTextEncoding Encoding,
                                    bool removeAllDoubleQuote, const QString &aSepChar)
{
    TCSVNewParser parser;
    parser.loadFromFile(FileName, Encoding, aSepChar);
    if (removeAllDoubleQuote)
        parser.removeAllDoubleQuote();
    LoadNewRows(*this, parser, FileName, VerifyHeader);
}

// SourceName is not opened; it merely names the origin of the text in header errors.
void TStreamParsing::LoadFromNewCSVText(const QString &Text, const QString &SourceName, bool VerifyHeader,
                                        bool removeAllDoubleQuote, const QString &aSepChar)
{
    TCSVNewParser parser;
    parser.loadFromText(Text, aSepChar);
    if (removeAllDoubleQuote)
        parser.removeAllDoubleQuote();
    LoadNewRows(*this, parser, SourceName, VerifyHeader);
}

void TStreamParsing::LoadFromCSV(const QString &FileName, bool VerifyHeader, bool SkipEmpty,
                                 TTextEncoding Encoding)
{
    // The character width is part of the layout and can only change while the table is closed.
    if (!WideCharFormat() && !Active())
        SetWideCharFormat(true);
    TCSVParser parser;
    parser.LoadFromFile(FileName, Encoding == TTextEncoding::None ? TTextEncoding::UTF8 : Encoding);
    // Comes after the width has been settled, because this call may open the table and the width
    // is fixed from then on.
    PrepareForLoading(*this);
    TRecNoRestore restore(*this);
    // The records are not cleared first, unlike in LoadNewRows: the rows are appended to those
    // already in the table.
    TBatchScope batch(*FRecData, LoadFlushBound);
    bool headerPending = VerifyHeader;
    for (int line = 0; line < parser.Count(); ++line) {
        const QStringList &cells = parser.GetLine(line).Fields();
        // With SkipEmpty off, a blank row counts like any other: it is checked as the header if
        // one is pending, and otherwise becomes a record.
        if (SkipEmpty && IsBlankRow(cells))
            continue;
        if (headerPending) {
            CheckHeader(*this, cells, FileName, line + 1);
            headerPending = false;
            continue;
        }
        AddRecord(*this, cells);
    }
}

void TStreamParsing::LoadFromTxtFile(const QString &FileName, TTextEncoding Encoding)
{
    SetpureTxtFile(true);
    // Read and split before the table is cleared, so an unreadable or oversized file costs no
    // existing records.
    const QStringList lines = TextLines(ReadTextFile(FileName, Encoding));
    PrepareForLoading(*this);
    TRecNoRestore restore(*this);
    FRecData->Clear();
    TBatchScope batch(*FRecData, LoadFlushBound);
    const TParsingFields *fields = Fields();
    for (const QString &rawLine : lines) {
        // Only the end of the line is trimmed: blanks at its start belong to the first field.
        const QString line = plat::trimRight(rawLine);
        if (line.isEmpty())
            continue;
        QStringList pieces;
        for (int i = 0; i < fields->Count(); ++i) {
            const TParsingFieldDef *def = fields->GetFields(i)->FieldDef();
            // Fields are cut by position, not by a separator: with fields at 0 (size 4) and 4
            // (size 3), "AB12xyz" gives "AB12" and "xyz". Where a line is too short, mid returns
            // what is left or an empty string.
            pieces.append(line.mid(def->StartPos(), def->Size()));
        }
        AddRecord(*this, pieces);
    }
}

// =============================================================================================
// Saving

void TStreamParsing::SaveAsCSVStream(QIODevice &StorageStream, const QString &SeparatedChar,
                                     TTextEncoding Encoding)
{
    PrepareForWriting(*this);
    // The output is collected in full before the device is touched, so a value that cannot be
    // written raises an error without leaving half a file in the stream.
    QString text;
    {
        TRecNoRestore restore(*this);
        const TParsingFields *fields = Fields();
        const int count = RecordCount();
        for (int r = 0; r < count; ++r) {
            // This moves the record stream alone; the fields keep the previous record's values
            // until LoadCurrentRecord is called.
            FRecData->SetRecNo(r);
            LoadCurrentRecord();
            QString line;
            bool anyValue = false;
            for (int i = 0; i < fields->Count(); ++i) {
                const TParsingField *field = fields->GetFields(i);
                // Fields padded with line break characters are left out, since each row gets its
                // own CRLF below. The first field is exempt, so every later field can simply put a
                // separator in front of itself.
                if (i > 0 && IsLineFill(field->FieldDef()->FillChar()))
                    continue;
                const QString value = plat::trim(field->AsString());
                // Without quoting such a value would shift the row or split it in two.
                if ((!SeparatedChar.isEmpty() && value.contains(SeparatedChar)) || ContainsLineBreak(value))
                    throw Exception(QStringLiteral("第%1筆資料的欄位[%2]含有分隔字元或換行, 無法寫出.")
                                        .arg(QString::number(r + 1), field->FieldDef()->FieldName()));
                if (i > 0)
                    line += SeparatedChar;
                line += value;
                anyValue = anyValue || !value.isEmpty();
            }
            // A record whose written values are all empty is omitted altogether, rather than saved
            // as a row of bare separators.
            if (anyValue)
                text += line + QLatin1String("\r\n");
        }
    }
    // With no encoding given this writes ANSI, whereas SaveToCSV falls back to UTF-8.
    const TTextEncoding encoding = Encoding == TTextEncoding::None ? TTextEncoding::ANSI : Encoding;
    const QByteArray bytes = EncodingPreamble(encoding) + EncodeText(text, encoding);
    // Catches both a device error, reported as -1, and a write that took just part of the bytes.
    if (StorageStream.write(bytes) != bytes.size())
        throw EStreamError(QStringLiteral("資料寫入失敗: %1").arg(StorageStream.errorString()));
}

void TStreamParsing::SaveToCSV(const QString &FileName, bool IncludeHeader, TTextEncoding Encoding,
                               bool WriteBOM)
{
    PrepareForWriting(*this);
    const TTextEncoding encoding = Encoding == TTextEncoding::None ? TTextEncoding::UTF8 : Encoding;
    const TParsingFields *fields = Fields();
    QString text;
    if (IncludeHeader) {
        // The header consists of display labels, not field names, because CheckHeader compares
        // against the labels when a file is loaded.
        QStringList labels;
        for (int i = 0; i < fields->Count(); ++i)
            labels.append(fields->GetFields(i)->FieldDef()->DisplayLabel());
        text += CommaText(labels) + QLatin1String("\r\n");
    }
    {
        TRecNoRestore restore(*this);
        const int count = RecordCount();
        for (int r = 0; r < count; ++r) {
            FRecData->SetRecNo(r);
            LoadCurrentRecord();
            QStringList values;
            for (int i = 0; i < fields->Count(); ++i) {
                const QString value = fields->GetFields(i)->AsString();
                // In text line mode a last field holding just the line end is not data. It is
                // tested before trimming, which would turn it into an empty extra value.
                if (TextLineMode() && i == fields->Count() - 1 && value == QLatin1String("\r\n"))
                    continue;
                values.append(plat::trim(value));
            }
            text += CommaText(values) + QLatin1String("\r\n");
        }
    }
    // The mark is written on request only, while SaveAsCSVStream puts the preamble of its encoding
    // first in every case.
    const QByteArray bytes =
        (WriteBOM ? EncodingPreamble(encoding) : QByteArray()) + EncodeText(text, encoding);
    plat::writeFileSafely(FileName, bytes);
}

// =============================================================================================
// Lookups

bool TStreamParsing::Locate(const QStringList &KeyFields, const QStringList &Values, bool GotoRecord)
{
    if (!LookupArgumentsUsable(*this, KeyFields, Values))
        return false;
    const int count = RecordCount();
    // Without character storage the work goes to Search, which scans upwards and returns the first
    // match; the scan below runs from the end.
    if (!CharStorage()) {
        if (!HasMemoryStream(*this))
            return false;
        return Search(KeyFields, Values, GotoRecord);
    }
    const auto moveTo = [this](int r) {
        FRecData->SetRecNo(r);
        LoadCurrentRecord();
    };
    const auto matches = [&] {
        for (qsizetype k = 0; k < KeyFields.size(); ++k) {
            const TParsingField *field = FindField(KeyFields[k]);
            // An unknown field name counts as a mismatch, so the scan then finds nothing and the
            // call returns false.
            if (!field || plat::trim(field->PlainText()) != plat::trim(Values[k]))
                return false;
        }
        return true;
    };
    // From the last record down: the lowest record of the first run of matches met.
    int runLow = -1;
    // With matches at records 2, 3, 6 and 7 of 10, the scan sets runLow to 7, then 6, and stops at
    // 5; records 2 and 3 are never visited. The result is record 6.
    for (int r = count - 1; r >= 0; --r) {
        moveTo(r);
        if (matches())
            runLow = r;
        else if (runLow >= 0)
            break;
    }
    // Without a match the cursor ends on record 0, not where it was before the call. That record
    // exists, as the gate above refused empty tables.
    moveTo(runLow >= 0 ? runLow : 0);
    DataChange();
    return runLow >= 0;
}

bool TStreamParsing::Search(const QStringList &KeyFields, const QStringList &Values, bool GotoRecord)
{
    if (!LookupArgumentsUsable(*this, KeyFields, Values))
        return false;
    if (!CharStorage() && !HasMemoryStream(*this))
        return false;
    std::vector<TParsingField *> keys;
    if (!KeyFieldsOf(*this, KeyFields, keys))
        return false;
    // Done before the cursor is saved and the records are counted, so both are taken from the
    // table as Pack leaves it.
    if (!CharStorage() && !ReadOnly())
        Pack();
    // Each value in the form its field has in the record.
    std::vector<QString> forms;
    std::vector<QByteArray> encoded;
    for (size_t k = 0; k < keys.size(); ++k) {
        // The values are converted once, ahead of the scan, so each record needs no more than a
        // comparison. Both lists run parallel to keys: forms serves character storage, encoded
        // serves byte storage.
        forms.push_back(keys[k]->RecordFormOf(plat::trim(Values[qsizetype(k)])));
        encoded.push_back(EncodedForm(*this, forms.back()));
    }
    const TRecordStream::TCursor cursor = FRecData->SaveCursor();
    const int count = RecordCount();
    int found = -1;
    for (int r = 0; r < count && found < 0; ++r) {
        FRecData->SetRecNo(r);
        // Byte storage compares slices of the raw record and needs no loaded fields, which spares
        // that work for every record passed.
        if (CharStorage())
            LoadCurrentRecord();
        bool all = true;
        for (size_t k = 0; k < keys.size() && all; ++k)
            all =
                CharStorage() ? keys[k]->RecordForm() == forms[k] : FieldSlice(*this, *keys[k]) == encoded[k];
        if (all)
            found = r;
    }
    // The cursor stays on the match only if the caller asked for it; a plain test for existence or
    // a miss puts it back.
    if (found < 0 || !GotoRecord)
        FRecData->RestoreCursor(cursor);
    // Needed in every case: the fields may belong to another record visited by the scan, or were
    // not loaded at all with byte storage.
    LoadCurrentRecord();
    DataChange();
    return found >= 0;
}

bool TStreamParsing::SearchExactly(const QStringList &KeyFields, const QStringList &Values, bool)
{
    if (!LookupArgumentsUsable(*this, KeyFields, Values) || !HasMemoryStream(*this))
        return false;
    const auto keyMatches = [&](qsizetype k) {
        const TParsingField *field = FindField(KeyFields[k]);
        if (!field)
            return false;
        const QString value = plat::trim(Values[k]);
        const TFieldType type = field->FieldDef()->FieldType();
        // Numbers are compared in their shortest form: a field holding "007" becomes "7" and
        // matches the value "7". The value itself is only trimmed, so it must come without leading
        // zeros or a plus sign. Field text that is no whole number, such as "1.50", falls through
        // to the text comparison.
        if (type == ftInteger || type == ftCurrency) {
            if (const auto number = WholeInteger(field->PlainText()))
                return QString::number(*number) == value;
        }
        return plat::trim(field->PlainText()) == value;
    };
    FRecData->First();
    // The counter bounds the loop by the number of records, independently of the Eof test below.
    for (int left = RecordCount(); left > 0; --left) {
        LoadCurrentRecord();
        bool all = true;
        for (qsizetype k = 0; k < KeyFields.size() && all; ++k)
            all = keyMatches(k);
        if (all) {
            DataChange();
            return true;
        }
        FRecData->Next(); // on the last record only Eof becomes true
        if (FRecData->Eof())
            break;
    }
    // After a miss the cursor remains at the end of the scan, and the fields are loaded to agree
    // with it.
    LoadCurrentRecord();
    DataChange();
    return false;
}

bool TStreamParsing::SearchUseRegEx(const QStringList &KeyFields, const QStringList &Patterns,
                                    bool GotoRecord)
{
    if (!LookupArgumentsUsable(*this, KeyFields, Patterns) || !HasMemoryStream(*this))
        return false;
    std::vector<TParsingField *> keys;
    if (!KeyFieldsOf(*this, KeyFields, keys))
        return false;
    // All patterns are compiled before the table is packed or the cursor moved, so a faulty one
    // raises an error with both untouched.
    std::vector<TParsingRegEx> patterns;
    for (const QString &pattern : Patterns)
        patterns.emplace_back(pattern); // raises for a pattern that does not compile
    if (!CharStorage() && !ReadOnly())
        Pack();
    const TRecordStream::TCursor cursor = FRecData->SaveCursor();
    const int count = RecordCount();
    int found = -1;
    for (int r = 0; r < count && found < 0; ++r) {
        FRecData->SetRecNo(r);
        // Patterns are applied to the plain text of the fields, so every record has to be loaded
        // here, also with byte storage.
        LoadCurrentRecord();
        bool all = true;
        for (size_t k = 0; k < keys.size() && all; ++k)
            all = patterns[k].Contains(plat::trim(keys[k]->PlainText()));
        if (all)
            found = r;
    }
    // Same rule as in Search: the cursor moves only for a match with GotoRecord set.
    if (found < 0 || !GotoRecord)
        FRecData->RestoreCursor(cursor);
    LoadCurrentRecord();
    DataChange();
    return found >= 0;
}

// =============================================================================================
// Copying

void TStreamParsing::ConvertTDB(TStreamParsing &FromParsing, TStreamParsing &ToParsing)
{
    if (!FromParsing.Active() || !ToParsing.Active())
        throw Exception(QStringLiteral("FromParsing 與 ToParsing 均必須 Active."));
    if (ToParsing.RecordCount() != 0)
        throw Exception(QStringLiteral("ToParsing 筆數必須為零."));
    if (FromParsing.RecordCount() <= 0)
        throw Exception(QStringLiteral("FromParsing 筆數必須大於零."));
    // Only the number of fields is compared. Values are paired by position, so the caller must see
    // to it that the field order corresponds.
    if (FromParsing.Fields()->Count() != ToParsing.Fields()->Count())
        throw Exception(QStringLiteral("FromParsing 與 ToParsing 欄位數量不相同."));
    // Both tables are known to be active here, so this adds the tests that the target is writable
    // and not in the middle of an edit.
    PrepareForLoading(ToParsing);
    ToParsing.SetRecNo(0);
    TRecNoRestore restoreFrom(FromParsing);
    TBatchScope batch(*ToParsing.FRecData, LoadFlushBound);
    const TParsingFields *from = FromParsing.Fields();
    TParsingFields *to = ToParsing.Fields();
    const int count = FromParsing.RecordCount();
    for (int r = 0; r < count; ++r) {
        FromParsing.FRecData->SetRecNo(r);
        FromParsing.LoadCurrentRecord();
        ToParsing.FRecData->Append();
        ToParsing.Clear();
        // Plain text is handed over field by field instead of copying the record bytes, so the
        // target builds each record by its own layout.
        for (int i = 0; i < from->Count(); ++i)
            to->GetFields(i)->SetPlainText(from->GetFields(i)->PlainText());
        ToParsing.PreparePlainText();
        ToParsing.FRecData->SetRecordData(ToParsing.RecordData());
        ToParsing.FRecData->Post();
    }
}
