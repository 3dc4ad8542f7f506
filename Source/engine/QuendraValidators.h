#pragma once

#include "Component.h"
#include "DataParsing.h"
#include "RecordSet.h"
#include "TextCompat.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// A rule validator: named rules, each bound to a code table or a record set (or to neither),
// run in phases over whole sources, per record, per field or on loose values. The rule's
// logic is its OnRunValidate handler; the validator hands it the values, the phase and the
// message texts of a catalogue, and collects the results with their message IDs.
//
// A rule bound to a source runs only on that source; rules of the two full phases run once
// per Validate whatever they are bound to. Record sets are not owned and must outlive the
// rules that name them; a code table or catalogue that is freed is dropped from the rules.

enum TValidateMode
{
    vmFullBefore,
    vmFullAfter,
    vmTableBefore,
    vmTableAfter,
    vmRecord,
    vmField,
    vmValue
};
// "Full Before", "Full After", "Table Before", "Table After", "Record", "Field", "Value".
QString ValidateModeName(TValidateMode Mode);
// The mode of that name, compared without regard to case; vmValue for any other text.
TValidateMode ValidateModeByName(const QString &Name);

// How a code-table field's value is taken: its value text (the first two) or its plain text.
enum TParsingDataMode
{
    dmAsString,
    dmText,
    dmPlainText
};

class TMessagesManager;
class TValidateDatas;
class TValidateItem;
class TValidateItems;
class TValidateResults;
class TValidator;

// The rule itself: sets Pass to false when the values break the rule, and may add results.
using TValidateEvent = std::function<void(TValidateItem *ValidateItem, TValidator *Validator,
                                          TValidateDatas *Values, const QString &Refence, bool &Pass)>;
// Before and after a rule.
using TValidateItemProcEvent = std::function<void(TValidateItem *ValidateItem, TValidator *Validator,
                                                  TValidateDatas *Values, const QString &Refence, bool Pass)>;
// Before and after a whole run; may change the result.
using TValidateProcEvent = std::function<void(TValidator *Validator, bool &ValidateResult)>;

// One value handed to a rule.
class TValidateData
{
public:
    TValidateData(TValidateDatas *Owner, const QString &FieldName, const QString &Value);

    TValidateDatas *Owner() const { return FOwner; }
    int Index() const;
    const QString &FieldName() const { return FFieldName; }
    const QString &Value() const { return FValue; }
    void SetValue(const QString &Value) { FValue = Value; }
    const QString &DisplayLabel() const { return FDisplayLabel; }
    TFieldType FieldType() const { return FFieldType; }
    int Size() const { return FSize; }
    // The source field, when the value came from one.
    TParsingField *ParsingField() const { return FParsingField; }
    TRecordSetField *DataSetField() const { return FDataSetField; }

private:
    friend class TValidateDatas;
    TValidateDatas *FOwner;
    QString FFieldName;
    QString FValue;
    QString FDisplayLabel;
    TFieldType FFieldType = ftString;
    int FSize = 0;
    TParsingField *FParsingField = nullptr;
    TRecordSetField *FDataSetField = nullptr;
};

// The values of one rule call, in order, found by field name without regard to case, and
// the source being validated (at most one of the two).
class TValidateDatas
{
public:
    explicit TValidateDatas(TStreamParsing *Parsing = nullptr, TRecordSet *DataSet = nullptr);
    TValidateDatas(const TValidateDatas &) = delete;
    TValidateDatas &operator=(const TValidateDatas &) = delete;

    TStreamParsing *Parsing() const { return FParsing; }
    TRecordSet *DataSet() const { return FDataSet; }
    void SetSource(TStreamParsing *Parsing, TRecordSet *DataSet);

    int Count() const { return int(FItems.size()); }
    // Raises Exception for an index out of range.
    TValidateData *Items(int Index) const;
    // nullptr when no value has that name.
    TValidateData *ByName(const QString &FieldName) const;
    int FindItemIndex(const QString &FieldName) const;
    TValidateData *Add(const QString &FieldName, const QString &Value);
    TValidateData *Add(TParsingField *Field, TParsingDataMode Mode);
    TValidateData *Add(TRecordSetField *Field);
    void Clear() { FItems.clear(); }

private:
    TStreamParsing *FParsing;
    TRecordSet *FDataSet;
    std::vector<std::unique_ptr<TValidateData>> FItems;
};

// One message of a run.
class TValidateResult
{
public:
    explicit TValidateResult(TValidateResults *Owner);

    TValidateResults *Owner() const { return FOwner; }
    int Index() const;
    const QString &MsgID() const { return FMsgID; }
    // Runs Update.
    void SetMsgID(const QString &Value);
    const QStringList &MsgText() const { return FMsgText; }
    QStringList &MsgText() { return FMsgText; }
    const QString &TableCommonName() const { return FTableCommonName; }
    void SetTableCommonName(const QString &Value) { FTableCommonName = Value; }
    // -1 when the result belongs to no record.
    int RecNo() const { return FRecNo; }
    void SetRecNo(int Value) { FRecNo = Value; }
    // ";"-separated.
    const QString &FieldNames() const { return FFieldNames; }
    void SetFieldNames(const QString &Value) { FFieldNames = Value; }
    int FieldCount() const;
    const QString &FieldDisplayLabel() const { return FFieldDisplayLabel; }
    void SetFieldDisplayLabel(const QString &Value) { FFieldDisplayLabel = Value; }
    const QString &FieldData() const { return FFieldData; }
    void SetFieldData(const QString &Value) { FFieldData = Value; }
    const QStringList &Extension() const { return FExtension; }
    QStringList &Extension() { return FExtension; }
    // The arguments Update formats the catalogue text with.
    void SetArgs(std::initializer_list<plat::FormatArg> Args) { FArgs.assign(Args.begin(), Args.end()); }

    // MsgID trimmed and upper-cased; MsgText the catalogue's text of it formatted with the
    // arguments (empty without a catalogue).
    void Update();

private:
    TValidateResults *FOwner;
    QString FMsgID;
    QStringList FMsgText;
    QString FTableCommonName;
    int FRecNo = -1;
    QString FFieldNames;
    QString FFieldDisplayLabel;
    QString FFieldData;
    QStringList FExtension;
    std::vector<plat::FormatArg> FArgs;
};

class TValidateResults
{
public:
    explicit TValidateResults(TValidator *Owner) : FOwner(Owner) {}
    TValidateResults(const TValidateResults &) = delete;
    TValidateResults &operator=(const TValidateResults &) = delete;

    TValidator *Owner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    // Raises Exception for an index out of range.
    TValidateResult *Items(int Index) const;
    TValidateResult *Add();
    void Clear() { FItems.clear(); }
    void Delete(int Index);
    // The index of the first result of that ID (trimmed, upper-cased), or -1.
    int Find(const QString &MsgID) const;
    // How many IDs longer than three characters have TypeChar (either case) as the fourth.
    int CalcTypeCount(QChar TypeChar) const;
    // Every message text trimmed, each followed by CR LF.
    QString Text() const;
    // One comma text per result in the ANSI code page: ID, text, table, field names, label,
    // value and the comma text of the extension.
    void SaveToCSVFile(const QString &FileName) const;

private:
    friend class TValidateResult;
    TValidator *FOwner;
    std::vector<std::unique_ptr<TValidateResult>> FItems;
};

// One rule.
class TValidateItem
{
public:
    explicit TValidateItem(TValidateItems *Collection);

    TValidateItems *Owner() const { return FCollection; }
    TValidator *Validator() const;
    int Index() const;
    void SetIndex(int Value);

    const QString &ValidateID() const { return FValidateID; }
    void SetValidateID(const QString &Value);
    const QString &DefaultMsgID() const { return FDefaultMsgID; }
    void SetDefaultMsgID(const QString &Value) { FDefaultMsgID = plat::trim(Value).toUpper(); }
    const QString &DefaultRefence() const { return FDefaultRefence; }
    void SetDefaultRefence(const QString &Value) { FDefaultRefence = Value; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &Value) { FDescription = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    // The names joined by ";". Setting splits at ";" and trims each name.
    QString FieldNames() const { return FFieldNames.join(QLatin1Char(';')); }
    void SetFieldNames(const QString &Value);
    const QStringList &FieldNameList() const { return FFieldNames; }
    int FieldCount() const { return int(FFieldNames.size()); }
    bool HasFieldName(const QString &FieldName) const;
    TStreamParsing *SourceParsing() const { return FSourceParsing; }
    // Setting one source clears the other.
    void SetSourceParsing(TStreamParsing *Value);
    TRecordSet *SourceDataSet() const { return FSourceDataSet; }
    void SetSourceDataSet(TRecordSet *Value);
    TValidateMode ValidateMode() const { return FValidateMode; }
    void SetValidateMode(TValidateMode Value) { FValidateMode = Value; }
    TParsingDataMode ParsingDataMode() const { return FParsingDataMode; }
    void SetParsingDataMode(TParsingDataMode Value) { FParsingDataMode = Value; }

    const TValidateEvent &OnRunValidate() const { return FOnRunValidate; }
    void SetOnRunValidate(TValidateEvent Handler) { FOnRunValidate = std::move(Handler); }
    const TValidateItemProcEvent &OnBeforeValidate() const { return FOnBeforeValidate; }
    void SetOnBeforeValidate(TValidateItemProcEvent Handler) { FOnBeforeValidate = std::move(Handler); }
    const TValidateItemProcEvent &OnAfterValidate() const { return FOnAfterValidate; }
    void SetOnAfterValidate(TValidateItemProcEvent Handler) { FOnAfterValidate = std::move(Handler); }

    // A result of this rule (DefaultMsgID when no ID or an empty one is given), with the
    // context of the run: field names in the record and field phases; the source's name and
    // record number, and in the field phase (record phase too for a record set) the first
    // value's label and text.
    TValidateResult *AddResult(std::initializer_list<plat::FormatArg> Args = {});
    TValidateResult *AddResult(const QString &MsgID, std::initializer_list<plat::FormatArg> Args = {});

private:
    TValidateItems *FCollection;
    QString FValidateID;
    QString FDefaultMsgID;
    QString FDefaultRefence;
    QString FDescription;
    bool FEnabled = true;
    QStringList FFieldNames;
    TStreamParsing *FSourceParsing = nullptr;
    TRecordSet *FSourceDataSet = nullptr;
    TValidateMode FValidateMode = vmField;
    TParsingDataMode FParsingDataMode = dmAsString;
    TValidateEvent FOnRunValidate;
    TValidateItemProcEvent FOnBeforeValidate;
    TValidateItemProcEvent FOnAfterValidate;
};

// The rules of a validator, with an index from ValidateID (without regard to case; the first
// of equal IDs wins).
class TValidateItems
{
public:
    explicit TValidateItems(TValidator *Owner) : FOwner(Owner) {}
    TValidateItems(const TValidateItems &) = delete;
    TValidateItems &operator=(const TValidateItems &) = delete;

    TValidator *Owner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    // Raises Exception for an index out of range.
    TValidateItem *Items(int Index) const;
    TValidateItem *Add();
    void Delete(int Index);
    void Clear();
    // nullptr when no rule has that ID.
    TValidateItem *FindItem(const QString &ValidateID) const;
    void RebuildIndex() const;

private:
    friend class TValidateItem;
    void Changed();
    void Move(int From, int To);

    TValidator *FOwner;
    std::vector<std::unique_ptr<TValidateItem>> FItems;
    mutable QHash<QString, TValidateItem *> FIndex;
    mutable bool FIndexValid = false;
};

class TValidator : public TComponent
{
public:
    explicit TValidator(TComponent *AOwner = nullptr);
    ~TValidator() override;

    TMessagesManager *MessagesManager() const { return FMessagesManager; }
    void SetMessagesManager(TMessagesManager *Value);
    TValidateItems &ValidateItems() { return FValidateItems; }
    const TValidateItems &ValidateItems() const { return FValidateItems; }
    const QString &TableName() const { return FTableName; }
    void SetTableName(const QString &Value) { FTableName = Value; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &Value) { FDescription = Value; }
    void SetOnBeforeValidate(TValidateProcEvent Handler) { FOnBeforeValidate = std::move(Handler); }
    void SetOnAfterValidate(TValidateProcEvent Handler) { FOnAfterValidate = std::move(Handler); }

    TValidateResults &ResultMessages() { return FResultMessages; }
    const TValidateResults &ResultMessages() const { return FResultMessages; }
    // The distinct sources of all rules, in rule order (as of the last rebuild).
    const std::vector<TStreamParsing *> &SourceParsingList() const { return FSourceParsingList; }
    const std::vector<TRecordSet *> &SourceDataSetList() const { return FSourceDataSetList; }
    // The phase of the running check; vmValue when idle.
    TValidateMode CurrentValidateMode() const { return FCurrentValidateMode; }
    bool Running() const { return FRunning; }
    // The values of the rule being run, nullptr when none is.
    TValidateDatas *CurrentValues() const { return FCurrentValues; }

    virtual void RebuildSourceLists();
    // The full run: full-before rules, then per source its table-before rules, its record
    // and field rules for every record and its table-after rules, then full-after rules.
    // True when no rule failed (OnAfterValidate may change that). A rule field that its
    // source lacks raises Exception before any rule runs. Code tables get their cursor back.
    virtual bool Validate();
    // The value rule of that ID with one value per element, named "0", "1", ...; a missing
    // ID raises Exception; an empty list, or a rule that is disabled, has no handler or
    // another mode, gives true without running it.
    virtual bool ValidateValues(const QString &ValidateID, const QStringList &Values,
                                const QString &Refence = QString());
    virtual bool ValidateValues(const QString &ValidateID, TValidateDatas &Values,
                                const QString &Refence = QString());
    // Checks a new value of a field of the source's current record with the field rules that
    // name it, until one adds a result; MsgText gets the results' text. Raises while
    // Validate runs. The results are cleared before and after.
    virtual bool ValidateField(TStreamParsing *Parsing, const QString &FieldName, const QString &NewFieldData,
                               QString &MsgText, const QString &Refence = QString());
    virtual bool ValidateField(TRecordSet *DataSet, const QString &FieldName, const QString &NewFieldData,
                               QString &MsgText, const QString &Refence = QString());
    // The same for the record rules of the source, with the current record's values replaced
    // by the pairs of field name and new value.
    virtual bool ValidateRecord(TStreamParsing *Parsing, const QStringList &FieldValuePairs, QString &MsgText,
                                const QString &Refence = QString());
    virtual bool ValidateRecord(TRecordSet *DataSet, const QStringList &FieldValuePairs, QString &MsgText,
                                const QString &Refence = QString());
    // Asks a running Validate to stop after the rule that is running; OnAfterValidate fires.
    virtual void ValidateQuit();
    virtual TValidateResult *AddResult(const QString &MsgID);
    virtual TValidateResult *AddResult(const QString &MsgID, std::initializer_list<plat::FormatArg> Args);
    // A value rule for every catalogue ID that no rule has as its ID; the number added.
    virtual int ImportItemsFromMessageManager();
    // Replaces the rules with those of a rule file (ANSI code page). Both layouts are read:
    // the written one (a header line, then ID, message ID, enabled, mode, table, field names,
    // reference, description) and the short one without header and table column; a rule is
    // disabled by "N" or "False". The table column binds a code table of that name among the
    // validator owner's components.
    virtual void LoadFromCSVFile(const QString &CSVFileName);
    // The written layout, every value in double quotes (inner ones doubled), CR LF line ends.
    virtual void SaveToCSVFile(const QString &CSVFileName) const;

protected:
    void Loaded() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    friend class TValidateItem;
    bool TakesPart(const TValidateItem &Item, TValidateMode Mode, const TValidateDatas &Values,
                   bool FullPhase) const;
    void PrepareValues(const TValidateItem &Item, TValidateDatas &Values) const;
    bool RunRule(TValidateItem &Item, TValidateDatas &Values, const QString &Refence);
    bool RunPhase(TValidateMode Mode, TValidateDatas &Values, bool FullPhase, bool &Result);
    bool RunTable(TStreamParsing *Parsing, TValidateDatas &Values, bool &Result);
    bool RunRecordRules(TValidateDatas &Values, bool &Result);
    bool RunDataSet(TRecordSet *DataSet, TValidateDatas &Values, bool &Result);
    void CheckFieldNames() const;
    template <typename Source>
    bool CheckOne(Source *Src, TValidateMode Mode, const QString &FieldName, const QStringList *Pairs,
                  QString &MsgText, const QString &Refence, const QString &RunningText);
    void WatchSource(TStreamParsing *Parsing);

    TMessagesManager *FMessagesManager = nullptr;
    TValidateItems FValidateItems;
    QString FTableName;
    QString FDescription;
    TValidateProcEvent FOnBeforeValidate;
    TValidateProcEvent FOnAfterValidate;
    TValidateResults FResultMessages;
    std::vector<TStreamParsing *> FSourceParsingList;
    std::vector<TRecordSet *> FSourceDataSetList;
    TValidateMode FCurrentValidateMode = vmValue;
    bool FRunning = false;
    bool FQuitRequested = false;
    TValidateDatas *FCurrentValues = nullptr;
};
