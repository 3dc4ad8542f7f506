#include "RecordStream.h"

#include "EngineModes.h"
#include "TextCompat.h"

#include <QBuffer>
#include <QFileDevice>

#include <algorithm>
#include <utility>

namespace {
const QString ErrReadOnly = QStringLiteral("RecordStream錯誤: ReadOnly屬性被設定, 不允許刪除、修改或新增.");
const QString ErrNotBrowse = QStringLiteral("RecordStream錯誤: State不是在dsBrowse中.");
const QString ErrNotInactive = QStringLiteral("RecordStream錯誤: State不是在dsInactive中.");
const QString ErrFormat = QStringLiteral("RecordStream錯誤: 檔案格式錯誤.");
const QString ErrPack = QStringLiteral("RecordStream錯誤: 進行重整時產生錯誤.");
const QString ErrIo = QStringLiteral("RecordStream錯誤: 資料串流無法讀寫.");

constexpr quint32 MaxRecordSize = 65535;
// The length is passed explicitly so that size() is 3; AttachText uses it to step over the mark,
// and line mode writes the same bytes back.
const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);
const QByteArray WideMark("\xFF\xFE", 2);

// Text lines as a text list splits them: CR LF, LF or CR end a line; a line break at the very
// end does not start another line.
QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        lines.append(text.mid(start, end - start));
        // CR LF is stepped over as one break; otherwise the LF would yield an empty line of its
        // own. The text a, CR LF, CR LF, b gives three lines: "a", "" and "b".
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return lines;
}

// Brings a text to exactly width UTF-16 code units, cutting on the right or adding blanks.
// Padded("AB", 4) gives "AB" and two blanks, Padded("ABCDE", 4) gives "ABCD". PositionAt and RecNo
// do not depend on it; it serves character storage only.
QString Padded(const QString &text, qsizetype width)
{
    if (text.size() >= width)
        return text.left(width);
    return text + QString(width - text.size(), QLatin1Char(' '));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TPosList

qint64 TPosList::GetItems(int Index) const
{
    if (Index < 0 || Index >= Count())
        return -1;
    return FItems[size_t(Index)];
}

void TPosList::Add(qint64 Pos)
{
    // lower_bound finds the slot by binary search, so the list stays ascending whatever the order
    // of the calls. PositionAt and PackBytes walk it front to back and depend on that order.
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), Pos);
    if (it == FItems.end() || *it != Pos)
        FItems.insert(it, Pos);
}

bool TPosList::SearchNearPos(qint64 Pos, int &Return) const
{
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), Pos);
    if (it != FItems.end() && *it == Pos) {
        Return = int(it - FItems.begin());
        return true;
    }
    // The iterator stands on the first entry not below Pos, so the one before it is the nearest
    // below. With 10, 20, 40 and Pos 30 the iterator is at index 2 and Return becomes 1; with Pos
    // 5 it is at 0 and Return becomes -1.
    Return = int(it - FItems.begin()) - 1;
    return false;
}

int TPosList::IndexOf(qint64 Pos) const
{
    int index = -1;
    return SearchNearPos(Pos, index) ? index : -1;
}

void TPosList::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FItems.erase(FItems.begin() + Index);
}

int TPosList::CountBelow(qint64 Pos) const
{
    return int(std::lower_bound(FItems.begin(), FItems.end(), Pos) - FItems.begin());
}

// ---------------------------------------------------------------------------------------------
// TRecordStream: construction, properties

TRecordStream::TRecordStream() : FCharStorage(ParsingMode != 0), FWideCharFormat(FCharStorage) {}

// The device belongs to the caller and is neither closed nor written here, so records posted in
// batch mode must have been flushed before the object goes away.
TRecordStream::~TRecordStream()
{
    FState = dsInactive;
    FDataStream = nullptr;
}

// Read-only and line mode are tied together: switching read-only off also ends line mode, and
// switching line mode on forces read-only. The editing calls refuse a read-only stream, so they do
// not run on records that are lines of varying length.
void TRecordStream::SetReadOnly(bool Value)
{
    if (Value == FReadOnly)
        return;
    if (FState != dsInactive)
        throw ERecordStreamError(ErrNotInactive);
    FReadOnly = Value;
    if (!Value)
        FTextLineMode = false;
}

void TRecordStream::SetTextLineMode(bool Value)
{
    if (Value == FTextLineMode)
        return;
    if (FState != dsInactive)
        throw ERecordStreamError(ErrNotInactive);
    FTextLineMode = Value;
    if (Value)
        FReadOnly = true;
}

// Character storage ignores the call and keeps the value given by the constructor, on which the
// mark test in AttachText relies. In byte storage FBeginPos follows the flag, 2 leaving room for
// the mark ahead of the first record.
void TRecordStream::SetWideCharFormat(bool Value)
{
    if (FCharStorage || Value == FWideCharFormat)
        return;
    if (FState != dsInactive)
        throw ERecordStreamError(ErrNotInactive);
    FWideCharFormat = Value;
    FBeginPos = Value ? 2 : 0;
}

void TRecordStream::SetRecordSize(quint32 Value)
{
    // The limit is tested before the state, so a value that is too large raises even while a
    // stream is attached, whereas a permitted one is then silently ignored.
    if (Value > MaxRecordSize)
        throw ERecordStreamError(
            QStringLiteral("RecordStream錯誤: 記錄長度%1超過%2.").arg(Value).arg(MaxRecordSize));
    if (Value == FRecordSize || FState != dsInactive)
        return;
    FRecordSize = Value;
    if (FCharStorage) {
        FCurrentRecordStr = Padded(FCurrentRecordStr, Value);
        FRecordData = FCurrentRecordStr.toUtf8();
    } else {
        FRecordData.resize(Value, '\0');
    }
}

void TRecordStream::SetRecordData(const QByteArray &Value)
{
    if (FCharStorage) {
        FCurrentRecordStr = plat::decodeUtf8(Value).left(FRecordSize);
        FRecordData = FCurrentRecordStr.toUtf8();
    } else {
        FRecordData = Value;
        FRecordData.resize(FRecordSize, '\0');
    }
}

int TRecordStream::RecordCount() const
{
    if (FState == dsInactive)
        return 0;
    if (FCharStorage)
        return int(FTxtTmpList.size());
    if (FTextLineMode)
        return FLineHeadList.Count();
    if (FRecordSize == 0)
        return 0;
    const qint64 body = StreamSize() - FBeginPos;
    if (body <= 0)
        return 0;
    // A short last slot counts as a record, and marked slots are taken off. With slots of 10
    // bytes, a body of 25 bytes and one mark, this gives 2 + 1 - 1 = 2.
    const qint64 whole = body / FRecordSize;
    const qint64 count = whole + (body % FRecordSize ? 1 : 0) - FDeleteMarkList.Count();
    return int(std::max<qint64>(count, 0));
}

int TRecordStream::RecNo() const
{
    if (FState == dsInactive)
        return -1;
    if (FCharStorage)
        return FRecNo;
    if (FTextLineMode)
        return FLineHeadList.IndexOf(FPos);
    if (FRecordSize == 0)
        return -1;
    // The slot number less the deleted slots before it, the inverse of PositionAt. With slots of
    // 10 bytes from offset 0, marks at 10 and 20 and FPos 30, this gives 3 - 2 = 1.
    return int((FPos - FBeginPos) / FRecordSize) - FDeleteMarkList.CountBelow(FPos);
}

// ---------------------------------------------------------------------------------------------
// Attaching and detaching

void TRecordStream::SetDataStream(QIODevice *Stream)
{
    if (Stream == FDataStream)
        return;
    if (!Stream) {
        Detach();
        return;
    }
    // Checked before anything is touched, so a refused attach leaves the stream as it was.
    if (FState != dsInactive)
        throw ERecordStreamError(ErrNotInactive);
    if (!Stream->isOpen() && !Stream->open(QIODevice::ReadWrite))
        throw ERecordStreamError(ErrIo);
    if (FCharStorage)
        AttachText(Stream);
    else
        AttachBytes(Stream);
}

void TRecordStream::AttachText(QIODevice *Stream)
{
    if (!Stream->seek(0))
        throw ERecordStreamError(ErrIo);
    const QByteArray bytes = Stream->readAll();
    QStringList records;
    if (!bytes.isEmpty()) {
        const bool utf16Mark = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
        // FWideCharFormat is true in character storage, so this refuses a text that starts with a
        // UTF-16 mark of either byte order; the rest is decoded as UTF-8.
        if (utf16Mark == FWideCharFormat)
            throw ERecordStreamError(ErrFormat);
        QString text = plat::decodeUtf8Strict(bytes.startsWith(Utf8Bom) ? bytes.mid(Utf8Bom.size()) : bytes);
        if (FTextLineMode) {
            records = SplitTextLines(text);
        } else {
            if (FRecordSize == 0)
                throw ERecordStreamError(ErrFormat);
            // A lone record followed by two more characters is taken as one record with a line
            // ending. With FRecordSize 80, a text of 82 characters loses its last two; uncut, they
            // would become a second record of length 2.
            if (FRecordSize > 2 && text.size() == qsizetype(FRecordSize) + 2)
                text.chop(2);
            records.reserve(text.size() / FRecordSize + 1);
            for (qsizetype at = 0; at < text.size(); at += FRecordSize)
                records.append(text.mid(at, FRecordSize));
        }
    }
    // Members are assigned only after the text has been decoded and split, so an exception above
    // leaves the object inactive and without a device.
    FDataStream = Stream;
    FTxtTmpList = std::move(records);
    FCurrentRecordStr = FTxtTmpList.isEmpty() ? QString() : FTxtTmpList.front();
    FRecordData = FCurrentRecordStr.toUtf8();
    FRecNo = -1;
    FState = dsBrowse;
    FBof = false;
    FEof = false;
    First();
}

void TRecordStream::AttachBytes(QIODevice *Stream)
{
    // An empty device is accepted in either format. Otherwise the first two bytes must agree with
    // FWideCharFormat; peek leaves the read position where it is.
    if (Stream->size() > 0) {
        if (!Stream->seek(0))
            throw ERecordStreamError(ErrIo);
        const bool marked = Stream->peek(2) == WideMark;
        if (marked != FWideCharFormat)
            throw ERecordStreamError(ErrFormat);
    }
    FDataStream = Stream;
    FBeginPos = FWideCharFormat ? 2 : 0;
    FPos = FBeginPos;
    FDeleteMarkList.Clear();
    FLineHeadList.Clear();
    // Needs FDataStream and FBeginPos already set, since the scan reads through ReadAt and starts
    // behind the mark.
    if (FTextLineMode)
        CollectLineStarts();
    FRecordData = QByteArray(FRecordSize, '\0');
    FState = dsBrowse;
    FBof = false;
    FEof = false;
    First();
}

// Lists the offset of the first character of each line that has one. Blank lines get no entry,
// because a run of breaks only keeps atLineStart set: "ab", CR LF, CR LF, "cd" in single bytes
// gives the offsets 0 and 6.
void TRecordStream::CollectLineStarts()
{
    const int unit = FWideCharFormat ? 2 : 1;
    const QByteArray bytes = ReadAt(0, StreamSize());
    bool atLineStart = true;
    for (qsizetype at = FBeginPos; at + unit <= bytes.size(); at += unit) {
        ushort code = uchar(bytes[at]);
        if (unit == 2)
            code = ushort(code | (uchar(bytes[at + 1]) << 8));
        // A unit with the value 26 ends the scan, so text behind it adds no lines.
        if (code == 26)
            break;
        if (code == '\r' || code == '\n') {
            atLineStart = true;
            continue;
        }
        if (atLineStart)
            FLineHeadList.Add(at);
        atLineStart = false;
    }
}

void TRecordStream::Detach()
{
    // An open Append or Edit has to be posted or cancelled first; a detach in the middle of a
    // change is refused and leaves everything in place.
    if (FState != dsBrowse)
        throw ERecordStreamError(ErrNotBrowse);
    FTxtTmpList.clear();
    BlankRecord();
    FState = dsInactive;
    FBof = true;
    FEof = true;
    FRecNo = -1;
    FLineHeadList.Clear();
    FDataStream = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Moving

bool TRecordStream::MovesAllowed() const
{
    if (FState == dsBrowse)
        return true;
    // Byte storage refuses, character storage ignores a move outside browsing.
    if (!FCharStorage)
        throw ERecordStreamError(ErrNotBrowse);
    return false;
}

void TRecordStream::SetRecNo(int Value)
{
    if (MovesAllowed())
        MoveTo(Value);
}

// An index outside the records sets Bof or Eof and is clamped to the nearest end, so a record is
// still loaded when there is one. With 3 records, MoveTo(3) sets Eof and loads record 2. With
// none, the current record is blanked.
void TRecordStream::MoveTo(int Value)
{
    const int count = RecordCount();
    FBof = Value < 0;
    FEof = Value > count - 1;
    int target = Value;
    if (FBof)
        target = 0;
    else if (FEof)
        target = count - 1;
    if (FCharStorage)
        FRecNo = target;
    else
        PositionAt(target);
    if (count > 0)
        ReadRecord(true);
    else
        BlankRecord();
}

void TRecordStream::PositionAt(int Index)
{
    if (FTextLineMode) {
        FPos = (Index >= 0 && Index < FLineHeadList.Count()) ? FLineHeadList.GetItems(Index) : FBeginPos;
        return;
    }
    const qint64 size = StreamSize();
    if (Index < 0 || FRecordSize == 0 || size - FBeginPos <= qint64(FRecordSize)) {
        InitBeginPos();
        FPos = FBeginPos;
        return;
    }
    qint64 pos = FBeginPos + qint64(Index) * FRecordSize;
    // Turns a live index into an offset by stepping over each mark at or before the position
    // reached so far; this works only because marks ascend. With slots of 10 bytes, marks at 10
    // and 20 and index 1, pos goes 10, 20, 30.
    for (int i = 0; i < FDeleteMarkList.Count(); ++i) {
        if (FDeleteMarkList.GetItems(i) <= pos)
            pos += FRecordSize;
    }
    FPos = pos >= size ? LastLivePos() : pos;
}

qint64 TRecordStream::LastLivePos() const
{
    const qint64 body = StreamSize() - FBeginPos;
    if (body <= 0 || FRecordSize == 0)
        return FBeginPos;
    // body - 1 keeps a body that ends on a boundary from pointing one slot too far: with slots of
    // 10 bytes, both 25 and 30 bytes give offset 20. Marked slots are then skipped backwards, no
    // further than FBeginPos.
    qint64 pos = FBeginPos + ((body - 1) / FRecordSize) * FRecordSize;
    while (pos > FBeginPos && FDeleteMarkList.IndexOf(pos) >= 0)
        pos -= FRecordSize;
    return pos;
}

void TRecordStream::First()
{
    if (!MovesAllowed())
        return;
    if (RecordCount() > 0)
        MoveTo(0);
    // Standing on the first record is not yet Bof, and a stream just attached is not at Eof, even
    // when it is empty and nothing was loaded.
    FBof = false;
    FEof = false;
}

void TRecordStream::Last()
{
    if (!MovesAllowed())
        return;
    MoveTo(RecordCount() - 1);
    FBof = false;
    FEof = false;
}

void TRecordStream::Next()
{
    if (!MovesAllowed())
        return;
    const int current = RecNo();
    // Eof is raised only by a step beyond the last record, so a loop that runs until Eof still
    // handles that last record.
    if (current < RecordCount() - 1)
        MoveTo(current + 1);
    else
        FEof = true;
}

void TRecordStream::Prior()
{
    if (!MovesAllowed())
        return;
    MoveTo(RecNo() - 1);
    if (RecNo() == 0)
        FBof = true;
    else
        ReadRecord(true);
}

// State, records and delete marks are not part of the snapshot. It fits a walk that only moves and
// reads; after a change to the records the saved position may belong to another one.
TRecordStream::TCursor TRecordStream::SaveCursor() const
{
    return TCursor{FRecNo, FPos, FBof, FEof, FCurrentRecordStr, FRecordData};
}

void TRecordStream::RestoreCursor(const TCursor &Cursor)
{
    FRecNo = Cursor.RecNo;
    FPos = Cursor.Pos;
    FBof = Cursor.Bof;
    FEof = Cursor.Eof;
    FCurrentRecordStr = Cursor.Current;
    FRecordData = Cursor.Data;
}

// ---------------------------------------------------------------------------------------------
// Reading and writing the current record

void TRecordStream::NotifyRead()
{
    if (FOnDataRead)
        FOnDataRead(this, FRecordData);
}

void TRecordStream::NotifyWrite()
{
    if (FOnDataWrite)
        FOnDataWrite(this, FRecordData);
}

void TRecordStream::InitBeginPos()
{
    if (!FWideCharFormat) {
        FBeginPos = 0;
        return;
    }
    FBeginPos = 2;
    if (FCharStorage || !FDataStream)
        return;
    // Writes the mark over the first two bytes when they differ. AttachBytes has refused a
    // non-empty device without the mark, so this serves a device that is still empty.
    if (ReadAt(0, 2) != WideMark)
        WriteAt(0, WideMark);
    FPos = std::max<qint64>(FPos, FBeginPos);
}

void TRecordStream::BlankRecord()
{
    if (FCharStorage) {
        FCurrentRecordStr = QString(FRecordSize, QLatin1Char(' '));
        FRecordData = FCurrentRecordStr.toUtf8();
    } else {
        FRecordData = QByteArray(FRecordSize, '\0');
    }
    NotifyRead();
}

void TRecordStream::ReadRecord(bool Notify)
{
    if (FCharStorage) {
        const int count = int(FTxtTmpList.size());
        if (Notify && FRecNo < 0 && count > 0)
            MoveTo(0);
        if (FRecNo >= 0 && FRecNo < count) {
            FCurrentRecordStr = FTxtTmpList[FRecNo];
            FRecordData = FCurrentRecordStr.toUtf8();
        } else {
            FRecordData.clear();
        }
    } else {
        // The buffer is filled with zeros at full slot size first, so a short last record reads as
        // its own bytes followed by zeros.
        FRecordData = QByteArray(FRecordSize, '\0');
        const QByteArray bytes = ReadAt(FPos, FRecordSize);
        std::copy(bytes.begin(), bytes.end(), FRecordData.begin());
    }
    if (Notify)
        NotifyRead();
}

void TRecordStream::WriteRecord()
{
    if (!FCharStorage) {
        QByteArray bytes = FRecordData;
        bytes.resize(FRecordSize, '\0');
        if (FWideCharFormat && StreamSize() < FBeginPos)
            InitBeginPos();
        WriteAt(FPos, bytes);
        NotifyWrite();
        return;
    }
    if (FRecordSize == 0)
        return;
    // The whole text is rewritten from offset 0. Emptying the device first keeps the end of a
    // longer old text from remaining behind a shorter new one.
    EmptyStream();
    // In batch mode the stream is written by FlushBatchPost.
    if (FbatchPost)
        return;
    WriteAllRecords();
    NotifyWrite();
}

void TRecordStream::FlushBatchPost()
{
    if (!FCharStorage)
        return;
    if (FRecordSize != 0 && FDataStream) {
        EmptyStream();
        WriteAllRecords();
    }
    NotifyWrite();
}

// Writes every record. Line mode: each record and CR LF. Otherwise the records one after the
// other, each brought to the shape of the first: when that one ends in CR LF, a record of
// another length loses its line breaks, is padded with blanks or cut to the first one's
// length less two, and gets CR LF; otherwise it is padded or cut to the first one's length.
void TRecordStream::WriteAllRecords()
{
    if (!FDataStream)
        return;
    QString text;
    if (FTextLineMode) {
        for (const QString &record : std::as_const(FTxtTmpList))
            text += record + QLatin1String("\r\n");
        const QByteArray bytes = text.toUtf8();
        WriteAt(0, ParsingMode == 1 ? Utf8Bom + bytes : bytes);
        return;
    }
    if (!FTxtTmpList.isEmpty()) {
        const qsizetype width = FTxtTmpList.front().size();
        const bool lineEnded = FTxtTmpList.front().endsWith(QLatin1String("\r\n"));
        for (QString &record : FTxtTmpList) {
            // The list itself is corrected, so memory and device hold the same records afterwards.
            // If the first record is "ABC" with CR LF, width is 5, and a record "X" becomes "X",
            // two blanks and CR LF.
            if (record.size() == width)
                continue;
            if (lineEnded) {
                QString body = record;
                body.remove(QLatin1String("\r\n"));
                record = Padded(body, width - 2) + QLatin1String("\r\n");
            } else {
                record = Padded(record, width);
            }
        }
        text.reserve(width * FTxtTmpList.size());
        for (const QString &record : std::as_const(FTxtTmpList))
            text += record;
    }
    WriteAt(0, text.toUtf8());
}

// ---------------------------------------------------------------------------------------------
// Editing

void TRecordStream::CheckWritable() const
{
    if (FReadOnly)
        throw ERecordStreamError(ErrReadOnly);
    if (FState != dsBrowse)
        throw ERecordStreamError(ErrNotBrowse);
}

void TRecordStream::Append()
{
    CheckWritable();
    BlankRecord();
    FState = dsInsert;
}

void TRecordStream::Edit()
{
    CheckWritable();
    FState = dsEdit;
    if (!FCharStorage)
        return;
    const int count = int(FTxtTmpList.size());
    // With nothing to edit the call turns into an insert, so the following Post adds the first
    // record.
    if (count == 0) {
        FState = dsInsert;
        return;
    }
    // The current text is loaded again from the list, so a new value has to be set after Edit; one
    // set before it is overwritten here.
    FRecNo = std::clamp(FRecNo, 0, count - 1);
    FCurrentRecordStr = FTxtTmpList[FRecNo];
    FRecordData = FCurrentRecordStr.toUtf8();
}

void TRecordStream::Post()
{
    if (FReadOnly)
        throw ERecordStreamError(ErrReadOnly);
    // The destructor of the guard returns the state to dsBrowse even if writing throws. A
    // read-only refusal comes before the guard exists and leaves the state alone.
    struct BackToBrowse
    {
        TDataSetState &state;
        ~BackToBrowse() { state = dsBrowse; }
    } guard{FState};
    if (FCharStorage)
        PostText();
    else
        PostBytes();
}

void TRecordStream::PostText()
{
    const int count = int(FTxtTmpList.size());
    if (FState == dsInsert || count == 0) {
        FTxtTmpList.append(FCurrentRecordStr);
    } else {
        FRecNo = std::clamp(FRecNo, 0, count - 1);
        FTxtTmpList[FRecNo] = FCurrentRecordStr;
    }
    WriteRecord();
    const int total = int(FTxtTmpList.size());
    FEof = total == 0 || FRecNo == total - 1;
    FBof = FRecNo == 0;
    // In batch mode the list is written out each time its size leaves remainder 1. With a bound of
    // 100 that happens at 1, 101 and 201 records; what is posted in between waits for
    // FlushBatchPost.
    if (FbatchPost && total % FboundCountForceWrite == 1)
        FlushBatchPost();
}

void TRecordStream::PostBytes()
{
    if (FRecordSize == 0)
        return;
    if (FState == dsInsert) {
        if (FWideCharFormat && StreamSize() < FBeginPos)
            InitBeginPos();
        // A shorter last record is completed, so that the new one starts on a record boundary.
        const qint64 body = std::max<qint64>(StreamSize() - FBeginPos, 0);
        // Rounds up to whole slots: with slots of 10 bytes, a body of 25 bytes gives (25 + 9) / 10
        // = 3, so the new record goes to offset 30 behind the mark, if there is one.
        const qint64 slots = (body + FRecordSize - 1) / FRecordSize;
        FPos = FBeginPos + slots * FRecordSize;
    }
    WriteRecord();
    const int current = RecNo();
    const int total = RecordCount();
    FEof = total == 0 || current == total - 1;
    FBof = current == 0;
}

// Append and Edit leave the position as it was, so reading the record there again discards the
// changed values.
void TRecordStream::Cancel()
{
    const int count = RecordCount();
    const int current = RecNo();
    if (count > 0 && current >= 0 && current < count)
        ReadRecord(true);
    FState = dsBrowse;
}

void TRecordStream::Delete()
{
    CheckWritable();
    if (FCharStorage) {
        const int count = int(FTxtTmpList.size());
        if (FRecNo >= 0 && FRecNo < count)
            FTxtTmpList.removeAt(FRecNo);
        else
            FRecNo = std::min(FRecNo, count - 1);
        MoveTo(std::max(FRecNo, 0));
        WriteRecord();
        return;
    }
    const int count = RecordCount();
    if (count == 0)
        return;
    const int index = RecNo();
    FDeleteMarkList.Add(FPos);
    // After the mark one record fewer is live, so count - 2 is the last valid index. Deleting
    // record 4 of 5 moves to 3; deleting record 1 stays at 1, which is now the following record.
    MoveTo(std::max(std::min(index, count - 2), 0));
}

void TRecordStream::Clear()
{
    if (!FCharStorage && FDataStream) {
        if (FReadOnly)
            throw ERecordStreamError(ErrReadOnly);
        EmptyStream();
        FDeleteMarkList.Clear();
        FLineHeadList.Clear();
        InitBeginPos();
        FPos = FBeginPos;
    }
    FTxtTmpList.clear();
    FRecNo = -1;
    FBof = true;
    FEof = true;
}

void TRecordStream::Pack()
{
    if (FCharStorage)
        return;
    if (FReadOnly)
        throw ERecordStreamError(ErrReadOnly);
    if (FState != dsBrowse)
        throw ERecordStreamError(ErrNotBrowse);
    InitBeginPos();
    if (FDeleteMarkList.Count() == 0)
        return;
    // Taken before the slots move, while the marks still match their offsets. The marks are
    // dropped only after PackBytes has succeeded, and then the live index finds the same record
    // again.
    const int current = RecNo();
    try {
        PackBytes();
    } catch (const std::exception &) {
        throw ERecordStreamError(ErrPack);
    }
    FDeleteMarkList.Clear();
    MoveTo(std::max(std::min(current, RecordCount() - 1), 0));
}

// Copies every live whole record down over the deleted ones and cuts the stream after them.
void TRecordStream::PackBytes()
{
    const qint64 slots = (StreamSize() - FBeginPos) / FRecordSize;
    qint64 to = FBeginPos;
    int mark = 0;
    // Slots and marks both ascend, so one pass with a single mark index is enough. Because to is
    // at most from, no slot is overwritten before it is read. With slots of 10 bytes, four of them
    // and a mark at 10, offset 20 goes to 10, 30 goes to 20, and the stream is cut at 30.
    for (qint64 slot = 0; slot < slots; ++slot) {
        const qint64 from = FBeginPos + slot * FRecordSize;
        while (mark < FDeleteMarkList.Count() && FDeleteMarkList.GetItems(mark) < from)
            ++mark;
        if (mark < FDeleteMarkList.Count() && FDeleteMarkList.GetItems(mark) == from)
            continue;
        if (to != from)
            WriteAt(to, ReadAt(from, FRecordSize));
        to += FRecordSize;
    }
    // QIODevice has no call to shorten a device, so only buffers and files can be cut; another
    // kind of device raises.
    if (auto *buffer = qobject_cast<QBuffer *>(FDataStream)) {
        buffer->buffer().truncate(to);
        buffer->seek(0);
    } else if (auto *file = qobject_cast<QFileDevice *>(FDataStream)) {
        if (!file->resize(to))
            throw ERecordStreamError(ErrIo);
    } else {
        throw ERecordStreamError(ErrIo);
    }
}

// ---------------------------------------------------------------------------------------------
// The stream

qint64 TRecordStream::StreamSize() const
{
    return FDataStream ? FDataStream->size() : 0;
}

void TRecordStream::EmptyStream()
{
    if (!FDataStream)
        return;
    if (!FDataStream->isWritable())
        throw ERecordStreamError(ErrIo);
    if (auto *buffer = qobject_cast<QBuffer *>(FDataStream)) {
        buffer->buffer().clear();
        buffer->seek(0);
        return;
    }
    if (auto *file = qobject_cast<QFileDevice *>(FDataStream)) {
        if (file->resize(0) && file->seek(0))
            return;
    }
    throw ERecordStreamError(ErrIo);
}

void TRecordStream::WriteAt(qint64 Pos, const QByteArray &Data)
{
    // A write that takes fewer bytes than given counts as a failure, just like a refused seek.
    if (!FDataStream || !FDataStream->seek(Pos) || FDataStream->write(Data) != Data.size())
        throw ERecordStreamError(ErrIo);
}

// A range that starts at or behind the end gives an empty array, and one that crosses the end
// gives fewer bytes than asked for; ReadRecord fills the gap itself.
QByteArray TRecordStream::ReadAt(qint64 Pos, qint64 Length) const
{
    if (!FDataStream || Length <= 0 || Pos >= FDataStream->size())
        return {};
    if (!FDataStream->seek(Pos))
        throw ERecordStreamError(ErrIo);
    return FDataStream->read(Length);
}
