#pragma once

#include "Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;

// The record store and cursor under the stream code tables. Its storage follows ParsingMode
// when it is created: character storage (ParsingMode other than 0) keeps the records as texts
// in memory and rewrites the whole stream from them when a record is posted; byte storage (0)
// keeps fixed-size records in the stream itself, deleted ones only marked until Pack.
//
// Byte storage encodes its records in UTF-16LE behind the mark FF FE when WideCharFormat is
// set (RecordSize then counts bytes, two per character), otherwise in the ANSI code page.

enum TDataSetState
{
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert
};

// Every refusal of the record stream; the text begins with "RecordStream錯誤: ".
class ERecordStreamError final : public Exception
{
public:
    using Exception::Exception;
};

// Ascending list of distinct stream positions (delete marks, line starts).
class TPosList final
{
public:
    int Count() const { return int(FItems.size()); }
    // The position at Index, -1 for an index out of range.
    qint64 GetItems(int Index) const;
    // Inserts in order; an existing position is not added twice.
    void Add(qint64 Pos);
    // True with Return its index when Pos is in the list; otherwise false with Return the
    // index of the last entry below it (-1 when none).
    bool SearchNearPos(qint64 Pos, int &Return) const;
    int IndexOf(qint64 Pos) const;
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    // How many entries are below Pos.
    int CountBelow(qint64 Pos) const;

private:
    std::vector<qint64> FItems;
};

class TRecordStream;
// Sender and the bytes of the current record, which the handler may change.
using TRecordStreamReadWrite = std::function<void(TRecordStream *Sender, QByteArray &Data)>;

class TRecordStream
{
public:
    TRecordStream();
    virtual ~TRecordStream();
    TRecordStream(const TRecordStream &) = delete;
    TRecordStream &operator=(const TRecordStream &) = delete;

    // Character storage or byte storage, fixed when the stream is created.
    bool CharStorage() const { return FCharStorage; }

    // Attaching reads the records (the stream is not owned; an unopened device is opened for
    // reading and writing); none detaches.
    QIODevice *DataStream() const { return FDataStream; }
    void SetDataStream(QIODevice *Stream);

    const QString &CurrentRecordStr() const { return FCurrentRecordStr; }
    void SetCurrentRecordStr(const QString &Value) { FCurrentRecordStr = Value; }
    const QByteArray &RecordData() const { return FRecordData; }
    void SetRecordData(const QByteArray &Value);

    TDataSetState State() const { return FState; }
    bool Active() const { return FState != dsInactive; }
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    int RecNo() const;
    void SetRecNo(int Value);
    int RecordCount() const;

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool TextLineMode() const { return FTextLineMode; }
    void SetTextLineMode(bool Value);
    bool WideCharFormat() const { return FWideCharFormat; }
    void SetWideCharFormat(bool Value);
    quint32 RecordSize() const { return FRecordSize; }
    // Taken only while inactive; more than 65,535 is refused.
    void SetRecordSize(quint32 Value);
    qint64 BeginPos() const { return FBeginPos; }
    // The current record's offset in the stream (byte storage).
    qint64 CurrentPos() const { return FPos; }

    bool batchPost() const { return FbatchPost; }
    void SetbatchPost(bool Value) { FbatchPost = Value; }
    int boundCountForceWrite() const { return FboundCountForceWrite; }
    void SetboundCountForceWrite(int Value) { FboundCountForceWrite = Value < 1 ? 1 : Value; }

    const TRecordStreamReadWrite &OnDataRead() const { return FOnDataRead; }
    void SetOnDataRead(TRecordStreamReadWrite Handler) { FOnDataRead = std::move(Handler); }
    const TRecordStreamReadWrite &OnDataWrite() const { return FOnDataWrite; }
    void SetOnDataWrite(TRecordStreamReadWrite Handler) { FOnDataWrite = std::move(Handler); }

    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void First();
    void Prior();
    void Next();
    void Last();
    void Clear();
    void FlushBatchPost();
    void Pack();

    // The cursor with the current record, for operations that walk the records and must
    // leave everything as it was.
    struct TCursor
    {
        int RecNo = -1;
        qint64 Pos = 0;
        bool Bof = true;
        bool Eof = true;
        QString Current;
        QByteArray Data;
    };
    TCursor SaveCursor() const;
    void RestoreCursor(const TCursor &Cursor);

protected:
    virtual void InitBeginPos();
    virtual void BlankRecord();
    virtual void ReadRecord(bool Notify);
    virtual void WriteRecord();

private:
    void AttachText(QIODevice *Stream);
    void AttachBytes(QIODevice *Stream);
    void Detach();
    void CollectLineStarts();
    bool MovesAllowed() const;
    void MoveTo(int Value);
    void PositionAt(int Index);
    qint64 StreamSize() const;
    qint64 LastLivePos() const;
    void CheckWritable() const;
    void PostText();
    void PostBytes();
    void WriteAllRecords();
    void EmptyStream();
    void WriteAt(qint64 Pos, const QByteArray &Data);
    QByteArray ReadAt(qint64 Pos, qint64 Length) const;
    void PackBytes();
    void NotifyRead();
    void NotifyWrite();

    bool FCharStorage;
    QStringList FTxtTmpList;
    QString FCurrentRecordStr;
    int FRecNo = -1;
    QIODevice *FDataStream = nullptr;
    bool FBof = true;
    bool FEof = true;
    TDataSetState FState = dsInactive;
    bool FReadOnly = false;
    bool FTextLineMode = false;
    bool FWideCharFormat;
    QByteArray FRecordData;
    quint32 FRecordSize = 0;
    qint64 FBeginPos = 0;
    qint64 FPos = 0;
    TRecordStreamReadWrite FOnDataRead;
    TRecordStreamReadWrite FOnDataWrite;
    TPosList FDeleteMarkList;
    TPosList FLineHeadList;
    bool FbatchPost = false;
    int FboundCountForceWrite = 2147483647;
};
