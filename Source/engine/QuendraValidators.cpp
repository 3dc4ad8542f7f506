/*
 * Runs an ordered list of rules over parsed tables, data sets or loose values and collects the
 * messages they report. Validate goes through the phases: full before, then each source with its
 * before rules, records and after rules, then full after. For each rule PrepareValues fills a
 * shared TValidateDatas and RunRule calls the handlers, which report through AddResult; the
 * current mode and values kept in the validator tell AddResult what context to record. The source
 * lists and the ID index are derived from the rules and must be refreshed when rules change.
 * CheckOne tries new field values outside a full run, and the rules can be stored as CSV.
 */
#include "QuendraValidators.h"
#include "ScopeExit.h"

#include "CSVParser.h"
#include "CommaText.h"
#include "Exceptions.h"
#include "QuendraMessages.h"
#include "SafeFile.h"

#include <algorithm>

namespace {

using plat::ScopeExit;

// Indexed by int(TValidateMode), so the order has to follow the enum with vmValue last. The rule
// files hold these texts too, so a changed name is no longer recognised in files written earlier.
const char *const ModeNames[] = {"Full Before", "Full After", "Table Before", "Table After",
                                 "Record",      "Field",      "Value"};

// The name before the first comma also serves LoadFromCSVFile as the mark of a file with a header.
const QString RuleFileHeader =
    QStringLiteral("檢核項目,訊息代碼,開啟,檢核模式,檢核資料表,檢核欄位,參照資源,說明");

[[noreturn]] void RaiseIndex(int index)
{
    throw Exception(QStringLiteral("清單索引超出範圍 (%1)").arg(index));
}

// Does not return, so callers can use the field pointer straight after their null test.
[[noreturn]] void RaiseMissingField(const TValidateItem &item, const QString &name)
{
    throw Exception(item.ValidateID() + QStringLiteral(": 預計要驗證的欄位名稱[") + name +
                    QStringLiteral("]不存在."));
}

QStringList SplitLines(const QString &text)
{
    // Splitting an empty text would give one empty line; an empty message is to have none.
    if (text.isEmpty())
        return {};
    QString normal = text;
    // CR LF has to go first: replacing single CRs before it would turn each CR LF into two breaks
    // and add empty lines between the real ones.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normal.split(QLatin1Char('\n'));
}

// The catalogue keeps the arguments as an initializer list only, so they are spelled out.
QString CatalogText(TMessagesManager &manager, const QString &id, const std::vector<plat::FormatArg> &a)
{
    // The length of an initializer list is fixed where it is written, hence one case per count.
    // Without arguments the unformatted GetMsg is used, so the text is not read as a format
    // pattern.
    switch (a.size()) {
    case 0:
        return manager.GetMsg(id);
    case 1:
        return manager.GetMsg(id, {a[0]});
    case 2:
        return manager.GetMsg(id, {a[0], a[1]});
    case 3:
        return manager.GetMsg(id, {a[0], a[1], a[2]});
    case 4:
        return manager.GetMsg(id, {a[0], a[1], a[2], a[3]});
    case 5:
        return manager.GetMsg(id, {a[0], a[1], a[2], a[3], a[4]});
    case 6:
        return manager.GetMsg(id, {a[0], a[1], a[2], a[3], a[4], a[5]});
    case 7:
        return manager.GetMsg(id, {a[0], a[1], a[2], a[3], a[4], a[5], a[6]});
    case 8:
        return manager.GetMsg(id, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]});
    default:
        throw Exception(QStringLiteral("訊息[%1]的參數超過8個.").arg(id));
    }
}

QString Quoted(const QString &value)
{
    QString inner = value;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Just "N" and "False" in either case count as false. An empty cell or "0" does not, so a rule
// loaded with such a cell is enabled.
bool IsFalseText(const QString &text)
{
    const QString t = plat::trim(text);
    return t.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
}

// The two overloads let the CheckOne template set its source by pointer type; the other pointer
// becomes null, which TakesPart relies on when it compares both.
void SetSource(TValidateDatas &values, TStreamParsing *parsing)
{
    values.SetSource(parsing, nullptr);
}
void SetSource(TValidateDatas &values, TRecordSet *dataSet)
{
    values.SetSource(nullptr, dataSet);
}

} // namespace

QString ValidateModeName(TValidateMode Mode)
{
    const int i = int(Mode);
    return (i >= 0 && i <= int(vmValue)) ? QString::fromLatin1(ModeNames[i]) : QString();
}

// An unknown name gives vmValue, so a rule with a misspelt mode takes no part in Validate and can
// be run just through ValidateValues.
TValidateMode ValidateModeByName(const QString &Name)
{
    const QString name = plat::trim(Name);
    for (int i = 0; i <= int(vmValue); ++i) {
        if (name.compare(QLatin1String(ModeNames[i]), Qt::CaseInsensitive) == 0)
            return TValidateMode(i);
    }
    return vmValue;
}

// =============================================================================================
// TValidateData, TValidateDatas

TValidateData::TValidateData(TValidateDatas *Owner, const QString &FieldName, const QString &Value)
    : FOwner(Owner), FFieldName(FieldName), FValue(Value)
{}

int TValidateData::Index() const
{
    if (!FOwner)
        return -1;
    for (int i = 0; i < FOwner->Count(); ++i) {
        if (FOwner->Items(i) == this)
            return i;
    }
    return -1;
}

TValidateDatas::TValidateDatas(TStreamParsing *Parsing, TRecordSet *DataSet)
    : FParsing(Parsing), FDataSet(DataSet)
{}

// Leaves values added earlier in place; PrepareValues clears them before it fills in those of the
// next rule.
void TValidateDatas::SetSource(TStreamParsing *Parsing, TRecordSet *DataSet)
{
    FParsing = Parsing;
    FDataSet = DataSet;
}

TValidateData *TValidateDatas::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseIndex(Index);
    return FItems[size_t(Index)].get();
}

// Ignores case but does not trim, and gives the first of several equal names.
int TValidateDatas::FindItemIndex(const QString &FieldName) const
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems[size_t(i)]->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TValidateData *TValidateDatas::ByName(const QString &FieldName) const
{
    const int i = FindItemIndex(FieldName);
    return i < 0 ? nullptr : FItems[size_t(i)].get();
}

// Each value has its own allocation, so the returned pointer stays good when later additions grow
// the list.
TValidateData *TValidateDatas::Add(const QString &FieldName, const QString &Value)
{
    FItems.push_back(std::make_unique<TValidateData>(this, FieldName, Value));
    return FItems.back().get();
}

// Takes the text as it stands on the source's current record, which is why the values are prepared
// anew for each rule on each record.
TValidateData *TValidateDatas::Add(TParsingField *Field, TParsingDataMode Mode)
{
    const TParsingFieldDef *def = Field->FieldDef();
    TValidateData *data = Add(def->FieldName(), Mode == dmPlainText ? Field->PlainText() : Field->AsString());
    data->FDisplayLabel = def->DisplayLabel();
    data->FFieldType = def->FieldType();
    data->FSize = int(def->Size());
    data->FParsingField = Field;
    return data;
}

TValidateData *TValidateDatas::Add(TRecordSetField *Field)
{
    TValidateData *data = Add(Field->FieldName(), Field->AsString());
    data->FDisplayLabel = Field->DisplayName();
    data->FFieldType = Field->DataType();
    data->FSize = Field->Size();
    data->FDataSetField = Field;
    return data;
}

// =============================================================================================
// TValidateResult, TValidateResults

TValidateResult::TValidateResult(TValidateResults *Owner) : FOwner(Owner) {}

// Searched on each call and not stored, so deleting an earlier result needs no renumbering; -1
// means there is no owner or the result is not in its list.
int TValidateResult::Index() const
{
    if (!FOwner)
        return -1;
    for (int i = 0; i < FOwner->Count(); ++i) {
        if (FOwner->Items(i) == this)
            return i;
    }
    return -1;
}

void TValidateResult::SetMsgID(const QString &Value)
{
    FMsgID = Value;
    Update();
}

// Empty parts are not counted, so "A;;B" gives 2.
int TValidateResult::FieldCount() const
{
    return int(FFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts).size());
}

// Normalises the ID and fetches the text again with the current arguments. Without an owner,
// validator or messages manager the text is empty. An exception from the catalogue, such as for a
// missing ID when raising is on, passes through to the caller.
void TValidateResult::Update()
{
    FMsgID = plat::trim(FMsgID).toUpper();
    TValidator *validator = FOwner ? FOwner->Owner() : nullptr;
    TMessagesManager *manager = validator ? validator->MessagesManager() : nullptr;
    FMsgText = manager ? SplitLines(CatalogText(*manager, FMsgID, FArgs)) : QStringList();
}

TValidateResult *TValidateResults::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseIndex(Index);
    return FItems[size_t(Index)].get();
}

TValidateResult *TValidateResults::Add()
{
    FItems.push_back(std::make_unique<TValidateResult>(this));
    return FItems.back().get();
}

void TValidateResults::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        RaiseIndex(Index);
    FItems.erase(FItems.begin() + Index);
}

// Can compare exactly, since Update stores IDs trimmed and in upper case and the wanted ID is
// treated the same way here.
int TValidateResults::Find(const QString &MsgID) const
{
    const QString id = plat::trim(MsgID).toUpper();
    for (int i = 0; i < Count(); ++i) {
        if (FItems[size_t(i)]->MsgID() == id)
            return i;
    }
    return -1;
}

// The type is the fourth character of the ID: "ABCE01" counts for 'E' or 'e'. IDs of three
// characters or fewer count for no type.
int TValidateResults::CalcTypeCount(QChar TypeChar) const
{
    const QChar wanted = TypeChar.toUpper();
    return int(std::count_if(FItems.begin(), FItems.end(), [&](const auto &result) {
        const QString &id = result->MsgID();
        return id.size() > 3 && id[3].toUpper() == wanted;
    }));
}

// Each result ends with CR LF, so one without text still leaves an empty line.
QString TValidateResults::Text() const
{
    QString text;
    for (const auto &result : FItems)
        text += plat::trim(result->MsgText().join(QLatin1String("\r\n"))) + QLatin1String("\r\n");
    return text;
}

// Writes no header row. Extension is itself a list, so it is first turned into one comma text and
// then encoded again as a single column of the row.
void TValidateResults::SaveToCSVFile(const QString &FileName) const
{
    QString text;
    for (const auto &r : FItems) {
        const QStringList values{r->MsgID(),
                                 plat::trim(r->MsgText().join(QLatin1String("\r\n"))),
                                 r->TableCommonName(),
                                 r->FieldNames(),
                                 r->FieldDisplayLabel(),
                                 r->FieldData(),
                                 CommaText(r->Extension())};
        text += CommaText(values) + QLatin1String("\r\n");
    }
    plat::writeFileSafely(FileName, plat::toAnsi(text));
}

// =============================================================================================
// TValidateItem

TValidateItem::TValidateItem(TValidateItems *Collection) : FCollection(Collection) {}

// Null for a rule outside a collection or in a collection without an owner; the setters and
// AddResult test for that.
TValidator *TValidateItem::Validator() const
{
    return FCollection ? FCollection->Owner() : nullptr;
}

int TValidateItem::Index() const
{
    if (!FCollection)
        return -1;
    for (int i = 0; i < FCollection->Count(); ++i) {
        if (FCollection->Items(i) == this)
            return i;
    }
    return -1;
}

void TValidateItem::SetIndex(int Value)
{
    if (FCollection)
        FCollection->Move(Index(), Value);
}

// Duplicates are not refused; FindItem then returns the first rule with the ID. The index is keyed
// by this value and so has to be marked stale.
void TValidateItem::SetValidateID(const QString &Value)
{
    FValidateID = plat::trim(Value);
    if (FCollection)
        FCollection->Changed();
}

// Names are trimmed and empty parts dropped, so " A ; ;B" gives A and B. Their order matters, as a
// field rule uses the first one.
void TValidateItem::SetFieldNames(const QString &Value)
{
    FFieldNames.clear();
    for (const QString &name : Value.split(QLatin1Char(';'))) {
        const QString trimmed = plat::trim(name);
        if (!trimmed.isEmpty())
            FFieldNames.append(trimmed);
    }
}

bool TValidateItem::HasFieldName(const QString &FieldName) const
{
    return FFieldNames.contains(plat::trim(FieldName), Qt::CaseInsensitive);
}

// A rule has at most one source, so setting a parsing clears the data set, while null leaves the
// data set alone. The validator asks to be told when the parsing is destroyed, so that
// Notification can clear the pointer.
void TValidateItem::SetSourceParsing(TStreamParsing *Value)
{
    FSourceParsing = Value;
    if (Value)
        FSourceDataSet = nullptr;
    if (TValidator *validator = Validator()) {
        validator->WatchSource(Value);
        validator->RebuildSourceLists();
    }
}

// The counterpart for data sets registers no removal notice, so the data set has to stay alive for
// as long as a rule names it.
void TValidateItem::SetSourceDataSet(TRecordSet *Value)
{
    FSourceDataSet = Value;
    if (Value)
        FSourceParsing = nullptr;
    if (TValidator *validator = Validator())
        validator->RebuildSourceLists();
}

TValidateResult *TValidateItem::AddResult(std::initializer_list<plat::FormatArg> Args)
{
    return AddResult(QString(), Args);
}

// A blank MsgID falls back to the rule's default. What else is recorded depends on the phase that
// RunRule is in: table rules add the table name, and record and field rules also add field names
// and record number.
TValidateResult *TValidateItem::AddResult(const QString &MsgID, std::initializer_list<plat::FormatArg> Args)
{
    TValidator *validator = Validator();
    if (!validator)
        return nullptr;
    TValidateResult *result = validator->AddResult(plat::trim(MsgID).isEmpty() ? FDefaultMsgID : MsgID, Args);
    const TValidateMode mode = validator->CurrentValidateMode();
    const bool perRecord = mode == vmRecord || mode == vmField;
    if (perRecord)
        result->SetFieldNames(FieldNames());
    const TValidateDatas *values = validator->CurrentValues();
    // Full and Value rules have no current table, and outside a running rule there are no current
    // values, so the result then holds little more than its message.
    if (!values || !(perRecord || mode == vmTableBefore || mode == vmTableAfter))
        return result;
    // The first value supplies label and data: for parsings in field mode, for data sets in record
    // mode as well. It is null when the rule has no values.
    const TValidateData *first = values->Count() > 0 ? values->Items(0) : nullptr;
    if (const TStreamParsing *parsing = values->Parsing()) {
        result->SetTableCommonName(parsing->CommonName());
        if (perRecord)
            result->SetRecNo(parsing->RecNo());
        if (mode == vmField && first) {
            result->SetFieldDisplayLabel(first->DisplayLabel());
            result->SetFieldData(first->Value());
        }
    } else if (TRecordSet *dataSet = values->DataSet()) {
        result->SetTableCommonName(dataSet->Name());
        if (perRecord) {
            result->SetRecNo(dataSet->RecNo());
            if (first) {
                result->SetFieldDisplayLabel(first->DisplayLabel());
                result->SetFieldData(first->Value());
            }
        }
    }
    return result;
}

// =============================================================================================
// TValidateItems

TValidateItem *TValidateItems::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseIndex(Index);
    return FItems[size_t(Index)].get();
}

// A new rule has no source yet, so the index is marked stale but the source lists need no rebuild.
TValidateItem *TValidateItems::Add()
{
    FItems.push_back(std::make_unique<TValidateItem>(this));
    Changed();
    return FItems.back().get();
}

// The deleted rule may have been the last one to name its source, so the source lists are built
// again. RunRule still reads the rule after its handler returns, so a handler must not delete its
// own rule.
void TValidateItems::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        RaiseIndex(Index);
    FItems.erase(FItems.begin() + Index);
    Changed();
    if (FOwner)
        FOwner->RebuildSourceLists();
}

void TValidateItems::Clear()
{
    FItems.clear();
    Changed();
    if (FOwner)
        FOwner->RebuildSourceLists();
}

// To is the final position, clamped to the list: moving 0 to 2 in A, B, C gives B, C, A. A From
// outside the list, such as the -1 of an unlisted item, is ignored. Order decides which duplicate
// ID wins and which table is checked first, so both index and source lists are refreshed.
void TValidateItems::Move(int From, int To)
{
    if (From < 0 || From >= Count())
        return;
    To = std::clamp(To, 0, Count() - 1);
    if (From == To)
        return;
    auto item = std::move(FItems[size_t(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(item));
    Changed();
    if (FOwner)
        FOwner->RebuildSourceLists();
}

// Only marks the index stale; FindItem rebuilds it when next needed, so a series of changes costs
// one rebuild.
void TValidateItems::Changed()
{
    FIndexValid = false;
}

void TValidateItems::RebuildIndex() const
{
    FIndex.clear();
    for (const auto &item : FItems) {
        const QString key = item->ValidateID().toUpper();
        // The first rule in list order keeps a duplicate ID.
        if (!FIndex.contains(key))
            FIndex.insert(key, item.get());
    }
    FIndexValid = true;
}

TValidateItem *TValidateItems::FindItem(const QString &ValidateID) const
{
    if (!FIndexValid)
        RebuildIndex();
    return FIndex.value(plat::trim(ValidateID).toUpper(), nullptr);
}

// =============================================================================================
// TValidator

TValidator::TValidator(TComponent *AOwner) : TComponent(AOwner), FValidateItems(this), FResultMessages(this)
{}

TValidator::~TValidator() = default;

// Moves the removal notice from the old manager to the new one. Results already collected keep the
// texts they have.
void TValidator::SetMessagesManager(TMessagesManager *Value)
{
    if (FMessagesManager == Value)
        return;
    if (FMessagesManager)
        RemoveFreeNotification(FMessagesManager);
    FMessagesManager = Value;
    if (Value)
        FreeNotification(Value);
}

void TValidator::WatchSource(TStreamParsing *Parsing)
{
    if (Parsing)
        FreeNotification(Parsing);
}

// Clears references to a destroyed manager or parsing. Several rules may share one parsing, so the
// loop goes on after the first match; a pointer left behind would come back through the source
// lists.
void TValidator::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FMessagesManager)
        FMessagesManager = nullptr;
    bool changed = false;
    for (int i = 0; i < FValidateItems.Count(); ++i) {
        TValidateItem *item = FValidateItems.Items(i);
        if (item->SourceParsing() && static_cast<TComponent *>(item->SourceParsing()) == AComponent) {
            item->SetSourceParsing(nullptr);
            changed = true;
        }
    }
    if (changed)
        RebuildSourceLists();
}

void TValidator::Loaded()
{
    TComponent::Loaded();
    RebuildSourceLists();
    FValidateItems.RebuildIndex();
}

// Lists each source once, in the order rules first name it: rules on A, B, A give A, B. Validate
// thus scans a table once however many rules use it.
void TValidator::RebuildSourceLists()
{
    FSourceParsingList.clear();
    FSourceDataSetList.clear();
    for (int i = 0; i < FValidateItems.Count(); ++i) {
        const TValidateItem *item = FValidateItems.Items(i);
        if (TStreamParsing *p = item->SourceParsing();
            p &&
            std::find(FSourceParsingList.begin(), FSourceParsingList.end(), p) == FSourceParsingList.end())
            FSourceParsingList.push_back(p);
        if (TRecordSet *d = item->SourceDataSet();
            d &&
            std::find(FSourceDataSetList.begin(), FSourceDataSetList.end(), d) == FSourceDataSetList.end())
            FSourceDataSetList.push_back(d);
    }
}

// A rule without a run handler is left out even if it has before or after handlers. Full phases
// ignore the source; elsewhere both pointers must match, so in the table phases of Validate a rule
// without a source does not run.
bool TValidator::TakesPart(const TValidateItem &Item, TValidateMode Mode, const TValidateDatas &Values,
                           bool FullPhase) const
{
    if (Item.ValidateMode() != Mode || !Item.OnRunValidate() || !Item.Enabled())
        return false;
    return FullPhase ||
           (Item.SourceParsing() == Values.Parsing() && Item.SourceDataSet() == Values.DataSet());
}

// Only record and field rules get values; for other modes the list is left empty. A record rule
// without field names gets all fields of its source, while a field rule without names runs with no
// values. A name the source lacks raises.
void TValidator::PrepareValues(const TValidateItem &Item, TValidateDatas &Values) const
{
    Values.Clear();
    const TValidateMode mode = Item.ValidateMode();
    if (mode != vmRecord && mode != vmField)
        return;
    QStringList names = Item.FieldNameList();
    // A field rule checks one field: the names A;B give just A.
    if (mode == vmField && names.size() > 1)
        names = names.mid(0, 1);
    if (TStreamParsing *parsing = Values.Parsing()) {
        if (mode == vmRecord && names.isEmpty())
            parsing->GetFieldNames(names);
        for (const QString &name : std::as_const(names)) {
            TParsingField *field = parsing->FindField(name);
            if (!field)
                RaiseMissingField(Item, name);
            Values.Add(field, Item.ParsingDataMode());
        }
    } else if (TRecordSet *dataSet = Values.DataSet()) {
        if (mode == vmRecord && names.isEmpty()) {
            for (int i = 0; i < dataSet->FieldCount(); ++i)
                names.append(dataSet->Fields(i)->FieldName());
        }
        for (const QString &name : std::as_const(names)) {
            TRecordSetField *field = dataSet->FindField(name);
            if (!field)
                RaiseMissingField(Item, name);
            Values.Add(field);
        }
    }
}

// An empty Refence means the rule's default. One pass flag goes through the before, run and after
// handlers, and what they leave in it is the outcome; a false from the before handler does not
// keep the run handler from being called.
bool TValidator::RunRule(TValidateItem &Item, TValidateDatas &Values, const QString &Refence)
{
    const QString refence = Refence.isEmpty() ? Item.DefaultRefence() : Refence;
    TValidateDatas *outer = FCurrentValues;
    FCurrentValues = &Values;
    // A handler may call ValidateValues and so enter RunRule again. Restoring the outer values,
    // also when a handler raises, lets its later AddResult calls describe the right source.
    ScopeExit restore([&] { FCurrentValues = outer; });
    bool pass = true;
    if (Item.OnBeforeValidate())
        Item.OnBeforeValidate()(&Item, this, &Values, refence, pass);
    // A copy: the handler may change the rule's own handler.
    const TValidateEvent run = Item.OnRunValidate();
    run(&Item, this, &Values, refence, pass);
    if (Item.OnAfterValidate())
        Item.OnAfterValidate()(&Item, this, &Values, refence, pass);
    return pass;
}

// Every rule of the phase on the values' source; false when a stop was asked for.
bool TValidator::RunPhase(TValidateMode Mode, TValidateDatas &Values, bool FullPhase, bool &Result)
{
    // Set before the handlers run, as AddResult reads it to decide which details to record.
    FCurrentValidateMode = Mode;
    for (int i = 0; i < FValidateItems.Count(); ++i) {
        TValidateItem &item = *FValidateItems.Items(i);
        if (!TakesPart(item, Mode, Values, FullPhase))
            continue;
        PrepareValues(item, Values);
        // The result is only ever turned to false here, so a later rule that passes cannot hide an
        // earlier failure.
        if (!RunRule(item, Values, QString()))
            Result = false;
        // Tested after the rule, so the rule that asked for the stop still finishes, after handler
        // included.
        if (FQuitRequested)
            return false;
    }
    return true;
}

// The record and field rules of the values' source on its current record.
bool TValidator::RunRecordRules(TValidateDatas &Values, bool &Result)
{
    for (int i = 0; i < FValidateItems.Count(); ++i) {
        TValidateItem &item = *FValidateItems.Items(i);
        const TValidateMode mode = item.ValidateMode();
        // Record and field rules run mixed, in list order, and not one kind after the other. The
        // mode is therefore set per rule.
        if ((mode != vmRecord && mode != vmField) || !TakesPart(item, mode, Values, false))
            continue;
        FCurrentValidateMode = mode;
        PrepareValues(item, Values);
        if (!RunRule(item, Values, QString()))
            Result = false;
        if (FQuitRequested)
            return false;
    }
    return true;
}

// An empty table still gets its before and after rules; just the record loop is skipped.
bool TValidator::RunTable(TStreamParsing *Parsing, TValidateDatas &Values, bool &Result)
{
    Values.SetSource(Parsing, nullptr);
    if (!RunPhase(vmTableBefore, Values, false, Result))
        return false;
    const int saved = Parsing->RecNo();
    // Puts the record position back however the method is left, and after the after rules have
    // run. Errors are swallowed because this may run while another exception is unwinding, where a
    // second one would end the program.
    ScopeExit restore([&] {
        try {
            Parsing->SetRecNo(saved);
        } catch (...) {
        }
    });
    for (int r = 0; r < Parsing->RecordCount(); ++r) {
        Parsing->SetRecNo(r);
        if (!RunRecordRules(Values, Result))
            return false;
    }
    return RunPhase(vmTableAfter, Values, false, Result);
}

// Walks the data set's own cursor and does not put it back: after a full pass it stands at the
// end, after a stop on the record being checked.
bool TValidator::RunDataSet(TRecordSet *DataSet, TValidateDatas &Values, bool &Result)
{
    Values.SetSource(nullptr, DataSet);
    if (!RunPhase(vmTableBefore, Values, false, Result))
        return false;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
        if (!RunRecordRules(Values, Result))
            return false;
    }
    return RunPhase(vmTableAfter, Values, false, Result);
}

// Called before the first phase, so a wrong name raises before a rule has run. Disabled rules are
// checked as well.
void TValidator::CheckFieldNames() const
{
    for (int i = 0; i < FValidateItems.Count(); ++i) {
        const TValidateItem &item = *FValidateItems.Items(i);
        for (const QString &name : item.FieldNameList()) {
            if (item.SourceParsing() && !item.SourceParsing()->FindField(name))
                RaiseMissingField(item, name);
            if (item.SourceDataSet() && !item.SourceDataSet()->FindField(name))
                RaiseMissingField(item, name);
        }
    }
}

// FRunning bars ValidateField and ValidateRecord for the length of the run and makes ValidateQuit
// effective. Results are not cleared here, so new ones follow those already in the list.
bool TValidator::Validate()
{
    RebuildSourceLists();
    FRunning = true;
    FQuitRequested = false;
    FCurrentValidateMode = vmFullBefore;
    // Resets the state also when a handler or CheckFieldNames raises; otherwise later single
    // checks would be refused as if a run were still going on.
    ScopeExit idle([this] {
        FRunning = false;
        FCurrentValidateMode = vmValue;
    });
    bool result = true;
    if (FOnBeforeValidate)
        FOnBeforeValidate(this, result);
    CheckFieldNames();

    TValidateDatas values;
    // The phases stop at the first rule after a stop request; the after event still fires.
    [&] {
        if (!RunPhase(vmFullBefore, values, true, result))
            return;
        // Works on a copy, since a handler that changes a rule's source rebuilds the member list
        // and would invalidate the iteration.
        const std::vector<TStreamParsing *> tables = FSourceParsingList;
        for (TStreamParsing *table : tables) {
            // A stop asked for in the before event goes unnoticed by RunPhase when no Full Before
            // rule takes part, so the flag is tested here too.
            if (FQuitRequested || !RunTable(table, values, result))
                return;
        }
        const std::vector<TRecordSet *> dataSets = FSourceDataSetList;
        for (TRecordSet *dataSet : dataSets) {
            if (FQuitRequested || !RunDataSet(dataSet, values, result))
                return;
        }
        if (!FQuitRequested)
            RunPhase(vmFullAfter, values, true, result);
    }();
    // The after event belongs to no phase, so results that rules add there carry no table details.
    // FRunning is still true at this point.
    FCurrentValidateMode = vmValue;
    if (FOnAfterValidate)
        FOnAfterValidate(this, result);
    return result;
}

bool TValidator::ValidateValues(const QString &ValidateID, const QStringList &Values, const QString &Refence)
{
    TValidateItem *item = FValidateItems.FindItem(ValidateID);
    // Tested ahead of the empty list, so an unknown ID raises even when there is nothing to check.
    if (!item)
        throw Exception(QStringLiteral("檢核邏輯(ValidateID=") + ValidateID + QStringLiteral(")不存在."));
    if (Values.isEmpty())
        return true;
    TValidateDatas datas;
    // The values are named by position: {"x", "y"} becomes "0" = x and "1" = y.
    for (qsizetype i = 0; i < Values.size(); ++i)
        datas.Add(QString::number(i), Values[i]);
    return ValidateValues(ValidateID, datas, Refence);
}

bool TValidator::ValidateValues(const QString &ValidateID, TValidateDatas &Values, const QString &Refence)
{
    TValidateItem *item = FValidateItems.FindItem(ValidateID);
    if (!item)
        throw Exception(QStringLiteral("檢核邏輯(ValidateID=") + ValidateID + QStringLiteral(")不存在."));
    // A rule that is disabled, has no run handler or is not a Value rule counts as passed without
    // being run.
    if (!item->Enabled() || !item->OnRunValidate() || item->ValidateMode() != vmValue)
        return true;
    // This may be called from a handler in another phase. Its mode comes back afterwards, so the
    // outer rule's results still get their table details.
    const TValidateMode outer = FCurrentValidateMode;
    FCurrentValidateMode = vmValue;
    ScopeExit restore([&] { FCurrentValidateMode = outer; });
    return RunRule(*item, Values, Refence);
}

// Checks new values for one field or record against the rules of a source, without a full run.
// Pairs holds the single new value in field mode and alternating names and values in record mode.
// The caller gets the outcome and MsgText; the result list is cleared on entry and again on exit,
// so results of an earlier Validate are lost.
template <typename Source>
bool TValidator::CheckOne(Source *Src, TValidateMode Mode, const QString &FieldName, const QStringList *Pairs,
                          QString &MsgText, const QString &Refence, const QString &RunningText)
{
    // The check shares the result list and current mode with Validate and would wipe the results
    // of a run in progress.
    if (FRunning)
        throw Exception(RunningText);
    MsgText.clear();
    bool result = true;
    FResultMessages.Clear();
    FCurrentValidateMode = Mode;
    ScopeExit idle([this] {
        FResultMessages.Clear();
        FCurrentValidateMode = vmValue;
    });
    TValidateDatas values;
    SetSource(values, Src);
    for (int i = 0; i < FValidateItems.Count(); ++i) {
        TValidateItem &item = *FValidateItems.Items(i);
        if (!TakesPart(item, Mode, values, false))
            continue;
        if (Mode == vmField) {
            if (!item.HasFieldName(FieldName))
                continue;
            PrepareValues(item, values);
            // HasFieldName looks at all names of the rule, but PrepareValues takes the first. With
            // names A;B a check of B gets past the name test, finds the value of A here and skips
            // the rule.
            if (values.Count() != 1 ||
                values.Items(0)->FieldName().compare(FieldName, Qt::CaseInsensitive) != 0)
                continue;
            values.Items(0)->SetValue(Pairs->value(0));
        } else {
            PrepareValues(item, values);
            // Names the rule does not use are ignored, and so is a last name without a value:
            // {"A", "1", "B"} sets just A.
            for (qsizetype p = 0; p + 1 < Pairs->size(); p += 2) {
                if (TValidateData *data = values.ByName(Pairs->at(p)))
                    data->SetValue(Pairs->at(p + 1));
            }
        }
        if (!RunRule(item, values, Refence))
            result = false;
        // Ends at the first rule that leaves a message. A rule that fails without one makes the
        // result false but lets the next rule run, and a rule that passes with a message ends the
        // loop too.
        if (FResultMessages.Count() > 0) {
            MsgText = plat::trim(FResultMessages.Text());
            break;
        }
    }
    return result;
}

// The new value travels as a one-entry list, as CheckOne reads it from the first place in Pairs.
bool TValidator::ValidateField(TStreamParsing *Parsing, const QString &FieldName, const QString &NewFieldData,
                               QString &MsgText, const QString &Refence)
{
    const QStringList value{NewFieldData};
    return CheckOne(Parsing, vmField, FieldName, &value, MsgText, Refence,
                    QStringLiteral("TValidator不允許在執行Validate()時，同時執行ValidateField()."));
}

bool TValidator::ValidateField(TRecordSet *DataSet, const QString &FieldName, const QString &NewFieldData,
                               QString &MsgText, const QString &Refence)
{
    const QStringList value{NewFieldData};
    return CheckOne(DataSet, vmField, FieldName, &value, MsgText, Refence,
                    QStringLiteral("TValidator不允許在執行Validate()時，同時執行ValidateField()."));
}

// FieldValuePairs alternates name and value, as in {"QTY", "5", "PRICE", "10"}. Fields of the rule
// that are not named keep the value of the source's current record.
bool TValidator::ValidateRecord(TStreamParsing *Parsing, const QStringList &FieldValuePairs, QString &MsgText,
                                const QString &Refence)
{
    return CheckOne(Parsing, vmRecord, QString(), &FieldValuePairs, MsgText, Refence,
                    QStringLiteral("TValidator不允許在執行Validate()時，同時執行ValidateRecord()."));
}

bool TValidator::ValidateRecord(TRecordSet *DataSet, const QStringList &FieldValuePairs, QString &MsgText,
                                const QString &Refence)
{
    return CheckOne(DataSet, vmRecord, QString(), &FieldValuePairs, MsgText, Refence,
                    QStringLiteral("TValidator不允許在執行Validate()時，同時執行ValidateRecord()."));
}

// Sets a flag that the loops test after each rule. Outside a run it does nothing, so a request
// cannot carry over to the next Validate.
void TValidator::ValidateQuit()
{
    if (FRunning)
        FQuitRequested = true;
}

TValidateResult *TValidator::AddResult(const QString &MsgID)
{
    return AddResult(MsgID, {});
}

TValidateResult *TValidator::AddResult(const QString &MsgID, std::initializer_list<plat::FormatArg> Args)
{
    TValidateResult *result = FResultMessages.Add();
    // The arguments have to be in place first, because SetMsgID fetches and formats the text with
    // them.
    result->SetArgs(Args);
    result->SetMsgID(MsgID);
    return result;
}

// Adds a rule for each catalogue ID that has none and returns how many were added. Forwarded
// catalogues are not searched. The new rules get no handler here, so ValidateValues passes them
// until one is assigned.
int TValidator::ImportItemsFromMessageManager()
{
    if (!FMessagesManager)
        return 0;
    const TMessageItems &messages = FMessagesManager->MsgItems();
    int added = 0;
    for (int i = 0; i < messages.Count(); ++i) {
        const QString id = messages.GetItems(i)->MsgID();
        // Sees rules added earlier in this loop too, so an ID that occurs twice in the catalogue
        // gives one rule.
        if (FValidateItems.FindItem(id))
            continue;
        TValidateItem *item = FValidateItems.Add();
        item->SetValidateID(id);
        item->SetDefaultMsgID(id);
        item->SetValidateMode(vmValue);
        item->SetEnabled(true);
        ++added;
    }
    return added;
}

// Replaces the whole rule list. The file is read before the old rules are cleared, so a read error
// leaves them in place. Handlers are not part of the file and must be assigned again before the
// loaded rules can run.
void TValidator::LoadFromCSVFile(const QString &CSVFileName)
{
    TCSVParser parser;
    parser.LoadFromFile(CSVFileName, TTextEncoding::ANSI);
    FValidateItems.Clear();
    int first = 0;
    // The written layout opens with its header and has the table as its fifth column.
    const bool withTable = parser.Count() > 0 && plat::trim(parser.GetLine(0).GetColumn(0)) ==
                                                     RuleFileHeader.section(QLatin1Char(','), 0, 0);
    if (withTable)
        first = 1;
    for (int n = first; n < parser.Count(); ++n) {
        const TCSVParserColumns &line = parser.GetLine(n);
        // ID, message ID, enabled flag and mode are required; shorter rows, blank ones included,
        // are skipped.
        if (line.Count() <= 3)
            continue;
        const auto column = [&](int i) { return plat::trim(line.GetColumn(i)); };
        TValidateItem *item = FValidateItems.Add();
        item->SetValidateID(column(0));
        item->SetDefaultMsgID(column(1));
        item->SetEnabled(!IsFalseText(column(2)));
        item->SetValidateMode(ValidateModeByName(column(3)));
        // Index of the first column whose place depends on the layout: field names, reference and
        // description are columns 5, 6, 7 counted from 0 with a table column, and 4, 5, 6 without.
        int next = 4;
        if (withTable) {
            const QString table = column(next++);
            // The table name is looked up among the TStreamParsing components of the validator's
            // owner, ignoring case. Without an owner or a match the rule is left with no source.
            for (int c = 0; Owner() && !table.isEmpty() && c < Owner()->ComponentCount(); ++c) {
                auto *parsing = dynamic_cast<TStreamParsing *>(Owner()->Components(c));
                if (parsing && parsing->Name().compare(table, Qt::CaseInsensitive) == 0) {
                    item->SetSourceParsing(parsing);
                    break;
                }
            }
        }
        if (line.Count() > next)
            item->SetFieldNames(column(next));
        if (line.Count() > next + 1)
            item->SetDefaultRefence(column(next + 1));
        if (line.Count() > next + 2)
            item->SetDescription(column(next + 2));
    }
    FValidateItems.RebuildIndex();
    RebuildSourceLists();
}

// Writes the header row and eight columns, the layout that LoadFromCSVFile recognises by its first
// cell. The ANSI encoding and the True and False texts match what the loader reads.
void TValidator::SaveToCSVFile(const QString &CSVFileName) const
{
    QString text = RuleFileHeader + QLatin1String("\r\n");
    for (int i = 0; i < FValidateItems.Count(); ++i) {
        const TValidateItem &item = *FValidateItems.Items(i);
        QString table;
        if (item.SourceParsing())
            table = item.SourceParsing()->Name();
        else if (item.SourceDataSet())
            table = item.SourceDataSet()->Name();
        const QStringList values{item.ValidateID(),
                                 item.DefaultMsgID(),
                                 item.Enabled() ? QStringLiteral("True") : QStringLiteral("False"),
                                 ValidateModeName(item.ValidateMode()),
                                 table,
                                 item.FieldNames(),
                                 item.DefaultRefence(),
                                 item.Description()};
        QStringList quoted;
        // Quoting each value keeps commas, quotes and line breaks in a description from being
        // taken as separators.
        for (const QString &value : values)
            quoted.append(Quoted(value));
        text += quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    plat::writeFileSafely(CSVFileName, plat::toAnsi(text));
}
