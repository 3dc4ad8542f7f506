/*
 * Reads a data file record by record and offers the accepted records to the linked TStructRecord
 * objects, which store the ones their handlers take and present them as typed fields. TStructFile
 * drives the flow: ReadRecord fetches bytes through TRecordFileReader, DoDataScroll passes them to
 * FetchData, and StoreRecord picks a layout. The layout, values separated by "|" or fixed columns,
 * is decided by the first record stored and shared by all record types until
 * ResetSeparatedRecordDecision. Stored bytes live in a TRecordArena, and TXField values are slices
 * of those bytes or of the decoded record text, turned into text on demand. A record type needs
 * its definition built before it can be walked, and slices stay good only while the store or text
 * behind them is unchanged.
 */
#include "StructFile.h"
#include "ByteScan.h"

#include "Exceptions.h"
#include "IdCheck.h"
#include "Progress.h"
#include "TextCompat.h"
#include "Utf8Check.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

// Read anew for each record by TStructFile::ReadRecord, so a change in the middle of a file
// applies from the next line on. With ltCRLF a lone line feed stays part of the record.
TLineTerminator StructLineTerminator = ltCRLF;

namespace {

// One decision for all record types: StoreRecord makes it from the first record it stores outside
// ANSI mode. ExecuteLoop resets it, whereas a plain Open keeps the one in force.
TSeparatedDecision g_separatedDecision = TSeparatedDecision::Pending;

const QLatin1Char kBlank(' ');

QString messageOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromLocal8Bit(e.what());
}

// At least three bars are needed: "a|b|c" has two and counts as fixed width, "a|b|c|d" has three
// and counts as separated.
bool isSeparatedRecord(const QByteArray &record)
{
    return record.count('|') > 2 && IsWellFormedUtf8(record);
}

// Trims all code units up to 32, control characters included, at both ends. The result is a view
// into the caller's text, so that text must outlive it.
QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// Calls onBar with the position of every "|" of units[0, size), in order, until it returns
// false; UTF-8 bytes or UTF-16 code units, a word of them at a time, since the values
// between the bars are short and many.
template <typename Unit, typename F> void forEachBar(const Unit *units, qsizetype size, F &&onBar)
{
    qsizetype at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr int bits = 8 * sizeof(Unit);
        // For bytes this is 0x0101010101010101 and for UTF-16 units 0x0001000100010001;
        // multiplying by a unit value puts that value into every unit of the word.
        constexpr quint64 lanes = ~quint64(0) / ((quint64(1) << bits) - 1); // 1 in every unit
        constexpr quint64 bars = lanes * quint64('|');
        constexpr quint64 highs = lanes << (bits - 1);
        constexpr quint64 lows = ~highs;
        constexpr qsizetype step = qsizetype(sizeof(quint64) / sizeof(Unit));
        for (; at + step <= size; at += step) {
            quint64 word;
            // Copied instead of read through a cast pointer, because the text need not be aligned
            // for a 64-bit read.
            std::memcpy(&word, units + at, sizeof word);
            // A unit that equals "|" becomes zero here, so the search for bars turns into a search
            // for zero units.
            const quint64 x = word ^ bars;
            // The high bit of each unit that is a bar, exactly: no carry crosses a unit.
            for (quint64 hits = ~(((x & lows) + lows) | x) & highs; hits != 0; hits &= hits - 1) {
                // On a little-endian machine the lowest set bit belongs to the earliest unit,
                // which keeps the calls in order. A hit in the third byte sets bit 23, and 23 / 8
                // = 2 is its offset in the word.
                if (!onBar(at + std::countr_zero(hits) / bits))
                    return;
            }
        }
    }
    // Handles the units left over after the last full word, and the whole text on a big-endian
    // machine, where at is still 0.
    for (; at < size; ++at) {
        if (units[at] == Unit('|') && !onBar(at))
            return;
    }
}

// A cut of at most `length` code units from `from` that does not split a surrogate pair.
qsizetype cutLength(const QString &text, qsizetype from, qsizetype length)
{
    // Goes negative when from lies beyond the text; the final max turns that into 0.
    length = std::min(length, text.size() - from);
    // With a surrogate pair at units 4 and 5, a cut of 5 would end on the first half, so 4 is
    // returned. A cut that reaches the end of the text needs no such care.
    if (length > 0 && from + length < text.size() && text.at(from + length - 1).isHighSurrogate())
        --length;
    return std::max<qsizetype>(length, 0);
}

} // namespace

// Has to run before the first record of a new batch is stored, or that batch is read in the layout
// of the one before.
void ResetSeparatedRecordDecision()
{
    g_separatedDecision = TSeparatedDecision::Pending;
}

TSeparatedDecision SeparatedRecordDecision()
{
    return g_separatedDecision;
}

// ---------------------------------------------------------------------------------------
// TXField

TXField::TXField(const TRecordDef &definition, TStructRecord *owner)
    : FOwner(owner), FFieldName(definition.DefName), FLength(definition.DefLength),
      FRemark(definition.DefRemark), FData(std::max(definition.DefLength, 0), kBlank)
{
    // A type other than NUMBER and DATE is treated as a string; no error is raised for an unknown
    // one.
    const QString type = definition.DefType.toUpper();
    if (type == QLatin1String("NUMBER"))
        FDataType = dtNumber;
    else if (type == QLatin1String("DATE"))
        FDataType = dtDate;
    else
        FDataType = dtString;
}

TXField::~TXField() = default;

// Decodes on first use and keeps the result in FValueText until the value changes. The view points
// into that text or, when FSlab is set, into the record's shared text, so it must not be held
// across a change of value or a cursor move.
QStringView TXField::ValueView() const
{
    Sync();
    if (!FTextValid) {
        // A stored value is well-formed UTF-8 already; the field's own bytes may not be.
        const QByteArrayView stored(FStored, FStoredLength);
        // The strict decoder raises an error for malformed bytes. FTextValid is then still false,
        // so the next read tries again and does not return half a value.
        FValueText = !FStored               ? plat::decodeUtf8Strict(FDataBytes)
                     : IsAsciiBytes(stored) ? QString::fromLatin1(stored.data(), stored.size())
                                            : plat::decodeUtf8(stored);
        FValueFrom = 0;
        FValueLength = FValueText.size();
        FTextValid = true;
    }
    return QStringView(FSlab ? *FSlab : FValueText).mid(FValueFrom, FValueLength);
}

QByteArrayView TXField::Utf8FromText() const
{
    if (!FBytesValid) {
        FDataBytes = ValueView().toUtf8();
        FBytesValid = true;
    }
    return FDataBytes;
}

// A padded value reads the same here as when its blanks are there: AsString, BeautifyStr,
// AsNumber and AsFloat do not see the difference; Text and AsBytes make the blanks.
QString TXField::AsString() const
{
    Sync();
    // Being ASCII makes the byte count equal the character count, so the width can be worked out
    // without decoding. The text cache is left unfilled on this path.
    if (FStored && !FTextValid && IsAsciiBytes(QByteArrayView(FStored, FStoredLength))) {
        // A stored value of ASCII, as most are: its code units are its bytes.
        const qsizetype size = FStoredLength;
        // A value longer than its field is returned whole; FLength is a minimum width here, not a
        // limit.
        QString padded(std::max<qsizetype>(FLength, size), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(padded.data());
        for (qsizetype i = 0; i < size; ++i)
            out[i] = char16_t(static_cast<unsigned char>(FStored[i]));
        std::fill(out + size, out + padded.size(), u' ');
        return padded;
    }
    const QStringView value = ValueView();
    if (value.size() >= FLength) {
        const QString &whole = FSlab ? *FSlab : FValueText;
        // When the value is the entire text behind it, returning that QString shares its data
        // instead of copying the characters.
        if (value.size() == whole.size())
            return whole;
        return value.toString();
    }
    // A field of length 5 holding "AB" gives "AB" and three blanks. The string starts
    // uninitialized, so the copy and the fill together must cover all FLength units.
    QString padded(FLength, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(padded.data());
    const qsizetype size = value.size();
    if (size > 0)
        std::memcpy(out, value.utf16(), size_t(size) * sizeof(char16_t));
    std::fill_n(out + size, FLength - size, u' ');
    return padded;
}

// Hands over the stored bytes and the width so that no QString has to be built. This holds for
// number fields too, since Text adds zeros only to values that are not padded.
TPatternArg TXField::TextArg() const
{
    Sync();
    // A value of a separated record reads as padded with blanks, so its Text is its AsString.
    if (FStored && FPadded && !FTextValid && IsAsciiBytes(QByteArrayView(FStored, FStoredLength)))
        return TPatternArg::PaddedAscii(QByteArrayView(FStored, FStoredLength), FLength);
    return TPatternArg(Text());
}

TPatternArg TXField::AsStringArg() const
{
    Sync();
    if (FStored && !FTextValid && IsAsciiBytes(QByteArrayView(FStored, FStoredLength)))
        return TPatternArg::PaddedAscii(QByteArrayView(FStored, FStoredLength), FLength);
    return TPatternArg(AsString());
}

// Sets the text and byte forms together, so neither has to be converted later. The value is not
// cut or padded to FLength here; the readers deal with the width.
void TXField::SetAsString(const QString &value)
{
    Sync();
    DropOwnValue();
    FDataBytes = value.toUtf8();
    FBytesValid = true;
    FValueText = value;
    FValueFrom = 0;
    FValueLength = value.size();
    FTextValid = true;
}

// Removes trailing blanks and control characters but keeps leading ones: "  AB  " gives "  AB".
QString TXField::BeautifyStr() const
{
    Sync();
    const QStringView value = ValueView();
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1).unicode() <= 32)
        --end;
    return value.left(end).toString();
}

// Fills unpadded numbers with zeros on the left: "42" in a field of length 5 reads "00042". Zero,
// negative values and text that is not a number come back as they stand, because the zeros need a
// clean parse and a result above 0.
QString TXField::Text() const
{
    Sync();
    if (FDataType != dtNumber || (FPadded && ValueView().size() < FLength))
        return AsString(); // blanks after the digits: not read as a number
    const QString value = ValueView().toString();
    int errorPos = 0;
    const qint64 number = plat::valInt64(value, &errorPos);
    if (errorPos == 0 && number > 0 && value.size() < FLength)
        return QString(FLength - value.size(), QLatin1Char('0')) + value;
    return value;
}

qint64 TXField::AsNumber() const
{
    Sync();
    if (FStored) {
        const QByteArrayView t = TrimmedUtf8(QByteArrayView(FStored, FStoredLength));
        // Most amounts are a few digits, which read as they stand; anything else reads as the
        // runtime's integer read has it.
        if (!t.isEmpty() && t.size() <= 18) {
            qint64 value = 0;
            qsizetype i = 0;
            for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
                value = value * 10 + (t[i] - '0');
            // Reached with i short of the end when there is a sign or another character; the
            // partial value is then dropped and the whole text goes to valInt64.
            if (i == t.size())
                return value;
        }
        return plat::valInt64(t, nullptr);
    }
    return plat::valInt64(trimmedView(ValueView()).toString(), nullptr);
}

// Stores plain digits without filling the field; Text adds the leading zeros when the value is
// read.
void TXField::SetAsNumber(qint64 value)
{
    SetAsString(QString::number(value));
}

// Text that cannot be parsed, and infinities or NaN, give 0, so a caller cannot tell a bad value
// from a real zero.
float TXField::AsFloat() const
{
    Sync();
    bool ok = false;
    const float value = trimmedView(ValueView()).toString().toFloat(&ok);
    return ok && std::isfinite(value) ? value : 0.0f;
}

void TXField::SetAsFloat(float value)
{
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same float:
    // 0.1f becomes "0.1". It adds no terminating zero, so the length has to come from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    SetAsString(QString::fromLatin1(buffer, result.ptr - buffer));
}

// Gives a stored value with its padding, and any other value without added blanks. The result is
// cached in FDataBytes until the value changes.
QByteArray TXField::AsBytes() const
{
    Sync();
    if (!FBytesValid) {
        if (FStored) {
            // The stored bytes and the blanks of the padding: one byte each in UTF-8.
            const qsizetype blanks = std::max<qsizetype>(FLength - ValueView().size(), 0);
            FDataBytes = QByteArray(FStored, FStoredLength) + QByteArray(blanks, ' ');
        } else {
            FDataBytes = ValueView().toUtf8();
        }
        FBytesValid = true;
    }
    return FDataBytes;
}

// Malformed UTF-8 is accepted here without an error; the strict decoding in ValueView raises it
// when the value is first read as text.
void TXField::SetAsBytes(const QByteArray &value)
{
    Sync();
    DropOwnValue();
    FDataBytes = value;
    FBytesValid = true;
    FValueFrom = FValueLength = 0;
    FTextValid = false;
}

// Both cached forms are marked valid while empty, so a later read returns an empty value without
// decoding anything.
void TXField::ResetField()
{
    Sync();
    DropOwnValue();
    FDataBytes.clear();
    FBytesValid = true;
    FValueText.clear();
    FValueFrom = FValueLength = 0;
    FTextValid = true;
    FData.clear();
}

void TXField::FillFieldWithChar(QChar c)
{
    FData = QString(std::max(FLength, 0), c);
}

bool TXField::ValueMatchDataType() const
{
    if (trimmedView(FData).isEmpty())
        return true;
    switch (FDataType) {
    case dtString:
        return true;
    case dtNumber:
        // A negative amount of a fixed-width record carries its sign in the last position.
        if (FData.endsWith(QLatin1Char('-')))
            return plat::isAllDigits(FData.left(FLength - 1));
        return plat::isAllDigits(FData);
    case dtDate: {
        if (!plat::isAllDigits(FData))
            return false;
        // Month and day take the last four digits and the rest is the year: 7 digits leave a year
        // of 3.
        const qsizetype yearDigits = FData.size() - 4;
        // Lengths outside 6 to 8 digits are accepted without a calendar test.
        if (yearDigits < 2 || yearDigits > 4)
            return true;
        // The year counts from 1911: "1130229" gives 113 + 1911 = 2024, month 2, day 29.
        const int year = FData.left(yearDigits).toInt() + 1911;
        const int month = FData.mid(yearDigits, 2).toInt();
        const int day = FData.mid(yearDigits + 2, 2).toInt();
        return IsValidYMD(year, month, day);
    }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// TRecordArena

namespace {
// Blocks grow with what is stored, from a page to a few MiB; a record that does not fit in
// what is left of the last block starts a new one (a longer record gets a block of its own).
constexpr qsizetype kFirstBlock = 4096;
constexpr qsizetype kLargestBlock = qsizetype(4) << 20;
// Keeps lengths and block offsets within what the casts to quint32 in Reserve can hold.
constexpr qsizetype kLongestRecord = (qsizetype(1) << 31) - 1;
} // namespace

// Finds room in the last block or starts a new one, but records no entry; Append and ReplaceFirst
// do that once it has succeeded. The bytes handed out are uninitialized.
TRecordArena::TEntry TRecordArena::Reserve(qsizetype length, bool compact)
{
    if (length < 0 || length > kLongestRecord)
        throw Exception(plat::format(QStringLiteral("記錄長度%d超過可儲存之長度"), {qint64(length)}));
    TEntry entry{0, 0, quint32(length), compact ? 1u : 0u};
    // An empty record takes no room, and its block number 0 may name a block that does not exist.
    // That is why readers must test Length before they touch FBlocks.
    if (length == 0)
        return entry;
    // FUsed belongs to the last block alone; what is left of an earlier block is not used again.
    if (FBlocks.empty() || FBlocks.back().Size - FUsed < length) {
        // Each new block is as large as all blocks so far, within the two limits: for short
        // records 4096, 4096, 8192, 16384 and so on up to 4 MiB. Blocks are separate allocations,
        // so pointers into older ones stay good when FBlocks itself grows.
        const qsizetype size = std::max(length, std::clamp(FTotal, kFirstBlock, kLargestBlock));
        FBlocks.push_back({std::unique_ptr<char[]>(new char[size_t(size)]), size});
        FTotal += size;
        FUsed = 0;
    }
    entry.Block = quint32(FBlocks.size() - 1);
    entry.Offset = quint32(FUsed);
    FUsed += length;
    return entry;
}

// Returns room for the caller to fill at once, or null for a length of 0. Until it is filled, At
// would show undefined bytes for the new entry.
char *TRecordArena::Append(qsizetype length, bool compact)
{
    // Room for the entry first, so that a failure leaves no trace.
    if (FEntries.size() == FEntries.capacity())
        FEntries.reserve(std::max<size_t>(64, FEntries.capacity() * 2));
    const TEntry entry = Reserve(length, compact);
    FEntries.push_back(entry);
    return length == 0 ? nullptr : FBlocks[entry.Block].Data.get() + entry.Offset;
}

// Points the first entry at new room and leaves the other entries alone. The old bytes are not
// reclaimed before Clear or Reset, so repeated replacing keeps using up memory.
char *TRecordArena::ReplaceFirst(qsizetype length, bool compact)
{
    if (FEntries.empty())
        return Append(length, compact);
    const TEntry entry = Reserve(length, compact);
    FEntries.front() = entry;
    return length == 0 ? nullptr : FBlocks[entry.Block].Data.get() + entry.Offset;
}

// The index is not checked, so callers must compare it with Count first. The view stays good until
// Clear or Reset.
QByteArrayView TRecordArena::At(qsizetype index) const
{
    const TEntry &entry = FEntries[size_t(index)];
    if (entry.Length == 0)
        return {};
    return QByteArrayView(FBlocks[entry.Block].Data.get() + entry.Offset, qsizetype(entry.Length));
}

void TRecordArena::Clear()
{
    // Swapping with an empty vector also gives back the capacity, which clear() would keep.
    std::vector<TEntry>().swap(FEntries);
    FBlocks.clear();
    FUsed = FTotal = 0;
}

// Empties the arena but keeps the entry capacity and the first block, so a store that holds one
// record at a time reuses the same room. Views taken earlier are overwritten by the next Append.
void TRecordArena::Reset()
{
    FEntries.clear();
    if (FBlocks.size() > 1) {
        FBlocks.erase(FBlocks.begin() + 1, FBlocks.end());
        // The size of the next block is derived from FTotal, so it must count just the block that
        // is kept.
        FTotal = FBlocks.front().Size;
    }
    FUsed = 0;
}

// ---------------------------------------------------------------------------------------
// TStructRecord

TStructRecord::TStructRecord(TComponent *owner) : TComponent(owner) {}

TStructRecord::~TStructRecord()
{
    // Without this the file would go on offering records to an object that is gone.
    if (FStructFile)
        FStructFile->DelFeedBack(this);
}

// Stores the text alone; the fields do not change until BuildDefinition runs, from Loaded or from
// a change of SetLoadDataFromDFS.
void TStructRecord::SetFieldDefineText(const QStringList &lines)
{
    if (lines != FFieldDefText)
        FFieldDefText = lines;
}

// A real change rebuilds the whole definition, which also drops the records held. During component
// loading the rebuild is left to Loaded, when all properties are known.
void TStructRecord::SetLoadDataFromDFS(bool value)
{
    if (value == FLoadDataFromDFS)
        return;
    FLoadDataFromDFS = value;
    if (value)
        FMaintainData = true;
    if (ComponentState() & csLoading)
        return;
    if (FFieldDefText.isEmpty()) {
        ClearFieldList();
        return;
    }
    BuildDefinition();
    ParseUnique();
}

void TStructRecord::SetMaintainData(bool value)
{
    FMaintainData = value;
}

// Leaves the old file before joining the new one, so a record type is offered records by one file
// at a time. FreeNotification makes Notification clear the pointer if the file is destroyed first.
void TStructRecord::SetStructFile(TStructFile *file)
{
    if (file == FStructFile)
        return;
    if (FStructFile)
        FStructFile->DelFeedBack(this);
    FStructFile = file;
    if (file) {
        file->AddFeedBack(this);
        FreeNotification(file);
    }
}

// Before the definition is built there are no fields to look the names up in, so they are just
// kept and Loaded parses them.
void TStructRecord::SetUnique(const QString &fields)
{
    FUniqueFields = fields;
    if (!(ComponentState() & csLoading) && FActiveRecord)
        ParseUnique();
}

void TStructRecord::Loaded()
{
    TComponent::Loaded();
    if (!FFieldDefText.isEmpty())
        BuildDefinition();
    if (FActiveRecord)
        ParseUnique();
}

void TStructRecord::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && FStructFile && component == static_cast<TComponent *>(FStructFile))
        FStructFile = nullptr;
}

// Rebuilds the fields from the definition text and discards the records held. ClearFieldList
// resets FActiveRecord and the last line sets it again, so an error in any line leaves the record
// type inactive.
void TStructRecord::BuildDefinition()
{
    ClearFieldList();
    Clear();
    FRecordLength = 0;
    bool dataLines = false;
    for (qsizetype i = 0; i < FFieldDefText.size(); ++i) {
        const QString &line = FFieldDefText.at(i);
        // An empty line ends the definition, data lines included. A line of blanks among the field
        // definitions is merely skipped.
        if (line.isEmpty())
            break;
        if (dataLines) {
            if (!FLoadDataFromDFS)
                continue;
            try {
                // The line is encoded as StoreRecord will read it: ANSI in mode 2, UTF-8
                // otherwise. The number passed is the line's place in the definition text, counted
                // from 1.
                AddGarbageData(int(i + 1), StructEncodingMode == 2 ? plat::toAnsi(line) : line.toUtf8());
            } catch (const std::exception &) {
                throw Exception(QStringLiteral("載入資料\"") + line + QStringLiteral("\"時發生錯誤"));
            }
            continue;
        }
        if (line.at(0) == QLatin1Char('#'))
            continue;
        // From here on the lines are data, so a later line that starts with "#" or "[" is no
        // longer special.
        if (line.at(0) == QLatin1Char('*')) {
            dataLines = true;
            if (FLoadDataFromDFS)
                FMaintainData = true;
            continue;
        }
        const QString trimmed = plat::trim(line);
        if (trimmed.isEmpty())
            continue;
        if (trimmed.at(0) == QLatin1Char('[')) {
            // "[ABC]" gives "ABC": the first and last characters are dropped, and the last one is
            // not checked to be a bracket.
            FFieldId = trimmed.mid(1, trimmed.size() - 2);
            continue;
        }
        AddFieldDefinition(line);
    }
    // The line number field is appended last, which FLineNoField users rely on when they take
    // FFields.back(). Its 7 characters are not added to FRecordLength, so that length covers the
    // data alone.
    if (FAddReference) {
        AppendField(
            {QString::fromLatin1(LineNoFieldName), QStringLiteral("NUMBER"), 7, QStringLiteral("原始行數")});
        FLineNoField = true;
    }
    FActiveRecord = true;
}

// The line " id , number, 8 ,A,B" gives the name ID, the type NUMBER, the length 8 and the remark
// "A,B". The remark is everything after the third comma, further commas and blanks included.
void TStructRecord::AddFieldDefinition(const QString &line)
{
    const qsizetype c1 = line.indexOf(QLatin1Char(','));
    if (c1 < 0)
        throw Exception(
            plat::format(QStringLiteral("找不到欄位名稱定義%s第1個逗點"), {QStringLiteral("Field Name")}));
    const qsizetype c2 = line.indexOf(QLatin1Char(','), c1 + 1);
    if (c2 < 0)
        throw Exception(plat::format(QStringLiteral("找不到欄位型態定義%s第2個逗點"),
                                     {QStringLiteral("Field Data Type")}));
    const qsizetype c3 = line.indexOf(QLatin1Char(','), c2 + 1);
    if (c3 < 0)
        throw Exception(
            plat::format(QStringLiteral("找不到欄位長度%s第3個逗點"), {QStringLiteral("Field Data Length")}));
    TRecordDef definition;
    definition.DefName = plat::trim(line.left(c1)).toUpper();
    definition.DefType = plat::trim(line.mid(c1 + 1, c2 - c1 - 1)).toUpper();
    // Text that is not a number becomes 0 and is refused by the test below together with zero and
    // negative lengths.
    definition.DefLength = plat::strToIntDef(plat::trim(line.mid(c2 + 1, c3 - c2 - 1)), 0);
    definition.DefRemark = line.mid(c3 + 1);
    if (definition.DefLength <= 0)
        throw Exception(plat::format(QStringLiteral("欄位長度%d必需為大於0之整數"),
                                     {plat::fmtArg(definition.DefLength)}));
    AppendField(definition);
    FRecordLength += definition.DefLength;
}

void TStructRecord::AppendField(const TRecordDef &definition)
{
    // The definition and its field are added as a pair, so that the same index fits both lists.
    FFieldDefine.push_back(definition);
    FFields.push_back(std::make_unique<TXField>(definition, this));
}

void TStructRecord::ParseUnique()
{
    FPrimary.clear();
    FPrimayFields.clear();
    const QStringList parts = FUniqueFields.split(QLatin1Char(';'));
    QStringList captions;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString name = i + 1 < parts.size() ? plat::trim(parts.at(i)) : parts.at(i);
        if (name.isEmpty())
            continue;
        // An unknown name raises an error here, and the key then holds just the names before it.
        const TXField *field = FieldByName(name);
        FPrimary.push_back(name);
        captions << field->DataRemark();
    }
    FPrimayFields = captions.join(QLatin1Char(','));
}

// Serves the text store alone; it is empty whenever the byte store holds records, whose bytes come
// from CurrentRecordBytes.
TAnsiText TStructRecord::CurrentRecord() const
{
    const qsizetype index = qsizetype(FCursor) - 1;
    if (FCount > 0 && FRecords.IsEmpty() && index >= 0 && index < qsizetype(FRecordList.size()))
        return FRecordList[size_t(index)];
    return {};
}

QByteArray TStructRecord::CurrentRecordBytes() const
{
    const qsizetype index = qsizetype(FCursor) - 1;
    // A compact record is expanded to its padded form, so a caller sees full columns whichever
    // layout the file had.
    if (FCount > 0 && index >= 0 && index < FRecords.Count())
        return FRecords.IsCompact(index) ? PaddedRecordBytes(index) : FRecords.At(index).toByteArray();
    return {};
}

// The stored bytes of a record, without a copy: valid until the record store changes.
QByteArray TStructRecord::StoredBytes(qsizetype index) const
{
    const QByteArrayView bytes = FRecords.At(index);
    return bytes.isEmpty() ? QByteArray() : QByteArray::fromRawData(bytes.data(), bytes.size());
}

// A compact record as the padded concatenation of its values: each value padded with
// blanks to its field's length (a longer one whole), encoded as UTF-8.
QByteArray TStructRecord::PaddedRecordBytes(qsizetype index) const
{
    // With fields of length 3 and 4, "A|BC" becomes "A", two blanks, "BC", two blanks. Widths are
    // counted in UTF-16 units, so the record is decoded first and encoded again at the end.
    const QString text = plat::decodeUtf8Strict(StoredBytes(index));
    QString padded;
    padded.reserve(FRecordLength + 8 + text.size());
    qsizetype from = 0;
    for (size_t i = 0; i < FFields.size(); ++i) {
        const qsizetype bar = text.indexOf(QLatin1Char('|'), from);
        const qsizetype end = bar < 0 ? text.size() : bar;
        padded.append(QStringView(text).mid(from, end - from));
        const qsizetype length = FFields[i]->FLength;
        if (end - from < length)
            padded.resize(padded.size() + (length - (end - from)), kBlank);
        if (bar < 0)
            break; // the values stored end here
        from = bar + 1;
    }
    return padded.toUtf8();
}

// Both First and Last raise an error when no definition is active, whereas Next and Prior just
// return.
void TStructRecord::First()
{
    if (!FActiveRecord)
        throw Exception(plat::format(QStringLiteral("尚未開啟%s記錄資料"), {FFileName}));
    if (FCount > 0) {
        FCursor = 1;
        LoadCurrentRecord();
        DoRecordScrollBytes();
        FEof = false;
    } else {
        FEof = true;
    }
    // Set even when there are records: standing on the first one counts as the beginning.
    FBof = true;
}

void TStructRecord::Next()
{
    if (!FActiveRecord)
        return;
    if (FCount <= 0) {
        FEof = FBof = true;
        return;
    }
    if (FCursor >= FCount) {
        // The end is reported by a move from the last record, not on arrival there, so a loop that
        // runs until FEof still handles the last record.
        FEof = true;
    } else {
        ++FCursor;
        LoadCurrentRecord();
        DoRecordScrollBytes();
    }
    FBof = FCount == 1;
}

void TStructRecord::Prior()
{
    if (!FActiveRecord)
        return;
    if (FCount <= 0) {
        FEof = FBof = true;
        return;
    }
    if (FCursor <= 1) {
        FBof = true;
    } else {
        // The min brings back a cursor that lies beyond the count, as can happen after the store
        // has shrunk.
        FCursor = std::min(FCursor - 1, FCount);
        LoadCurrentRecord();
        DoRecordScrollBytes();
    }
    FEof = FCount == 1;
}

void TStructRecord::Last()
{
    if (!FActiveRecord)
        throw Exception(plat::format(QStringLiteral("尚未開啟%s記錄資料"), {FFileName}));
    if (FCount > 0) {
        FCursor = FCount;
        LoadCurrentRecord();
        DoRecordScrollBytes();
        // Unlike Next, Last reports the end at once, so a loop that tests FEof does not run after
        // it.
        FEof = true;
        FBof = false;
    } else {
        FEof = FBof = true;
    }
}

// An exact match wins over one that differs in case, wherever the two stand in the list. It raises
// an error instead of returning null, so callers use the result unchecked.
TXField *TStructRecord::FieldByName(const QString &name) const
{
    for (const auto &field : FFields) {
        if (field->FieldName() == name)
            return field.get();
    }
    for (const auto &field : FFields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    throw Exception(plat::format(QStringLiteral("找不到欄位名稱:%s"), {name}));
}

TXField *TStructRecord::FieldByIndex(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw Exception(plat::format(QStringLiteral("欄位索引值%d不符合"), {plat::fmtArg(index)}));
    return FFields[size_t(index)].get();
}

TRecordDef TStructRecord::GetFieldDefine(int index) const
{
    if (index < 0 || index >= int(FFieldDefine.size()))
        throw Exception(plat::format(QStringLiteral("輸入索引值: %d 不在資料長度內"), {plat::fmtArg(index)}));
    return FFieldDefine[size_t(index)];
}

QString TStructRecord::GetFieldNameByIndex(int index) const
{
    return GetFieldDefine(index).DefName;
}

QString TStructRecord::ListAllField() const
{
    QString out;
    for (const TRecordDef &d : FFieldDefine) {
        out += d.DefName + QLatin1Char(':') + d.DefType + QLatin1Char(':') + QString::number(d.DefLength) +
               QLatin1Char(':') + d.DefRemark + QLatin1Char('\r');
    }
    return out;
}

QString TStructRecord::FieldNameAndData() const
{
    QString out = QStringLiteral("Record No:") + QString::number(FCursor) + QLatin1Char('\r');
    for (size_t i = 0; i < FFieldDefine.size() && i < FFields.size(); ++i)
        out += FFieldDefine[i].DefName + QLatin1Char(':') + FFields[i]->AsString() + QLatin1Char('\r');
    return out;
}

void TStructRecord::Clear()
{
    // Done before the store is emptied, because fields whose loading was put off still refer to
    // its bytes.
    FFieldsPending = false;
    FRecords.Clear();
    FCount = 0;
    FOrgPosList.clear();
    FMisMatchList.clear();
    FUniqueList.clear();
    for (const auto &field : FFields)
        field->ResetField();
}

void TStructRecord::ClearFieldList()
{
    FFieldsPending = false;
    FFieldDefine.clear();
    FFields.clear();
    FRecordList.clear();
    FLineNoField = false;
    FActiveRecord = false;
    // When byte records are still held, the count must go on matching them; the text list has just
    // been emptied and needs none.
    if (FRecords.IsEmpty())
        FCount = 0;
}

// A record is taken when the handler sets accept; without a handler none is. LeakedData is cleared
// last, so a record refused here can still be taken by another type or end up as leaked.
void TStructRecord::FetchData(int LineNo, const QByteArray &record, bool &LeakedData)
{
    bool accept = false;
    if (OnRecordFetchBytes)
        OnRecordFetchBytes(this, LineNo, record, accept);
    if (!accept)
        return;
    StoreRecord(LineNo, record);
    if (FFetchUniqueError && KeyIsTested()) {
        // The key is read from the fields, which are filled by storing, so the test has to come
        // second. A duplicate is therefore already in the store when the error is raised.
        const QString key = CurrentKey();
        if (FUniqueList.contains(key))
            throw Exception(plat::format(QStringLiteral("第%d行資料:[%s]鍵值資料重覆"),
                                         {plat::fmtArg(LineNo), FPrimayFields}));
        FUniqueList.insert(key);
    }
    LeakedData = false;
}

void TStructRecord::FetchData(int LineNo, const TAnsiText &record, bool &LeakedData)
{
    bool accept = false;
    if (OnRecordFetch)
        OnRecordFetch(this, LineNo, record, accept);
    if (!accept)
        return;
    StoreTextRecord(LineNo, record);
    LeakedData = false;
}

// Stores without asking the fetch handler and without testing the key. TStructFile uses it for
// refused and leaked records, BuildDefinition for its data lines.
void TStructRecord::AddGarbageData(int LineNo, const QByteArray &record)
{
    StoreRecord(LineNo, record);
}

void TStructRecord::AddGarbageData(int LineNo, const TAnsiText &record)
{
    StoreTextRecord(LineNo, record);
}

void TStructRecord::StoreRecord(int LineNo, const QByteArray &offered)
{
    QByteArray replaced;
    if (OnRecordBeforeAddRecord) {
        // The handler gets its own array to change: the one offered is also passed to the other
        // linked record types.
        replaced = offered;
        OnRecordBeforeAddRecord(this, replaced);
    }
    const QByteArray &record = OnRecordBeforeAddRecord ? replaced : offered;
    // ANSI mode leaves before the layout is decided, so its records neither use nor set the shared
    // decision.
    if (StructEncodingMode == 2) {
        StoreAnsi(LineNo, record);
        return;
    }
    // The first record settles the layout for those that follow, and it is judged after the
    // handler has changed it.
    if (g_separatedDecision == TSeparatedDecision::Pending)
        g_separatedDecision =
            isSeparatedRecord(record) ? TSeparatedDecision::Separated : TSeparatedDecision::FixedWidth;
    if (g_separatedDecision == TSeparatedDecision::Separated)
        StoreSeparated(LineNo, record);
    else
        StoreFixedWidth(LineNo, record);
}

// Room for one more stored record; with MaintainData false the record takes the place of the
// one held.
char *TStructRecord::PutRecord(qsizetype length, bool compact)
{
    char *out = nullptr;
    if (FMaintainData || FRecords.IsEmpty()) {
        // Appends while records are kept or nothing is held yet.
        out = FRecords.Append(length, compact);
    } else if (FRecords.Count() == 1) {
        // With a single record held, the arena restarts in its first block, so a long run of
        // replaced records needs no new memory.
        FRecords.Reset();
        out = FRecords.Append(length, compact);
    } else {
        // Several records can be held here if MaintainData was switched off after they were
        // stored. The first one is replaced and the others stay, so FCount does not drop to 1.
        out = FRecords.ReplaceFirst(length, compact);
    }
    FCount = int(FRecords.Count());
    return out;
}

// The bytes must not lie in the record store itself, since the call below may reuse that room
// before they are copied.
void TStructRecord::PutRecord(QByteArrayView bytes)
{
    char *out = PutRecord(bytes.size(), false);
    if (!bytes.isEmpty())
        std::memcpy(out, bytes.data(), size_t(bytes.size()));
}

// One pass over the line: the values the fields take are kept as they stand, joined by "|"
// and followed by the line number; padding them to their fields waits for the cursor. The
// fields are cut from the stored bytes, so that storing and a later cursor move give the
// same values. A record from a file known to be UTF-8 is not validated again.
void TStructRecord::StoreSeparated(int LineNo, const QByteArray &record)
{
    if (!(FStructFile && FStructFile->OffersKnownUtf8()) && !IsWellFormedUtf8(record))
        plat::decodeUtf8Strict(record); // raises the decoder's error
    const qsizetype fieldCount = qsizetype(FFields.size());
    // The line number is made up here, not read from the line, so its field is not counted among
    // the wanted values.
    const qsizetype valueFields = FLineNoField && fieldCount > 0 ? fieldCount - 1 : fieldCount;
    const char *data = record.constData();
    const qsizetype size = record.size();
    qsizetype taken = 0; // values the line holds of those wanted
    qsizetype byteEnd = 0;
    if (valueFields > 0) {
        // The values end at the bar after the last one wanted, or at the end of the line.
        qsizetype bars = 0;
        // With three value fields, "A|B|C|D" ends at the third bar, at 5 bytes, and "D" is
        // dropped. "A|B" has one bar and gives taken = 2.
        byteEnd = FindNthBar(data, size, valueFields, bars);
        taken = byteEnd >= 0 ? valueFields : bars + 1;
        if (byteEnd < 0)
            byteEnd = size;
    }
    // Separators for the values the line lacks, then the line number.
    const qsizetype missing = valueFields - taken;
    // Room for the bar and the 11 characters of the longest int.
    char number[16];
    qsizetype numberLength = 0;
    if (FLineNoField && fieldCount > 0) {
        if (valueFields > 0)
            number[numberLength++] = '|';
        numberLength = std::to_chars(number + numberLength, number + sizeof number, LineNo).ptr - number;
    }
    const qsizetype length = byteEnd + missing + numberLength;
    char *out = PutRecord(length, true);
    // Null for an empty record, such as an empty line with one value field and no line number.
    if (out) {
        std::memcpy(out, data, size_t(byteEnd));
        std::memset(out + byteEnd, '|', size_t(missing));
        std::memcpy(out + byteEnd + missing, number, size_t(numberLength));
    }
    FCursor = 1;
    FCurrentText.clear();
    // The fields refer to the stored copy, not to the caller's record, whose room is used again
    // for the next line.
    LoadFieldsLater(QByteArrayView(out, out ? length : 0));
}

// Here FRecordLength counts UTF-16 units. A longer record is cut without splitting a surrogate
// pair and encoded again; a shorter one is stored as it came. The strict decoding comes first, so
// malformed input raises its error before anything is stored.
void TStructRecord::StoreFixedWidth(int LineNo, const QByteArray &record)
{
    QString text = plat::decodeUtf8Strict(record);
    if (text.size() > FRecordLength) {
        text.truncate(cutLength(text, 0, FRecordLength));
        PutRecord(QByteArrayView(text.toUtf8()));
    } else {
        PutRecord(QByteArrayView(record));
    }
    if (FAddReference)
        FOrgPosList.push_back(LineNo);
    FCursor = FMaintainData ? FCount : 1;
    // The record is already stored, so an error while the fields are filled or tested does not
    // remove it.
    try {
        LoadFieldsFromText(std::move(text));
        if (FCheckFieldValue)
            TestStoredFields();
    } catch (const std::exception &) {
    }
}

void TStructRecord::StoreAnsi(int LineNo, const QByteArray &record)
{
    // The length counts bytes in this mode, not characters as in StoreFixedWidth, which matches
    // the byte columns cut by LoadFieldsFromAnsi.
    const QByteArray stored = record.left(FRecordLength);
    PutRecord(QByteArrayView(stored));
    if (FAddReference)
        FOrgPosList.push_back(LineNo);
    FCursor = FMaintainData ? FCount : 1;
    try {
        LoadFieldsFromAnsi(stored);
        if (FCheckFieldValue)
            TestStoredFields();
    } catch (const std::exception &) {
    }
}

void TStructRecord::StoreTextRecord(int LineNo, const TAnsiText &record)
{
    TAnsiText text = record;
    if (FAddReference) {
        // Cutting or padding to FRecordLength puts the line number at a fixed place, where the
        // 7-wide field added by BuildDefinition reads it.
        text.resize(size_t(std::max(FRecordLength, 0)), ' ');
        const std::string number = std::to_string(LineNo);
        if (number.size() < 7)
            text.append(7 - number.size(), ' ');
        text += number;
    }
    if (FMaintainData || FRecordList.empty())
        FRecordList.push_back(std::move(text));
    else
        FRecordList[0] = std::move(text);
    FCount = int(FRecordList.size());
    FCursor = FMaintainData ? FCount : 1;
    try {
        LoadFieldsFromAnsi(QByteArray::fromStdString(FRecordList[size_t(FCursor - 1)]));
    } catch (const std::exception &) {
    }
}

// Adds to FMisMatchList without clearing it, so messages pile up over the records stored. The line
// number in a message is 0 when there is no line number field.
void TStructRecord::TestStoredFields()
{
    const qint64 lineNo = FLineNoField ? FFields.back()->AsNumber() : 0;
    for (const auto &field : FFields) {
        if (!field->ValueMatchDataType()) {
            FMisMatchList << QString::number(lineNo) + QStringLiteral("行") + field->FieldName() +
                                 QStringLiteral("之欄位資料不符合所定義之型態:") + field->AsString();
        }
    }
}

void TStructRecord::LoadFieldsFromText(QString text)
{
    FFieldsPending = false;
    // The text has to be in place before the slices are made, because the fields keep a pointer to
    // FCurrentText and not a copy. Changing it later without setting the slices again would shift
    // or break the values.
    FCurrentText = std::move(text);
    const qsizetype size = FCurrentText.size();
    qsizetype pos = 0;
    for (size_t i = 0; i < FFields.size(); ++i) {
        const qsizetype width = FFields[i]->FLength;
        // Fields of length 3 and 4 over "ABCDE" get units 0 to 2 and 3 to 4; a field that starts
        // at unit 5 or later is empty.
        if (pos >= size)
            FFields[i]->SetValueSlice(&FCurrentText, 0, 0);
        else
            FFields[i]->SetValueSlice(&FCurrentText, pos, std::min(width, size - pos));
        pos += width;
    }
}

// The fields from a compact record: each takes the next value up to the next "|", read as
// padded to its length; the fields after the last value stored are empty.
void TStructRecord::LoadCompactFields(QByteArrayView stored)
{
    FFieldsPending = false;
    const size_t count = FFields.size();
    if (count == 0)
        return;
    const char *data = stored.data();
    const qsizetype size = stored.size();
    size_t field = 0;
    qsizetype from = 0;
    forEachBar(data, size, [&](qsizetype bar) {
        // No bytes are copied: the field points into the record store and depends on that record
        // staying there.
        FFields[field]->SetStoredSlice(data + from, bar - from);
        from = bar + 1;
        // Stops the scan once all fields have a value. From "A|B||12" four fields take A, B, an
        // empty value and 12.
        return ++field < count;
    });
    // The last value has no bar after it, so the scan does not deliver it and it is taken here.
    if (field < count)
        FFields[field++]->SetStoredSlice(data + from, size - from);
    for (; field < count; ++field)
        FFields[field]->SetStoredSlice(data, 0);
}

// Columns are cut by bytes and decoded one by one. An error names the index of the field; the
// fields before it already hold the new values.
void TStructRecord::LoadFieldsFromAnsi(const QByteArray &bytes)
{
    FFieldsPending = false;
    qsizetype pos = 0;
    for (size_t i = 0; i < FFields.size(); ++i) {
        const int length = FFields[i]->FLength;
        try {
            FFields[i]->SetAsString(pos < bytes.size() ? plat::fromAnsi(bytes.mid(pos, length)) : QString());
        } catch (const std::exception &) {
            throw Exception(
                plat::format(QStringLiteral("FetchDataToFields error: %d "), {plat::fmtArg(int(i))}));
        }
        pos += length;
    }
}

// A cursor outside the records leaves the fields as they are. The byte store goes first: the text
// list is looked at when the byte store is empty.
void TStructRecord::LoadCurrentRecord()
{
    const qsizetype index = qsizetype(FCursor) - 1;
    if (index < 0)
        return;
    if (!FRecords.IsEmpty()) {
        if (index >= FRecords.Count())
            return;
        const bool compact = FRecords.IsCompact(index);
        if (StructEncodingMode == 2) {
            LoadFieldsFromAnsi(compact ? PaddedRecordBytes(index) : StoredBytes(index));
            return;
        }
        if (compact) { // well-formed UTF-8 since it was stored
            FCurrentText.clear();
            LoadFieldsLater(FRecords.At(index));
            return;
        }
        QString text;
        try {
            text = plat::decodeUtf8Strict(StoredBytes(index));
        } catch (const std::exception &) {
            // The record is decoded as a whole here, so the error cannot name a field and reports
            // index 0.
            throw Exception(plat::format(QStringLiteral("FetchDataToFields error: %d "), {plat::fmtArg(0)}));
        }
        LoadFieldsFromText(std::move(text));
    } else if (index < qsizetype(FRecordList.size())) {
        LoadFieldsFromAnsi(QByteArray::fromStdString(FRecordList[size_t(index)]));
    }
}

bool TStructRecord::KeyIsTested() const
{
    // Keys of two or more fields are tested. With none or one, FetchData skips the test and the
    // check methods report the records as unique.
    return FPrimary.size() > 1;
}

// The values are joined with no separator; their padding keeps them apart. With fields of length
// 2, "A" and "BC" give "A BC", while "AB" and "C" give "ABC ".
QString TStructRecord::CurrentKey() const
{
    QString key;
    for (const QString &name : FPrimary)
        key += FieldByName(name)->AsString();
    return key;
}

// Names the record for a message: by its line number when that field exists, otherwise by the
// whole record text.
QString TStructRecord::CurrentLineText() const
{
    if (FLineNoField)
        return FFields.back()->Text();
    if (FRecords.IsEmpty())
        return plat::fromAnsi(QByteArray::fromStdString(CurrentRecord()));
    return plat::decodeUtf8(CurrentRecordBytes());
}

// Lists the second and later records of a key, not the first. The walk moves the cursor to the
// last record and raises the scroll event on the way; an empty store counts as unique.
bool TStructRecord::CheckUnique()
{
    FDuplicateLines.clear();
    if (!FActiveRecord || !KeyIsTested())
        return true;
    QSet<QString> seen;
    bool unique = true;
    First();
    while (!FEof) {
        const QString key = CurrentKey();
        if (seen.contains(key)) {
            FDuplicateLines << plat::trim(CurrentLineText());
            unique = false;
        } else {
            seen.insert(key);
        }
        Next();
    }
    return unique;
}

// The set belongs to the caller, so keys can be compared over several calls or record types. A key
// of blanks counts as unique and is not remembered.
bool TStructRecord::CheckAllRecordUnique(QSet<QString> &currentIds, QStringList &duplicatedIds)
{
    if (!KeyIsTested())
        return true;
    const QString key = CurrentKey();
    if (plat::trim(key).isEmpty())
        return true;
    if (currentIds.contains(key)) {
        duplicatedIds << CurrentLineText();
        return false;
    }
    currentIds.insert(key);
    return true;
}

// Clears the old messages first, then walks the store as CheckUnique does, so the cursor ends on
// the last record.
bool TStructRecord::ExistErrorDataType()
{
    FMisMatchList.clear();
    if (!FActiveRecord)
        return false;
    First();
    while (!FEof) {
        TestStoredFields();
        Next();
    }
    return !FMisMatchList.isEmpty();
}

void TStructRecord::RequestData(TComponent *Sender)
{
    DoDataRequest(Sender);
}

void TStructRecord::DoDataRequest(TComponent *Receiver)
{
    if (OnDataRequest)
        OnDataRequest(this, Receiver, CurrentRecord());
}

void TStructRecord::DoRecordScrollBytes()
{
    if (OnRecordScrollBytes)
        OnRecordScrollBytes(this, CurrentRecordBytes());
}

// Writes the fields back into the current record of the text store; byte records are left
// untouched.
void TStructRecord::Update()
{
    const qsizetype index = qsizetype(FCursor) - 1;
    if (FCount <= 0 || !FRecords.IsEmpty() || index < 0 || index >= qsizetype(FRecordList.size()))
        return;
    QString joined;
    for (size_t i = 0; i < FFields.size(); ++i) {
        // The line number is not part of the data: it stays in the tail that is kept below.
        if (FLineNoField && i + 1 == FFields.size())
            break;
        joined += FFields[i]->AsString();
    }
    const size_t length = size_t(std::max(FRecordLength, 0));
    std::string data = plat::toAnsi(joined).left(qsizetype(length)).toStdString();
    data.resize(length, ' ');
    TAnsiText &current = FRecordList[size_t(index)];
    // With FRecordLength 10 and a stored record of 17 bytes, the first 10 are replaced and the
    // last 7, the line number, are kept.
    current = data + (current.size() > length ? current.substr(length) : std::string());
}

// ---------------------------------------------------------------------------------------
// The data file as a read stream, buffered: the position is that of the next unread byte.

class TRecordFileReader
{
public:
    // The size is taken once at opening, so bytes added to the file later are not read.
    explicit TRecordFileReader(const QString &name) : FFile(name)
    {
        if (!FFile.open(QIODevice::ReadOnly))
            throw EStreamError(QStringLiteral("無法開啟資料檔:") + name + QStringLiteral(" (") +
                               FFile.errorString() + QLatin1Char(')'));
        FSize = FFile.size();
    }

    qint64 Position() const { return FPos; }
    qint64 Size() const { return FSize; }

    // No record file has lines anywhere near this long; one that does is refused before it
    // is held in memory.
    static constexpr qsizetype MaxLineBytes = qsizetype(1) << 20;

    // The bytes up to the next terminator (which is consumed), or to the end of the file, into
    // record (whose room is used again). Raises EStreamError for a line longer than MaxLineBytes.
    void ReadLine(QByteArray &record, TLineTerminator terminator, int lineNo)
    {
        qsizetype scanned = 0; // bytes after FHead known to hold no terminator start
        for (;;) {
            // Fetched again on each pass, because Fill may move the buffer and resets FHead.
            const char *data = FBuf.constData() + FHead;
            const qsizetype available = FBuf.size() - FHead;
            const qsizetype found =
                terminator == ltLF ? findLF(data, available, scanned) : findCRLF(data, available, scanned);
            // One more byte is allowed while nothing is found: a line of just MaxLineBytes may
            // already have its "\r" in the buffer while the "\n" is still to be read.
            if (found > MaxLineBytes || (found < 0 && available > MaxLineBytes + 1))
                throw EStreamError(QStringLiteral("第%1行資料超過%2位元組").arg(lineNo).arg(MaxLineBytes));
            if (found >= 0)
                return take(record, found, terminator == ltLF ? 1 : 2);
            // For CRLF the last byte is looked at again, as it may be a "\r" whose "\n" comes with
            // the next chunk. The offset counts from FHead, so it still fits after Fill has moved
            // the unread bytes to the front.
            scanned = terminator == ltLF ? available : std::max<qsizetype>(available - 1, 0);
            // At the end of the file the rest is the last line, even without a terminator.
            if (!Fill())
                return take(record, FBuf.size() - FHead, 0);
        }
    }

    // The next `length` bytes, or fewer at the end of the file, into record.
    void ReadBlock(QByteArray &record, int length)
    {
        // No terminator is looked for or skipped: line breaks between fixed-length records would
        // count as record bytes.
        while (FBuf.size() - FHead < length && Fill()) {
        }
        take(record, std::min<qsizetype>(length, FBuf.size() - FHead), 0);
    }

private:
    static qsizetype findLF(const char *data, qsizetype size, qsizetype from)
    {
        const void *hit = from < size ? std::memchr(data + from, '\n', size_t(size - from)) : nullptr;
        return hit ? static_cast<const char *>(hit) - data : -1;
    }

    static qsizetype findCRLF(const char *data, qsizetype size, qsizetype from)
    {
        while (from + 1 < size) {
            // Leaves out the last byte, so reading data[at + 1] stays inside the buffer.
            const void *hit = std::memchr(data + from, '\r', size_t(size - 1 - from));
            if (!hit)
                return -1;
            const qsizetype at = static_cast<const char *>(hit) - data;
            if (data[at + 1] == '\n')
                return at;
            // A "\r" not followed by "\n" is part of the line: in "\r\r\n" the search goes on and
            // returns 1.
            from = at + 1;
        }
        return -1;
    }

    void take(QByteArray &record, qsizetype length, qsizetype terminatorLength)
    {
        record.resize(length); // no new room while the old one is big enough and not shared
        if (length > 0)
            std::memcpy(record.data(), FBuf.constData() + FHead, size_t(length));
        // FHead and FPos must move together: Fill works out the next file offset from their
        // difference.
        FHead += length + terminatorLength;
        FPos += length + terminatorLength;
    }

    bool Fill()
    {
        constexpr qint64 chunk = 1 << 16;
        // The file has been read up to the next unread byte plus what is still buffered.
        const qint64 readPos = FPos + (FBuf.size() - FHead);
        const qint64 wanted = std::min(chunk, FSize - readPos);
        if (wanted <= 0)
            return false;
        // Dropping the consumed bytes keeps the buffer to the unread rest plus one chunk, however
        // long the file is.
        if (FHead > 0) {
            FBuf.remove(0, FHead);
            FHead = 0;
        }
        const qsizetype old = FBuf.size();
        FBuf.resize(old + qsizetype(wanted));
        const qint64 got = FFile.read(FBuf.data() + old, wanted);
        if (got < 0)
            throw EStreamError(QStringLiteral("讀取資料檔有誤:") + FFile.fileName() + QStringLiteral(" (") +
                               FFile.errorString() + QLatin1Char(')'));
        FBuf.resize(old + qsizetype(got));
        if (got == 0) {
            // Lowering the size makes Eof true once the buffered bytes are used up; otherwise a
            // reading loop would not end.
            FSize = readPos; // the file became shorter since it was opened
            return false;
        }
        return true;
    }

    QFile FFile;
    qint64 FSize = 0;
    qint64 FPos = 0;
    QByteArray FBuf;
    qsizetype FHead = 0;
};

// ---------------------------------------------------------------------------------------
// TStructFile

TStructFile::TStructFile(TComponent *owner) : TComponent(owner) {}

TStructFile::~TStructFile()
{
    CloseStream();
    for (TStructRecord *record : FFeedBack) {
        // A record type may have been added through AddFeedBack while its own link names another
        // file, and that link must stay.
        if (record->FStructFile == this)
            record->FStructFile = nullptr;
    }
}

// Editing follows the direction, and switching it off ends the undo cache too. On an open file the
// records are not loaded until it is opened again.
void TStructFile::SetBiDirection(bool value)
{
    FBiDirection = value;
    FCanUpdate = value;
    if (!value)
        FCacheUpdate = false;
}

void TStructFile::SetDataFileName(const QString &name)
{
    if (name != FFileName && !(ComponentState() & csLoading) && FActive)
        Close();
    FFileName = name;
    // What was known about the encoding belongs to the data read before, so the flag is dropped
    // even when the name is the same.
    FDataIsUtf8 = false;
}

void TStructFile::SetLeakedRecord(TStructRecord *record)
{
    FLeakedData = record;
    if (record)
        FreeNotification(record);
}

void TStructFile::SetLoadingErrorRecord(TStructRecord *record)
{
    FLoadingErrorData = record;
    if (record)
        FreeNotification(record);
}

void TStructFile::SetActive(bool value)
{
    // While the component loads, the file name and other properties may not be set yet, so the
    // wish is kept and Loaded carries it out.
    if (ComponentState() & csLoading) {
        FActivateOnLoaded = value;
        return;
    }
    if (!value) {
        CloseStream();
        return;
    }
    if (!FActive)
        OpenStream();
}

// A file that does not exist leaves the object inactive without an error, so callers must look at
// Active. In two-way mode all records are read into memory here and the first one is offered.
void TStructFile::OpenStream()
{
    FStopLoadingRecord = false;
    if (!QFileInfo::exists(FFileName))
        return;
    FFileStream = std::make_unique<TRecordFileReader>(FFileName);
    FActive = true;
    FCount = FSkipCount = 0;
    FCursor = 0;
    if (FBiDirection)
        ReadAllRecords();
    FStopLoadingRecord = false;
}

// The linked record types see nothing during this pass; records reach them when the cursor moves.
// An error closes the file, so no half-read list remains.
void TStructFile::ReadAllRecords()
{
    try {
        while (FFileStream && !Eof() && !FStopLoadingRecord)
            ReadRecord();
    } catch (...) {
        CloseStream();
        throw;
    }
    FCount = int(FRecordBytes.size());
    FCursor = FCount > 0 ? 1 : 0;
    if (FCursor > 0)
        ScrollToCursor();
}

// Drops the records held and the undo list. FCurrentRecordBytes is left alone, so the last record
// can still be read after closing.
void TStructFile::CloseStream()
{
    FRecordBytes.clear();
    FDirtyRecList.clear();
    FCount = FSkipCount = 0;
    FCursor = 0;
    FFileStream.reset();
    FActive = false;
}

void TStructFile::Loaded()
{
    TComponent::Loaded();
    if (FActivateOnLoaded) {
        FActivateOnLoaded = false;
        SetActive(true);
    }
}

void TStructFile::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != opRemove)
        return;
    FFeedBack.erase(
        std::remove_if(FFeedBack.begin(), FFeedBack.end(),
                       [component](TStructRecord *r) { return static_cast<TComponent *>(r) == component; }),
        FFeedBack.end());
    if (FLeakedData && static_cast<TComponent *>(FLeakedData) == component)
        FLeakedData = nullptr;
    if (FLoadingErrorData && static_cast<TComponent *>(FLoadingErrorData) == component)
        FLoadingErrorData = nullptr;
}

TAnsiText TStructFile::CurrentRecord() const
{
    return FCurrentRecordBytes.toStdString();
}

bool TStructFile::Execute()
{
    return ExecuteLoop(nullptr, 0, false);
}

bool TStructFile::Execute(plat::ProgressSink *progress, int recordCount)
{
    return ExecuteLoop(progress, recordCount, true);
}

bool TStructFile::ExecuteLoop(plat::ProgressSink *progress, int recordCount, bool pump)
{
    try {
        // Has to come before Open, which in two-way mode already offers the first record and would
        // settle the layout by the old decision.
        ResetSeparatedRecordDecision();
        if (FActive)
            Close();
        Open();
        if (progress) {
            progress->setMaximum(recordCount);
            progress->setPosition(0);
        }
        while (FActive && !Eof()) {
            if (progress)
                progress->step();
            // Handlers run here may close the file; Next then returns at once and the loop
            // condition ends the run.
            if (pump)
                plat::pumpEvents();
            Next();
        }
        return true;
    } catch (const std::exception &e) {
        // The file name is formatted alone: the caught message may hold "%".
        throw Exception(messageOf(e) + QLatin1Char('\r') +
                        plat::format(QStringLiteral("批次載入資料檔:%s有誤"), {FFileName}));
    }
}

void TStructFile::Open()
{
    if (ComponentState() & csLoading)
        return;
    if (FActive)
        Close();
    SetActive(true);
}

void TStructFile::Close()
{
    SetActive(false);
}

bool TStructFile::Eof() const
{
    if (!FFileStream)
        return true;
    // True already with one byte left: in a file of 100 bytes, position 99 is the end, so a single
    // byte after the last terminator makes no record. An empty file is at its end from the start.
    return FFileStream->Position() >= FFileStream->Size() - 1;
}

bool TStructFile::Bof() const
{
    return !FBiDirection || (FCursor == 1 && FActive);
}

void TStructFile::ReadRecord()
{
    FValidRecord = true;
    QByteArray &record = FReadBytes;
    if (FFileMode == fmFixedLength) {
        if (FRecordLength <= 0)
            throw Exception(
                plat::format(QStringLiteral("記錄長度%d必需為大於0之整數"), {plat::fmtArg(FRecordLength)}));
        FFileStream->ReadBlock(record, FRecordLength);
    } else {
        FFileStream->ReadLine(record, StructLineTerminator, FCount + FSkipCount + 1);
    }
    // Skipped records are counted too, so the number is the record's place in the file and not
    // among the accepted ones.
    const int lineNo = FCount + FSkipCount + 1;
    bool accept = true;
    bool terminate = false;
    if (OnLoadingRecordWithBytes)
        OnLoadingRecordWithBytes(this, lineNo, record, accept, terminate);
    if (!accept) {
        FValidRecord = false;
        // A refused record goes to the error store alone; FValidRecord keeps DoDataScroll from
        // offering it to the linked types.
        if (FLoadingErrorData)
            FLoadingErrorData->AddGarbageData(lineNo, record);
    }
    if (terminate)
        FStopLoadingRecord = true;
    if (FValidRecord) {
        FCurrentRecordBytes.swap(FReadBytes); // the last record's room takes the next one
        // QByteArray shares its data, so keeping the record costs no copy here; the shared room is
        // not overwritten by the next read.
        if (FBiDirection)
            FRecordBytes.push_back(FCurrentRecordBytes);
        ++FCount;
    } else {
        ++FSkipCount;
    }
}

void TStructFile::Next()
{
    if (!FActive)
        return;
    try {
        if (FBiDirection) {
            // On the last record the cursor stays, and that record is offered once more.
            FCursor = std::min(FCursor + 1, FCount);
            ScrollToCursor();
            return;
        }
        ReadRecord();
        // The record for which the handler asked to stop is not offered; the file is closed first.
        if (FStopLoadingRecord)
            Close();
        else
            DoDataScroll();
    } catch (const std::exception &e) {
        throw Exception(messageOf(e));
    }
}

void TStructFile::First()
{
    if (!FBiDirection || !FActive)
        return;
    FCursor = FCount > 0 ? 1 : 0;
    ScrollToCursor();
}

void TStructFile::Last()
{
    if (!FBiDirection || !FActive)
        return;
    FCursor = FCount;
    ScrollToCursor();
}

void TStructFile::Prior()
{
    if (!FBiDirection || !FActive)
        return;
    // With no records this gives 0, which ScrollToCursor ignores.
    FCursor = std::min(std::max(FCursor - 1, 1), FCount);
    ScrollToCursor();
}

void TStructFile::ScrollToCursor()
{
    if (FCursor < 1 || FCursor > int(FRecordBytes.size()))
        return;
    FCurrentRecordBytes = FRecordBytes[size_t(FCursor - 1)];
    // Kept records were all accepted, but the last one read may have been refused and have left
    // the flag false.
    FValidRecord = true;
    DoDataScroll();
}

void TStructFile::DoDataScroll()
{
    // In two-way mode the number is the place among the accepted records, so it falls behind the
    // file's line number once records have been skipped.
    const int lineNo = FBiDirection ? FCursor : FCount + FSkipCount;
    if (OnDataBytesScroll)
        OnDataBytesScroll(this, lineNo, FCurrentRecordBytes);
    if ((ComponentState() & csDesigning) || !FValidRecord)
        return;
    bool leaked = true;
    // The destructor clears the flag even when a handler or FetchData throws, so it cannot stay
    // set after the offering.
    struct Offering
    {
        bool &flag;
        ~Offering() { flag = false; }
    } offering{FOffering};
    FOffering = true;
    // By index: a handler may unlink a record type meanwhile.
    for (size_t i = 0; i < FFeedBack.size(); ++i)
        FFeedBack[i]->FetchData(lineNo, FCurrentRecordBytes, leaked);
    if (leaked && FLeakedData)
        FLeakedData->AddGarbageData(lineNo, FCurrentRecordBytes);
}

void TStructFile::AddFeedBack(TStructRecord *record)
{
    // A second entry would have the same record offered to that type twice.
    if (!record || std::find(FFeedBack.begin(), FFeedBack.end(), record) != FFeedBack.end())
        return;
    FFeedBack.push_back(record);
    FreeNotification(record);
}

void TStructFile::DelFeedBack(TStructRecord *record)
{
    FFeedBack.erase(std::remove(FFeedBack.begin(), FFeedBack.end(), record), FFeedBack.end());
}

// All editing methods start from this test and do nothing, without an error, when it fails.
bool TStructFile::CanEdit() const
{
    return FActive && FBiDirection && FCanUpdate;
}

// Callers pass a position counted from 1 and call this before the change. For an update or a
// delete, data is the old record, which RollBack puts back. Nothing is noted during a rollback, or
// the undoing would itself be queued.
void TStructFile::Remember(int position, TOpMode operation, const QByteArray &data)
{
    if (FCacheUpdate && !FProcessCache)
        FDirtyRecList.emplace_back(position, operation, data);
}

void TStructFile::Append(const QByteArray &record)
{
    if (!CanEdit())
        return;
    Remember(int(FRecordBytes.size()) + 1, opAppendData, record);
    FRecordBytes.push_back(record);
    FCount = int(FRecordBytes.size());
    FCursor = FCount;
    ScrollToCursor();
}

void TStructFile::Insert(const QByteArray &record)
{
    if (!CanEdit())
        return;
    // The limits let it work with an empty list, where cursor 0 becomes position 1, and let
    // RollBack restore a deleted last record: with two left, position 3 is still allowed.
    const int position = std::min(std::max(FCursor, 1), int(FRecordBytes.size()) + 1);
    Remember(position, opInsertData, record);
    FRecordBytes.insert(FRecordBytes.begin() + (position - 1), record);
    FCount = int(FRecordBytes.size());
    FCursor = position;
    ScrollToCursor();
}

void TStructFile::Update(const QByteArray &record)
{
    if (!CanEdit() || FCursor < 1 || FCursor > int(FRecordBytes.size()))
        return;
    Remember(FCursor, opUpdateData, FRecordBytes[size_t(FCursor - 1)]);
    FRecordBytes[size_t(FCursor - 1)] = record;
    ScrollToCursor();
}

void TStructFile::Delete()
{
    if (!CanEdit() || FCursor < 1 || FCursor > int(FRecordBytes.size()))
        return;
    Remember(FCursor, opDeleteData, FRecordBytes[size_t(FCursor - 1)]);
    FRecordBytes.erase(FRecordBytes.begin() + (FCursor - 1));
    FCount = int(FRecordBytes.size());
    // The cursor stays in place and so shows the record that followed; after deleting the last one
    // it moves to the new last, or to 0 when none is left.
    FCursor = std::min(FCursor, FCount);
    ScrollToCursor();
}

void TStructFile::RollBack()
{
    struct Guard
    {
        bool &flag;
        ~Guard() { flag = false; }
    } guard{FProcessCache};
    FProcessCache = true;
    std::vector<TCacheByteRecord> items;
    // The queue is emptied first, and the guard resets FProcessCache however the method ends.
    items.swap(FDirtyRecList);
    // Newest change first, since each position was valid in the list as it stood at that moment.
    // After appending record 4 and deleting record 1, record 1 goes back in before record 4 is
    // removed.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        // Insert, Update and Delete work at the cursor, so it must be set for each step. They also
        // scroll, so the linked record types are offered the records that come up during the
        // undoing.
        FCursor = item->Position;
        switch (item->Operation) {
        case opDeleteData:
            Insert(item->Data);
            break;
        case opUpdateData:
            Update(item->Data);
            break;
        case opAppendData:
        case opInsertData:
            Delete();
            break;
        case opNone:
            break;
        }
    }
}

// The changes are already in FRecordBytes; this just gives up the chance to undo them and writes
// nothing to the data file.
void TStructFile::Commit()
{
    FDirtyRecList.clear();
}

TAnsiText TStructFile::Items(int index) const
{
    if (index < 0 || index >= int(FRecordBytes.size()))
        throw Exception(plat::format(QStringLiteral("List index out of bounds (%d)"), {plat::fmtArg(index)}));
    return FRecordBytes[size_t(index)].toStdString();
}

void TStructFile::SetItems(int index, const TAnsiText &record)
{
    if (index < 0 || index >= int(FRecordBytes.size()))
        throw Exception(plat::format(QStringLiteral("List index out of bounds (%d)"), {plat::fmtArg(index)}));
    if (!CanEdit())
        return;
    // The index counts from 0 but undo positions count from 1. The cursor does not move and no
    // scroll is raised, so FCurrentRecordBytes keeps its old content even when the current record
    // is replaced.
    Remember(index + 1, opUpdateData, FRecordBytes[size_t(index)]);
    FRecordBytes[size_t(index)] = QByteArray::fromStdString(record);
}
