#pragma once

// Record types and record files: a TStructRecord describes one kind of line by a
// field-definition text, keeps the lines it claims in one record store and cuts them into
// TXField values when its cursor moves; a TStructFile streams a data file record by record
// and offers every accepted record to the record types linked to it.

#include "Component.h"
#include "EngineModes.h"
#include "LongText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class ProgressSink;
}

class TStructRecord;
class TStructFile;

// "8-bit text" of the text-form operations: bytes in the ANSI code page.
using TAnsiText = std::string;

// One field definition of a record type.
struct TRecordDef
{
    QString DefName;
    QString DefType;
    int DefLength = 0;
    QString DefRemark;
};

enum TXFDataType
{
    dtString,
    dtNumber,
    dtDate
};

// The process-wide decision whether stored records are "|"-separated: taken on the first
// record stored after a record file starts a load, kept until the next load starts.
enum class TSeparatedDecision
{
    Pending,
    Separated,
    FixedWidth
};
void ResetSeparatedRecordDecision();
TSeparatedDecision SeparatedRecordDecision();

// Line terminator of the record files' line mode (CR LF unless changed).
enum TLineTerminator
{
    ltCRLF,
    ltLF
};
extern TLineTerminator StructLineTerminator;

// One field of a record type: its value as text (UTF-8 bytes), offered padded, trimmed or
// as a number.
class TXField
{
public:
    TXField(const TRecordDef &definition, TStructRecord *owner);
    virtual ~TXField();
    TXField(const TXField &) = delete;
    TXField &operator=(const TXField &) = delete;

    // The value padded on the right with blanks to DataLen characters (a longer value whole).
    // Raises EEncodingError when the value bytes are not UTF-8.
    QString AsString() const;
    void SetAsString(const QString &value);
    // The value without blanks and control characters at its end.
    QString BeautifyStr() const;
    // dtString and dtDate: AsString; dtNumber: the value, padded on the left with "0" to
    // DataLen when the whole value reads as an integer above 0, else as it stands.
    QString Text() const;
    // The trimmed value read as far as it reads as an integer (0 when nothing reads).
    qint64 AsNumber() const;
    void SetAsNumber(qint64 value);
    // The trimmed value as a number, 0 when it is none.
    float AsFloat() const;
    void SetAsFloat(float value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &value);
    // The value's UTF-8 bytes without the blanks that pad a loaded value to DataLen, and without
    // a copy where the value is a part of a record the record type stores: valid until the
    // field or its record type changes. Tests of digits, amounts and IDs read these.
    QByteArrayView Utf8() const;
    // AsString as an argument of a pattern, without a text made of an ASCII value.
    TPatternArg AsStringArg() const;
    // Text as an argument of a pattern, the same way.
    TPatternArg TextArg() const;

    int DataLen() const { return FLength; }
    const QString &DataRemark() const { return FRemark; }
    TXFDataType FieldDataType() const { return FDataType; }
    const QString &FieldName() const { return FFieldName; }
    TStructRecord *Owner() const { return FOwner; }

    // Empties the value and the fill text.
    void ResetField();
    // Sets the fill text to DataLen copies of c.
    void FillFieldWithChar(QChar c);
    // Tests the fill text against the data type (blank fill text: true).
    bool ValueMatchDataType() const;

private:
    friend class TStructRecord;
    // The value as a part of the owner's current record text, which the owner keeps and
    // re-cuts into every field whenever it changes (a fixed-width record).
    void SetValueSlice(const QString *text, qsizetype from, qsizetype length)
    {
        DropOwnValue();
        FSlab = text;
        FValueFrom = from;
        FValueLength = length;
        FTextValid = true;
        FBytesValid = false;
    }
    // The value as a part of the record the owner stores, well-formed UTF-8, read as padded
    // with blanks to FLength (a value of a "|"-separated record).
    void SetStoredSlice(const char *bytes, qsizetype length)
    {
        DropOwnValue();
        FStored = bytes;
        FStoredLength = length;
        FPadded = true;
        FTextValid = false;
        FBytesValid = false;
    }
    // Drops what the field held of its own only when there is something to drop: loading
    // sets every field of every record.
    void DropOwnValue()
    {
        if (!FDataBytes.isEmpty())
            FDataBytes = QByteArray();
        if (!FValueText.isEmpty())
            FValueText = QString();
        FSlab = nullptr;
        FStored = nullptr;
        FStoredLength = 0;
        FPadded = false;
    }
    QStringView ValueView() const;
    QByteArrayView Utf8FromText() const;
    // Cuts the owner's stored record into its fields when that waits for a first read.
    void Sync() const;

    TStructRecord *FOwner = nullptr;
    QString FFieldName;
    TXFDataType FDataType = dtString;
    int FLength = 0;
    QString FRemark;
    // The value: bytes, a text, a part of the owner's current record text or a part of the
    // record it stores, whichever was set last; the other forms are made on demand.
    mutable QByteArray FDataBytes;
    mutable QString FValueText;
    const QString *FSlab = nullptr; // the owner's current record text, or none
    const char *FStored = nullptr;  // the value in the owner's stored record, or none
    qsizetype FStoredLength = 0;
    mutable qsizetype FValueFrom = 0;
    mutable qsizetype FValueLength = 0;
    mutable bool FBytesValid = true;
    mutable bool FTextValid = true;
    bool FPadded = false; // the stored value stands for itself padded with blanks to FLength
    QString FData;        // fill text
};

using TRecordChangeBytesNotifyEvent =
    std::function<void(TStructRecord *Sender, int LineNo, const QByteArray &CurrentRecord, bool &AcceptData)>;
using TRecordChangeNotifyEvent =
    std::function<void(TStructRecord *Sender, int LineNo, const TAnsiText &CurrentRecord, bool &AcceptData)>;
using TRecordScrollBytesNotifyEvent =
    std::function<void(TStructRecord *Sender, const QByteArray &CurrentRecord)>;
using TRecordScrollNotifyEvent = std::function<void(TStructRecord *Sender, const TAnsiText &CurrentRecord)>;
using TRecordRequestNotifyEvent =
    std::function<void(TStructRecord *Sender, TComponent *Receiver, const TAnsiText &CurrentRecord)>;
using TRecordBeforeAddRecordNotifyEvent =
    std::function<void(TStructRecord *Sender, QByteArray &CurrentRecord)>;

// The byte-form records of one record type, back to back in a few large blocks with one
// small entry per record, so that a million records cost no million heap blocks. A record
// is either plain (its bytes as given) or compact: the values of a "|"-separated line,
// unpadded, joined by "|" (which no value holds).
class TRecordArena
{
public:
    TRecordArena() = default;
    TRecordArena(const TRecordArena &) = delete;
    TRecordArena &operator=(const TRecordArena &) = delete;

    qsizetype Count() const { return qsizetype(FEntries.size()); }
    bool IsEmpty() const { return FEntries.empty(); }
    // Room for one more record of `length` bytes, which the caller fills.
    char *Append(qsizetype length, bool compact);
    // Room for a record of `length` bytes that takes the place of the first one (whose bytes
    // stay in their block until Clear or Reset).
    char *ReplaceFirst(qsizetype length, bool compact);
    QByteArrayView At(qsizetype index) const;
    bool IsCompact(qsizetype index) const { return FEntries[size_t(index)].Compact != 0; }
    // Drops every record and frees the blocks.
    void Clear();
    // Drops every record and keeps one block for the next.
    void Reset();

private:
    struct TEntry
    {
        quint32 Block;
        quint32 Offset;
        quint32 Length : 31;
        quint32 Compact : 1;
    };
    struct TBlock
    {
        std::unique_ptr<char[]> Data;
        qsizetype Size = 0;
    };
    TEntry Reserve(qsizetype length, bool compact);

    std::vector<TBlock> FBlocks;
    qsizetype FUsed = 0;  // bytes used in the last block
    qsizetype FTotal = 0; // bytes of all blocks
    std::vector<TEntry> FEntries;
};

// One record type: a definition built from FieldDefineText when the form holding it has been
// loaded (BeginLoading/EndLoading), the records it claimed, and a 1-based cursor over them.
class TStructRecord : public TComponent
{
public:
    static constexpr const char *LineNoFieldName = "FromLineNo";

    explicit TStructRecord(TComponent *owner = nullptr);
    ~TStructRecord() override;

    // Published properties.
    bool AddReferenceLineNo() const { return FAddReference; }
    void SetAddReferenceLineNo(bool value) { FAddReference = value; }
    bool CheckFieldValue() const { return FCheckFieldValue; }
    void SetCheckFieldValue(bool value) { FCheckFieldValue = value; }
    int Count() const { return FCount; }
    bool FetchUniqueError() const { return FFetchUniqueError; }
    void SetFetchUniqueError(bool value) { FFetchUniqueError = value; }
    int FieldCount() const { return int(FFields.size()); }
    const QStringList &FieldDefineText() const { return FFieldDefText; }
    void SetFieldDefineText(const QStringList &lines);
    // Kept as a name only: a definition is always built from FieldDefineText.
    const QString &FieldFileName() const { return FFileName; }
    void SetFieldFileName(const QString &name) { FFileName = name; }
    bool LoadDataFromDFS() const { return FLoadDataFromDFS; }
    void SetLoadDataFromDFS(bool value);
    bool MaintainData() const { return FMaintainData; }
    void SetMaintainData(bool value);
    const QStringList &MatchField() const { return FMatchFields; }
    void SetMatchField(const QStringList &value) { FMatchFields = value; }
    int MinLength() const { return FMinLength; }
    void SetMinLength(int value) { FMinLength = value; }
    int RecordLength() const { return FRecordLength; }
    const QString &RecordName() const { return FFieldId; }
    void SetRecordName(const QString &name) { FFieldId = name; }
    TStructFile *StructFile() const { return FStructFile; }
    void SetStructFile(TStructFile *file);
    const QString &Unique() const { return FUniqueFields; }
    void SetUnique(const QString &fields);

    TRecordRequestNotifyEvent OnDataRequest;
    TRecordChangeNotifyEvent OnRecordFetch;
    TRecordChangeBytesNotifyEvent OnRecordFetchBytes;
    TRecordScrollNotifyEvent OnRecordScroll; // declared; never fired
    TRecordScrollBytesNotifyEvent OnRecordScrollBytes;
    TRecordBeforeAddRecordNotifyEvent OnRecordBeforeAddRecord;

    // Public read-only properties.
    bool ActiveRecord() const { return FActiveRecord; }
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    int RecNo() const { return FCursor; }
    TAnsiText CurrentRecord() const;
    QByteArray CurrentRecordBytes() const;
    const QStringList &DuplicateLines() const { return FDuplicateLines; }
    const std::vector<TRecordDef> &FieldDefine() const { return FFieldDefine; }
    const std::vector<std::unique_ptr<TXField>> &Fields() const { return FFields; }

    void First();
    void Next();
    void Prior();
    void Last();

    TXField *FieldByName(const QString &name) const;
    TXField *FieldByIndex(int index) const;
    TRecordDef GetFieldDefine(int index) const;
    QString GetFieldNameByIndex(int index) const;
    QString ListAllField() const;
    QString FieldNameAndData() const;

    void Clear();
    void ClearFieldList();

    // Offers a record: OnRecordFetchBytes decides; a claimed record is stored and clears
    // LeakedData.
    void FetchData(int LineNo, const QByteArray &record, bool &LeakedData);
    void FetchData(int LineNo, const TAnsiText &record, bool &LeakedData);
    // Stores a record unconditionally.
    void AddGarbageData(int LineNo, const QByteArray &record);
    void AddGarbageData(int LineNo, const TAnsiText &record);

    // Lists in DuplicateLines every record whose key was seen earlier; false when any was.
    bool CheckUnique();
    // Tests the current record's key against currentIds (adding it when new); a repeated
    // key adds its FromLineNo text to duplicatedIds. True when the key is new.
    bool CheckAllRecordUnique(QSet<QString> &currentIds, QStringList &duplicatedIds);
    bool ExistErrorDataType();
    const QStringList &GetErrorDataList() const { return FMisMatchList; }
    bool MismatchValueExists() const { return !FMisMatchList.isEmpty(); }
    void RequestData(TComponent *Sender);
    // Writes the field texts back into the current text record, up to RecordLength.
    void Update();

protected:
    void Loaded() override;
    void Notification(TComponent *component, TOperation operation) override;
    virtual void DoDataRequest(TComponent *Receiver);
    virtual void DoRecordScrollBytes();

private:
    void BuildDefinition();
    void AddFieldDefinition(const QString &line);
    void AppendField(const TRecordDef &definition);
    void ParseUnique();
    void StoreRecord(int LineNo, const QByteArray &record);
    void StoreSeparated(int LineNo, const QByteArray &record);
    void StoreFixedWidth(int LineNo, const QByteArray &record);
    void StoreAnsi(int LineNo, const QByteArray &record);
    void StoreTextRecord(int LineNo, const TAnsiText &record);
    char *PutRecord(qsizetype length, bool compact);
    void PutRecord(QByteArrayView bytes);
    QByteArray StoredBytes(qsizetype index) const;
    QByteArray PaddedRecordBytes(qsizetype index) const;
    void TestStoredFields();
    void LoadFieldsFromText(QString text);
    void LoadCompactFields(QByteArrayView stored);
    // The fields of a stored "|"-separated record are cut from it when one of them is first
    // read, so that storing a record does not cut it.
    void LoadFieldsLater(QByteArrayView stored)
    {
        FPendingRecord = stored;
        FFieldsPending = true;
    }
    void LoadPendingFields()
    {
        FFieldsPending = false;
        LoadCompactFields(FPendingRecord);
    }
    void LoadFieldsFromAnsi(const QByteArray &bytes);
    void LoadCurrentRecord();
    bool HasLineNoField() const;
    bool KeyIsTested() const;
    QString CurrentKey() const;
    QString CurrentLineText() const;
    void AddTypeFindings();

    friend class TStructFile;
    friend class TXField;

    bool FActiveRecord = false;
    bool FAddReference = true;
    bool FBof = true;
    bool FCheckFieldValue = false;
    int FCount = 0;
    int FCursor = 0;
    QStringList FDuplicateLines;
    bool FEof = true;
    bool FFetchUniqueError = false;
    std::vector<TRecordDef> FFieldDefine;
    QStringList FFieldDefText;
    QString FFieldId;
    std::vector<std::unique_ptr<TXField>> FFields;
    QString FFileName;
    bool FLoadDataFromDFS = true;
    bool FMaintainData = true;
    QStringList FMatchFields;
    int FMinLength = 0;
    QStringList FMisMatchList;
    std::vector<int> FOrgPosList;
    std::vector<QString> FPrimary;
    QString FPrimayFields;
    int FRecordLength = 0;
    std::vector<TAnsiText> FRecordList;
    // The records stored as bytes; separated ones compact, padded only when read.
    TRecordArena FRecords;
    TStructFile *FStructFile = nullptr;
    bool FLineNoField = false;     // the line-number field closes the field list
    QString FCurrentText;          // the record text the fields are cut from
    QByteArrayView FPendingRecord; // the stored record the fields are to be cut from
    bool FFieldsPending = false;
    QString FUniqueFields;
    QSet<QString> FUniqueList;
};

inline void TXField::Sync() const
{
    if (FOwner && FOwner->FFieldsPending)
        FOwner->LoadPendingFields();
}

inline QByteArrayView TXField::Utf8() const
{
    Sync();
    if (FStored)
        return QByteArrayView(FStored, FStoredLength);
    return Utf8FromText();
}

enum TFileMode
{
    fmReadLine,
    fmFixedLength
};
enum TOpMode
{
    opInsertData,
    opAppendData,
    opDeleteData,
    opUpdateData,
    opNone
};

// One undo item of the both-direction mode.
class TCacheByteRecord
{
public:
    TCacheByteRecord() = default;
    TCacheByteRecord(int position, TOpMode operation, const QByteArray &data)
        : Position(position), Operation(operation), Data(data)
    {}
    int Position = 0;
    TOpMode Operation = opNone;
    QByteArray Data;
};

using TLoadingRecordWithBytesEvent =
    std::function<void(TStructFile *Sender, int LineNo, const QByteArray &CurrentRecord, bool &AcceptRecord,
                       bool &ForceTerminate)>;
using TLoadingRecordEvent =
    std::function<void(TStructFile *Sender, int LineNo, const TAnsiText &CurrentRecord, bool &AcceptRecord,
                       bool &ForceTerminate)>;
using TFileScrollBytesNotifyEvent =
    std::function<void(TStructFile *Sender, int LineNo, const QByteArray &CurrentRecord)>;
using TFileScrollNotifyEvent =
    std::function<void(TStructFile *Sender, int LineNo, const TAnsiText &CurrentRecord)>;

class TRecordFileReader;

// A record file: reads DataFileName record by record (lines ended by CR LF, or records of
// FileRecordLength bytes), lets OnLoadingRecordWithBytes accept, reject or stop, and offers
// each accepted record to the linked record types; unclaimed records go to LeakedRecord,
// rejected ones to LoadingErrorRecord. In both-direction mode the records are held in
// memory and can be edited and rolled back.
class TStructFile : public TComponent
{
public:
    explicit TStructFile(TComponent *owner = nullptr);
    ~TStructFile() override;

    // Published properties.
    bool BiDirection() const { return FBiDirection; }
    void SetBiDirection(bool value);
    bool CacheUpdate() const { return FCacheUpdate; }
    void SetCacheUpdate(bool value) { FCacheUpdate = value; }
    int Count() const { return FCount; }
    int Cursor() const { return FCursor; }
    const QString &DataFileName() const { return FFileName; }
    void SetDataFileName(const QString &name);
    TFileMode FileReadMode() const { return FFileMode; }
    void SetFileReadMode(TFileMode mode) { FFileMode = mode; }
    int FileRecordLength() const { return FRecordLength; }
    void SetFileRecordLength(int length) { FRecordLength = length; }
    TStructRecord *LeakedRecord() const { return FLeakedData; }
    void SetLeakedRecord(TStructRecord *record);
    TStructRecord *LoadingErrorRecord() const { return FLoadingErrorData; }
    void SetLoadingErrorRecord(TStructRecord *record);
    int MinRecordLength() const { return FMinLength; }
    void SetMinRecordLength(int length) { FMinLength = length; }

    TFileScrollNotifyEvent OnDataScroll; // declared; never fired
    TFileScrollBytesNotifyEvent OnDataBytesScroll;
    TLoadingRecordEvent OnLoadingRecord; // declared; never fired
    TLoadingRecordWithBytesEvent OnLoadingRecordWithBytes;

    bool Active() const { return FActive; }
    void SetActive(bool value);
    // Whether the data file is known to be well-formed UTF-8 because it was validated just
    // before (the verify road's format check): its records are then not validated again.
    // Setting DataFileName forgets it.
    bool DataIsUtf8() const { return FDataIsUtf8; }
    void SetDataIsUtf8(bool value) { FDataIsUtf8 = value; }
    // Whether a record offered now comes from such a file.
    bool OffersKnownUtf8() const { return FOffering && FDataIsUtf8; }
    TAnsiText CurrentRecord() const;
    const QByteArray &CurrentRecordBytes() const { return FCurrentRecordBytes; }
    void SetCurrentRecordBytes(const QByteArray &bytes) { FCurrentRecordBytes = bytes; }
    const std::vector<TStructRecord *> &LinkRecord() const { return FFeedBack; }

    // Reads the whole file from its start; a failure (also a line longer than 1 MiB in line
    // mode) is raised with the file name added.
    bool Execute();
    // The same, stepping progress once per record and letting the user interface breathe.
    bool Execute(plat::ProgressSink *progress, int recordCount);
    void Open();
    void Close();
    bool Eof() const;
    bool Bof() const;
    void Next();
    void First();
    void Last();
    void Prior();

    void AddFeedBack(TStructRecord *record);
    void DelFeedBack(TStructRecord *record);

    // Both-direction mode: editing at the cursor, undo and the records as 8-bit text.
    void Append(const QByteArray &record);
    void Insert(const QByteArray &record);
    void Update(const QByteArray &record);
    void Delete();
    void RollBack();
    void Commit();
    int DirtyCount() const { return int(FDirtyRecList.size()); }
    TAnsiText Items(int index) const;
    void SetItems(int index, const TAnsiText &record);

protected:
    void Loaded() override;
    void Notification(TComponent *component, TOperation operation) override;
    virtual void DoDataScroll();

private:
    void OpenStream();
    void CloseStream();
    void ReadAllRecords();
    void ReadRecord();
    bool CanEdit() const;
    void Remember(int position, TOpMode operation, const QByteArray &data);
    void ScrollToCursor();
    bool ExecuteLoop(plat::ProgressSink *progress, int recordCount, bool pump);

    bool FActive = false;
    bool FActivateOnLoaded = false;
    bool FBiDirection = false;
    bool FCacheUpdate = true;
    bool FCanUpdate = false;
    int FCount = 0;
    int FCursor = 0;
    std::vector<TStructRecord *> FFeedBack;
    std::vector<TCacheByteRecord> FDirtyRecList;
    std::unique_ptr<TRecordFileReader> FFileStream;
    TFileMode FFileMode = fmReadLine;
    QString FFileName;
    TStructRecord *FLeakedData = nullptr;
    TStructRecord *FLoadingErrorData = nullptr;
    int FMinLength = 0;
    bool FProcessCache = false;
    std::vector<QByteArray> FRecordBytes;
    int FRecordLength = 0;
    int FSkipCount = 0;
    bool FStopLoadingRecord = false;
    bool FValidRecord = false;
    QByteArray FCurrentRecordBytes;
    QByteArray FReadBytes; // the record being read; its room is used again
    bool FDataIsUtf8 = false;
    bool FOffering = false; // the accepted record is being offered to the record types
};
