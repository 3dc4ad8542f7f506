#pragma once

#include "CSVParser.h"
#include "Component.h"
#include "Exceptions.h"
#include "FieldTypes.h"
#include "RecordStream.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QBuffer;
class QIODevice;

// Code tables: lists of fixed-width records described by field definitions, with a cursor,
// field access by name, editing and sums. Every table and record stream takes its storage
// from ParsingMode (EngineModes.h) when it is created: character storage (any value but 0,
// the one the program uses) keeps each field's text; byte storage (0) reads and writes each
// field's slice of the record bytes (UTF-16LE when WideCharFormat is set, else the ANSI code
// page; see RecordStream.h).
//
// Currency values are 64-bit integers scaled by 10,000; conversions and rounding are exact.

enum TParsingAlignment
{
    paLeft,
    paRight
};

constexpr int FieldTypeCount = ftDataSet + 1;

// "Unknown", "String", "Smallint", ... as the define files and the definition editor name them.
QString FieldTypeName(TFieldType Type);
// The type of that name (exact comparison), ftString for a name not in the table.
TFieldType FieldTypeByName(const QString &Name);

// A currency value in a field value (scaled by 10,000).
struct TCurrencyValue
{
    qint64 Scaled = 0;
    friend bool operator==(const TCurrencyValue &, const TCurrencyValue &) = default;
};
using TParsingValue = std::variant<QString, qint64, bool, double, TCurrencyValue, QDateTime>;

// (Sender, text): the handler may change the text. The sender is the TParsingField for a
// definition's events and the TCustomInfoParsing for a table's events.
using TOnParsingReadWriteData = std::function<void(void *Sender, QString &Value)>;

// A compiled regular expression (PCRE2, UTF-16). Contains() finds a match anywhere in the
// text; an empty match does not count.
class TParsingRegEx final
{
public:
    TParsingRegEx() = default;
    // Raises Exception with the compiler's message when the pattern does not compile.
    explicit TParsingRegEx(const QString &Pattern);
    bool IsEmpty() const { return !FCode; }
    const QString &Pattern() const { return FPattern; }
    bool Contains(const QString &Text) const;

private:
    QString FPattern;
    std::shared_ptr<void> FCode;
};

class TCustomInfoParsing;
class TParsingFieldDefs;
class TParsingFields;

class TParsingFieldDef
{
public:
    explicit TParsingFieldDef(TParsingFieldDefs *Collection);
    virtual ~TParsingFieldDef() = default;
    TParsingFieldDef(const TParsingFieldDef &) = delete;
    TParsingFieldDef &operator=(const TParsingFieldDef &) = delete;

    TParsingFieldDefs *Collection() const { return FCollection; }

    TParsingAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TParsingAlignment Value) { FAlignment = Value; }
    TFieldType FieldType() const { return FFieldType; }
    // The current type: nothing. A type outside the twelve allowed ones shows the error box
    // and keeps the old type.
    void SetFieldType(TFieldType Value);
    QChar FillChar() const { return FFillChar; }
    void SetFillChar(QChar Value) { FFillChar = Value; }
    bool AutoFilterFillChar() const { return FAutoFilterFillChar; }
    void SetAutoFilterFillChar(bool Value) { FAutoFilterFillChar = Value; }
    int Index() const;
    // Moves the definition; the positions follow.
    void SetIndex(int Value);
    const QString &FieldName() const { return FFieldName; }
    void SetFieldName(const QString &Value) { FFieldName = Value; }
    quint32 StartPos() const { return FStartPos; }
    quint32 Size() const { return FSize; }
    // Reruns the positions; a size that makes the record longer than 65,535 characters
    // raises Exception and is not taken.
    void SetSize(quint32 Value);
    const QString &DisplayLabel() const { return FDisplayLabel; }
    void SetDisplayLabel(const QString &Value) { FDisplayLabel = Value; }
    // Decimals of a decimal-type field; negative: not fixed.
    int Percision() const { return FPercision; }
    void SetPercision(int Value) { FPercision = Value; }
    bool SignBit() const { return FSignBit; }
    void SetSignBit(bool Value) { FSignBit = Value; }
    bool HideDot() const { return FHideDot; }
    void SetHideDot(bool Value) { FHideDot = Value; }
    const QString &MatchPattern() const { return FMatchPattern; }
    // Compiles the pattern (empty: no check); a pattern that does not compile raises
    // Exception and the old one stays.
    void SetMatchPattern(const QString &Value);
    const TParsingRegEx &MatchRegEx() const { return FMatchRegEx; }

    const TOnParsingReadWriteData &OnReadPlainText() const { return FOnReadPlainText; }
    void SetOnReadPlainText(TOnParsingReadWriteData Handler) { FOnReadPlainText = std::move(Handler); }
    const TOnParsingReadWriteData &OnWritePlainText() const { return FOnWritePlainText; }
    void SetOnWritePlainText(TOnParsingReadWriteData Handler) { FOnWritePlainText = std::move(Handler); }

    // The trimmed DisplayLabel, "-" and FieldName.
    virtual QString GetDisplayName() const;
    // Copies every property but the index and the position.
    void Assign(const TParsingFieldDef &Source);

private:
    friend class TParsingFieldDefs;

    TParsingFieldDefs *FCollection;
    TParsingAlignment FAlignment = paLeft;
    TFieldType FFieldType = ftString;
    QChar FFillChar = QLatin1Char(' ');
    bool FAutoFilterFillChar = true;
    QString FFieldName;
    quint32 FStartPos = 0;
    quint32 FSize = 0;
    QString FDisplayLabel;
    int FPercision = -1;
    bool FSignBit = false;
    bool FHideDot = true;
    QString FMatchPattern;
    TParsingRegEx FMatchRegEx;
    TOnParsingReadWriteData FOnReadPlainText;
    TOnParsingReadWriteData FOnWritePlainText;
};

// The definitions of one table, in field order. Every change of the layout (a size, a new,
// moved or removed definition, the end of an update bracket) reruns the positions and
// rebuilds the table's fields, which drops the values they held.
class TParsingFieldDefs final
{
public:
    explicit TParsingFieldDefs(TCustomInfoParsing *AOwner);
    ~TParsingFieldDefs();
    TParsingFieldDefs(const TParsingFieldDefs &) = delete;
    TParsingFieldDefs &operator=(const TParsingFieldDefs &) = delete;

    TCustomInfoParsing *Owner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    // A definition with every default, appended.
    TParsingFieldDef *AddItem();
    // Appends a definition and sets, in this order, alignment, type (through the type rule),
    // fill, fill filtering, name, size and label.
    TParsingFieldDef *Add(TParsingAlignment AAlignment, TFieldType AFieldType, QChar AFillChar,
                          bool AAutoFilterFillChar, const QString &AFieldName, quint32 ASize,
                          const QString &ADisplayLabel);
    // Raises Exception for an index out of range.
    TParsingFieldDef *GetItems(int Index) const;
    void Delete(int Index);
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    void Assign(const TParsingFieldDefs &Source);
    // The positions, then the table's fields are rebuilt.
    void Update(TParsingFieldDef *Item);

    // The definition editor's columns.
    int GetAttrCount() const { return 10; }
    QString GetAttr(int Index) const;
    QString GetItemAttr(int Index, int ItemIndex) const;

private:
    friend class TParsingFieldDef;
    void Changed();
    void Move(int From, int To);
    quint64 TotalSizeWith(const TParsingFieldDef *Item, quint32 Size) const;

    TCustomInfoParsing *FOwner;
    std::vector<std::unique_ptr<TParsingFieldDef>> FItems;
    int FUpdateCount = 0;
};

// One field of the current record.
class TParsingField final
{
public:
    TParsingField(TCustomInfoParsing *AOwner, TParsingFieldDef *AFieldDef);
    TParsingField(const TParsingField &) = delete;
    TParsingField &operator=(const TParsingField &) = delete;

    int FieldNo() const { return FFieldDef->Index(); }
    TCustomInfoParsing *Owner() const { return FOwner; }
    TParsingFieldDef *FieldDef() const { return FFieldDef; }

    // The value with the fill, hidden-point and sign rules; writing a numeric value that does
    // not fit the field's size raises EConvertError.
    QString AsString() const;
    void SetAsString(const QString &Value);
    QString Text() const { return AsString(); }
    void SetText(const QString &Value) { SetAsString(Value); }
    // Reading gives 0 for a text that is no number; a number beyond the type's range raises
    // EConvertError (so does writing one).
    qint64 AsInteger() const;
    void SetAsInteger(qint64 Value);
    double AsFloat() const;
    void SetAsFloat(double Value);
    qint64 AsCurrency() const; // scaled by 10,000
    void SetAsCurrency(qint64 Value);
    // "yyyy/MM/dd HH:mm:ss" (or only the date); the zero date-time 1899-12-30 00:00 (UTC)
    // when the text is no date.
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime &Value);
    bool AsBoolean() const;
    void SetAsBoolean(bool Value);
    TParsingValue Value() const;
    // Converts the value to the field's type; a value that does not convert raises EConvertError.
    void SetValue(const TParsingValue &Value);
    // The field text as stored, without conversion.
    QString PlainText() const;
    void SetPlainText(const QString &Value);
    bool IsNull() const;
    void Clear();
    // Whether the text (the field's value when Value is empty) contains a match of the
    // definition's pattern; true without a pattern.
    bool IsRegExMatch(const QString &Value = QString()) const;

    // The field as it stands in the record text.
    QString RecordForm() const;

private:
    friend class TStreamParsing;
    QString RecordFormOf(const QString &Plain) const;
    QString StoredPlainText() const;

    TCustomInfoParsing *FOwner;
    TParsingFieldDef *FFieldDef;
    QString FText; // character storage
};

class TParsingFields final
{
public:
    explicit TParsingFields(TCustomInfoParsing *AOwner);
    TParsingFields(const TParsingFields &) = delete;
    TParsingFields &operator=(const TParsingFields &) = delete;

    TCustomInfoParsing *Owner() const { return FOwner; }
    int Count() const { return int(FList.size()); }
    void Clear();
    // Builds the record text from the fields and hands it to the table.
    void PreparePlainText();
    // The first field of that name (exact, else compared in upper case); none: nullptr.
    TParsingField *FindField(const QString &FieldName) const;
    TParsingField *FieldByName(const QString &FieldName) const { return FindField(FieldName); }
    TParsingField *FieldByNumber(int FieldNo) const;
    TParsingField *GetFields(int Index) const { return FieldByNumber(Index); }
    void GetFieldNames(QStringList &List) const;
    // These raise Exception "欄位[name]不存在." for a name no field has.
    TParsingValue GetValue(const QString &FieldName) const;
    void SetValue(const QString &FieldName, const TParsingValue &Value);
    QString GetText(const QString &FieldName) const;
    void SetText(const QString &FieldName, const QString &Value);

private:
    TParsingField *RequireField(const QString &FieldName) const;

    TCustomInfoParsing *FOwner;
    std::vector<std::unique_ptr<TParsingField>> FList;
};

// Change messages to a registered control: state changes and data changes.
constexpr unsigned PARSING_STATECHANGE = 0x2401;
constexpr unsigned PARSING_DATACHANGE = 0x2402;
using TParsingMessageHandler = std::function<void(unsigned Msg, TCustomInfoParsing *Sender)>;

// The base of the code tables: definitions, fields, the current record and the change
// messages. Its own record operations only rebuild the record text and send the messages.
class TCustomInfoParsing : public TComponent
{
public:
    explicit TCustomInfoParsing(TComponent *AOwner = nullptr);
    ~TCustomInfoParsing() override;

    bool CharStorage() const { return FCharStorage; }

    TParsingFieldDefs *FieldDefs() const { return FFieldDefs.get(); }
    void SetFieldDefs(const TParsingFieldDefs &Value) { FFieldDefs->Assign(Value); }
    TParsingFields *Fields() const { return FParsingFields.get(); }
    const QString &CommonName() const { return FCommonName; }
    void SetCommonName(const QString &Value) { FCommonName = Value; }
    const QString &RecordFormatName() const { return FRecordFormatName; }
    // Definitions still named after the old name ("Old_3") are renamed after the new one.
    void SetRecordFormatName(const QString &Value);
    const QStringList &Param() const { return FParam; }
    void SetParam(const QStringList &Value) { FParam = Value; }
    bool TextLineMode() const { return FTextLineMode; }
    virtual void SetTextLineMode(bool Value);
    bool WideCharFormat() const { return FWideCharFormat; }
    virtual void SetWideCharFormat(bool Value);
    bool pureTxtFile() const { return FPureTxtFile; }
    void SetpureTxtFile(bool Value) { FPureTxtFile = Value; }
    bool Opened() const { return FOpened; }
    const TOnParsingReadWriteData &OnReadPlainText() const { return FOnReadPlainText; }
    void SetOnReadPlainText(TOnParsingReadWriteData Handler) { FOnReadPlainText = std::move(Handler); }
    const TOnParsingReadWriteData &OnWritePlainText() const { return FOnWritePlainText; }
    void SetOnWritePlainText(TOnParsingReadWriteData Handler) { FOnWritePlainText = std::move(Handler); }

    virtual bool Bof() const;
    virtual bool Eof() const;
    // Characters (character storage) or bytes (byte storage) of one record.
    virtual quint32 RecordSize() const;
    virtual bool Active() const;
    virtual void SetActive(bool Value);
    // The record text.
    virtual QString PlainText() const;
    virtual void SetPlainText(const QString &Value);
    const QByteArray &RecordData() const { return FRecordData; }

    virtual void Open();
    virtual void Close();
    virtual void Append();
    virtual void Delete();
    virtual void Edit();
    virtual void First();
    virtual void Last();
    virtual void Next();
    virtual void Prior();
    virtual bool IsNull() const;
    virtual void Clear();
    virtual void PreparePlainText();
    virtual void Post();
    virtual void Cancel();
    // Sums of a field over all records; an overflow raises Exception.
    virtual qint64 Sum(const QString &FieldName);
    virtual qint64 SumCurrency(const QString &FieldName);
    virtual void Sort();
    // Writes the records as separated text; the base writes nothing (see TStreamParsing).
    virtual void SaveAsCSVStream(QIODevice &StorageStream, const QString &SeparatedChar,
                                 TTextEncoding Encoding = TTextEncoding::None);

    void MsgRegister(TParsingMessageHandler Control) { FRegControl = std::move(Control); }
    void StateChange();
    void DataChange();

    TParsingField *FindField(const QString &FieldName) const { return FParsingFields->FindField(FieldName); }
    TParsingField *FieldByName(const QString &FieldName) const
    {
        return FParsingFields->FieldByName(FieldName);
    }
    TParsingField *FieldByNumber(int FieldNo) const { return FParsingFields->FieldByNumber(FieldNo); }
    void GetFieldNames(QStringList &List) const { FParsingFields->GetFieldNames(List); }
    TParsingValue GetValue(const QString &FieldName) const { return FParsingFields->GetValue(FieldName); }
    void SetValue(const QString &FieldName, const TParsingValue &Value)
    {
        FParsingFields->SetValue(FieldName, Value);
    }
    QString GetText(const QString &FieldName) const { return FParsingFields->GetText(FieldName); }
    void SetText(const QString &FieldName, const QString &Value)
    {
        FParsingFields->SetText(FieldName, Value);
    }

    // The define file: an INI text of the table's definitions. Saving raises on failure;
    // loading appends the definitions it finds and stops silently at the first problem.
    void SaveDefineToFile(const QString &FileName) const;
    void LoadDefineFromFile(const QString &FileName);

protected:
    // The record text without the table's write event: padded with blanks or cut to the
    // record size (character storage), or encoded and brought to the record size in bytes.
    void SetRecordText(const QString &Text);
    void SetRecordData(const QByteArray &Data) { FRecordData = Data; }
    void SetOpened(bool Value) { FOpened = Value; }
    // The field of that name, or Exception "欄位[name]不存在.".
    TParsingField *RequireField(const QString &FieldName) const;
    // Whether the table is being designed in a form designer (never in this program).
    bool Designing() const;

private:
    friend class TParsingFieldDefs;
    friend class TParsingFieldDef;
    friend class TParsingField;
    void RebuildFields();

    bool FCharStorage;
    QByteArray FRecordData;
    quint32 FRecordSize = 0;
    std::unique_ptr<TParsingFieldDefs> FFieldDefs;
    std::unique_ptr<TParsingFields> FParsingFields;
    QString FCommonName;
    QString FRecordFormatName = QStringLiteral("Untitled");
    TParsingMessageHandler FRegControl;
    QStringList FParam;
    bool FTextLineMode = false;
    bool FWideCharFormat;
    TOnParsingReadWriteData FOnReadPlainText;
    TOnParsingReadWriteData FOnWritePlainText;
    bool FPureTxtFile = false;
    bool FOpened = false;
};

class TStreamParsing;
using TOnOneRecordProcessed = std::function<void(TStreamParsing *Sender, int currentIdx, bool &interrupt)>;

// A code table whose records live in a record stream over a stream the table owns.
class TStreamParsing : public TCustomInfoParsing
{
public:
    explicit TStreamParsing(TComponent *AOwner = nullptr);
    ~TStreamParsing() override;

    TRecordStream *RecData() const { return FRecData.get(); }
    bool ReadOnly() const { return FRecData->ReadOnly(); }
    // Only while the table is not active.
    void SetReadOnly(bool Value);
    int RecordCount() const { return Active() ? FRecData->RecordCount() : 0; }
    int RecNo() const { return FRecData->RecNo(); }
    // A number past the last record leaves the cursor; the fields are reloaded in any case.
    void SetRecNo(int Value);
    const QString &SortFields() const { return FSortFields; }
    // Names separated by ";", each of them a field, else Exception "欄位[name]不存在.".
    void SetSortFields(const QString &Value);
    const TOnOneRecordProcessed &onOneRecordProcessed() const { return FonOneRecordProcessed; }
    void SetonOneRecordProcessed(TOnOneRecordProcessed Handler)
    {
        FonOneRecordProcessed = std::move(Handler);
    }

    bool Bof() const override { return FRecData->Bof(); }
    bool Eof() const override { return FRecData->Eof(); }
    bool Active() const override { return FRecData->Active(); }
    void SetActive(bool Value) override;
    void SetTextLineMode(bool Value) override;
    void SetWideCharFormat(bool Value) override;

    void Append() override;
    void Delete() override;
    void Edit() override;
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    void Post() override;
    void Cancel() override;
    qint64 Sum(const QString &FieldName) override;
    qint64 SumCurrency(const QString &FieldName) override;
    void Sort() override;

    // The record stream's current record into the table and its fields.
    virtual void LoadCurrentRecord();
    virtual void Pack();

    // Loading, saving and lookups (DataParsingFiles.cpp). Loaders and writers leave the table
    // active and put the cursor back on the record number it had before, also after an
    // error; they refuse a table that is closed, read-only or in the middle of an edit.
    // Nothing here pumps the window messages: onOneRecordProcessed is the caller's hook.

    // Replaces the records with the rows of a separated file (UTF-8 when no encoding is
    // given): each row's cells go to the fields in order. With VerifyHeader the first row
    // that is not blank must name the fields by their labels; its errors name the row
    // (from 1) and the column (from 0). A missing file gives an empty table.
    void LoadFromNewCSV(const QString &FileName, bool VerifyHeader = false,
                        TTextEncoding Encoding = TTextEncoding::None, bool removeAllDoubleQuote = false,
                        const QString &aSepChar = QStringLiteral(","));
    void LoadFromNewCSV2(const QString &FileName, bool VerifyHeader = false,
                         TTextEncoding Encoding = TTextEncoding::None, bool removeAllDoubleQuote = false,
                         const QString &aSepChar = QStringLiteral(","))
    {
        LoadFromNewCSV(FileName, VerifyHeader, Encoding, removeAllDoubleQuote, aSepChar);
    }
    // The same from a text already in memory (a deciphered file, say); SourceName stands for
    // the file name in the header messages.
    void LoadFromNewCSVText(const QString &Text, const QString &SourceName, bool VerifyHeader = false,
                            bool removeAllDoubleQuote = false, const QString &aSepChar = QStringLiteral(","));
    // Adds the lines of a comma-separated file with double-quote handling (UTF-8 when no
    // encoding is given) to the records held; a header error comes before any line is added.
    void LoadFromCSV(const QString &FileName, bool VerifyHeader = false, bool SkipEmpty = true,
                     TTextEncoding Encoding = TTextEncoding::None);
    // Replaces the records with the non-blank lines of a fixed-width text file, each field
    // cut from consecutive pieces of the line; sets pureTxtFile. Without an encoding: UTF-8
    // behind its byte-order mark, else strict UTF-8, else the ANSI code page.
    void LoadFromTxtFile(const QString &FileName, TTextEncoding Encoding = TTextEncoding::None);
    // Every record as one line of trimmed field values joined by SeparatedChar, without
    // quoting (fields filled with CR or LF after the first are left out, so are records whose
    // values are all empty); the ANSI code page when no encoding is given, lines ended by
    // CR LF. A value holding the separator or a line break cannot be written this way: the
    // error names its record and field, and nothing is written.
    void SaveAsCSVStream(QIODevice &StorageStream, const QString &SeparatedChar,
                         TTextEncoding Encoding = TTextEncoding::None) override;
    // Every record as a comma text of its trimmed values (UTF-8 when no encoding is given),
    // with a first line of the labels when asked; written through writeFileSafely.
    void SaveToCSV(const QString &FileName, bool IncludeHeader = false,
                   TTextEncoding Encoding = TTextEncoding::None, bool WriteBOM = false);

    // The lookups take one value (or pattern) per key field; no keys, unequal counts, no
    // records or a table outside browsing give false without moving the cursor.
    //
    // Character storage: the first record of the last run of consecutive records whose key
    // fields, trimmed, equal the trimmed values (scanning from the last record); without a
    // match false with the cursor on record 0. Byte storage: the first record whose key
    // slices equal the values in their record form; GotoRecord moves the cursor there.
    bool Locate(const QStringList &KeyFields, const QStringList &Values, bool GotoRecord = true);
    // The first record (from the first on) whose key fields in their record form equal the
    // values in theirs; GotoRecord moves the cursor there, otherwise it stays. Never changes
    // the records.
    virtual bool Search(const QStringList &KeyFields, const QStringList &Values, bool GotoRecord = true);
    // The first record whose key fields equal the trimmed values (integer and currency fields
    // compared as integers: "0042" equals "42"; a text that is no integer as text); it stays
    // current. Without a match false with the table at its end (Eof).
    virtual bool SearchExactly(const QStringList &KeyFields, const QStringList &Values,
                               bool GotoRecord = true);
    // The first record whose every key field, trimmed, contains a match of its pattern (an
    // empty match does not count; an empty pattern matches anything); GotoRecord moves the
    // cursor there. A pattern that does not compile raises Exception.
    virtual bool SearchUseRegEx(const QStringList &KeyFields, const QStringList &Patterns,
                                bool GotoRecord = true);
    // Copies every record of FromParsing into the empty ToParsing, field by field.
    static void ConvertTDB(TStreamParsing &FromParsing, TStreamParsing &ToParsing);

protected:
    QIODevice *DataStream() const { return FDataStream.get(); }
    // Takes the stream (owned) and attaches the record stream to it.
    void AttachDataStream(std::unique_ptr<QIODevice> Stream);
    // Detaches the record stream (a pending edit is cancelled first) and frees the stream.
    void ReleaseDataStream() noexcept;

private:
    template <typename Add> qint64 SumOver(const QString &FieldName, Add add);

    std::unique_ptr<QIODevice> FDataStream;
    std::unique_ptr<TRecordStream> FRecData;
    QString FSortFields;
    TOnOneRecordProcessed FonOneRecordProcessed;
};

// A stream code table opened over a memory stream, with loading from and saving to files.
class TMemoryParsing : public TStreamParsing
{
public:
    explicit TMemoryParsing(TComponent *AOwner = nullptr);
    ~TMemoryParsing() override;

    bool Descending() const { return FDescending; }
    void SetDescending(bool Value) { FDescending = Value; }
    const std::function<void(TMemoryParsing *)> &OnLoadFromFile() const { return FOnLoadFromFile; }
    void SetOnLoadFromFile(std::function<void(TMemoryParsing *)> Handler)
    {
        FOnLoadFromFile = std::move(Handler);
    }
    const std::function<void(TMemoryParsing *)> &OnSaveToFile() const { return FOnSaveToFile; }
    void SetOnSaveToFile(std::function<void(TMemoryParsing *)> Handler)
    {
        FOnSaveToFile = std::move(Handler);
    }
    // The memory stream while open, else nullptr.
    QBuffer *Stream() const;

    // Opens over a new, empty memory stream; a failure leaves the table closed (reported on
    // the debug output only).
    void Open() override;
    // Packs, then drops the records with the stream; only for a table opened by Open.
    void Close() override;
    void Post() override;
    // Adds the non-blank lines of a UTF-8 (else ANSI) text file as records, each field cut
    // from its position in the line; nothing on a closed table.
    void LoadFromFile(const QString &FileName);
    // Writes the memory stream to the file (through writeFileSafely).
    void SaveToFile(const QString &FileName);

private:
    bool FDescending = false;
    std::function<void(TMemoryParsing *)> FOnLoadFromFile;
    std::function<void(TMemoryParsing *)> FOnSaveToFile;
};
