/*
 * Keeps the records in memory as lists of texts and plays the data side of a kernel on them,
 * noting its steps in Log for a test to check. One row index with the Bof and Eof flags is the
 * cursor, shared by the move methods, the edits and the record-set view that the validator reads.
 * An append or update runs from its Begin, which sets up a separate buffer, through SetFieldText
 * to its Post, which puts the buffer into the rows or refuses it when PostAccepts is false.
 */
#include "TestKernel.h"

#include "Exceptions.h"
#include "QuendraValidators.h"
#include "RecordSet.h"

namespace {
// Indexed by the state value in LogEvents, so the names must stand in the order of the
// TJRBStateType values: 13 names serve the values 0 to 12.
const char *const kStateNames[] = {"append", "update", "delete", "clear", "show", "query", "first",
                                   "prior",  "next",   "last",   "quit",  "help", "none"};
} // namespace

// The kernel's records as the validator reads them: the current record is the kernel's, with
// the texts of an append or update in progress.
class TTestKernel::TRows final : public TRecordSet
{
public:
    // Holds no text of its own: name, label and value are looked up in the kernel at each call, so
    // a label changed by SetFieldLabel or a text written during an edit shows at once.
    class TField final : public TRecordSetField
    {
    public:
        TField(const TTestKernel *kernel, int index) : FKernel(kernel), FIndex(index) {}
        QString FieldName() const override { return FKernel->FFields[size_t(FIndex)].name; }
        QString DisplayLabel() const override { return FKernel->FFields[size_t(FIndex)].label; }
        TFieldType DataType() const override { return TFieldType(FKernel->FFields[size_t(FIndex)].type); }
        int Size() const override { return 20; }
        QString AsString() const override { return FKernel->Current(FIndex); }

    private:
        const TTestKernel *FKernel;
        int FIndex;
    };

    explicit TRows(TTestKernel *kernel) : FKernel(kernel)
    {
        for (int i = 0; i < int(kernel->FFields.size()); ++i)
            FFields.push_back(std::make_unique<TField>(kernel, i));
    }
    QString Name() const override { return QStringLiteral("rows"); }
    int FieldCount() const override { return int(FFields.size()); }
    TRecordSetField *Fields(int index) const override
    {
        return index >= 0 && index < FieldCount() ? FFields[size_t(index)].get() : nullptr;
    }
    // Moves the kernel's own cursor and writes to its Log, so a walk over the records leaves the
    // kernel on another row unless the position is put back.
    void First() override { FKernel->MoveFirst(); }
    void Next() override { FKernel->MoveNext(); }
    bool Eof() const override { return FKernel->FEof; }
    int RecNo() const override { return FKernel->FRow + 1; }

private:
    TTestKernel *FKernel;
    std::vector<std::unique_ptr<TField>> FFields;
};

// FRecords is declared after FFields and FRows, so the fields are already in place when TRows
// makes one TField for each of them.
TTestKernel::TTestKernel(QWidget *parent, std::vector<Field> fields, std::vector<QStringList> rows)
    : TJRBKernel(parent), FFields(std::move(fields)), FRows(std::move(rows)),
      FRecords(std::make_unique<TRows>(this))
{}

// Defined here because the unique_ptr to TRows needs the complete class to delete it, and the
// header only declares that class.
TTestKernel::~TTestKernel() = default;

void TTestKernel::LogEvents()
{
    // The handler leaves the bool as it came, so logging changes no outcome. The name can be kept
    // as a bare pointer because the calls below pass string literals.
    auto check = [this](const char *name) {
        return [this, name](QObject *, bool &) { Log << QString::fromLatin1(name); };
    };
    auto notify = [this](const char *name) {
        return [this, name](QObject *) { Log << QString::fromLatin1(name); };
    };
    BeforeScroll = check("BeforeScroll");
    AfterScroll = notify("AfterScroll");
    BeforeAppend = check("BeforeAppend");
    AfterAppend = notify("AfterAppend");
    BeforeUpdate = check("BeforeUpdate");
    AfterUpdate = notify("AfterUpdate");
    BeforeDelete = check("BeforeDelete");
    AfterDelete = notify("AfterDelete");
    BeforeQuery = check("BeforeQuery");
    AfterQuery = notify("AfterQuery");
    BeforeClear = check("BeforeClear");
    AfterClear = notify("AfterClear");
    BeforeResetData = notify("BeforeResetData");
    AfterResetData = notify("AfterResetData");
    BeforeRewriteData = notify("BeforeRewriteData");
    AfterRewriteData = notify("AfterRewriteData");
    OnActionSuccess = [this](TJRBKernel *, TJRBStateType state) {
        Log << QStringLiteral("ActionSuccess:") + QString::fromLatin1(kStateNames[state]);
    };
}

QString TTestKernel::Value(int row, const QString &fieldName) const
{
    const int field = FieldIndex(fieldName);
    // QStringList::value gives an empty text past the end, so a row may be shorter than the field
    // list.
    return row >= 0 && row < Count() && field >= 0 ? FRows[size_t(row)].value(field) : QString();
}

TRecordSet *TTestKernel::Records() const
{
    return FRecords.get();
}

// Compares names without regard to case and gives the first match, or -1, which the callers turn
// into an empty text, ftUnknown or no action.
int TTestKernel::FieldIndex(const QString &fieldName) const
{
    for (int i = 0; i < int(FFields.size()); ++i) {
        if (FFields[size_t(i)].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// During an edit the buffer hides the row, so the getters and the validator both see texts that
// are not posted yet. Outside an edit, a closed or empty kernel gives an empty text.
QString TTestKernel::Current(int field) const
{
    if (FEditing)
        return FBuffer.value(field);
    return FActive && !FRows.empty() ? FRows[size_t(FRow)].value(field) : QString();
}

QVariant TTestKernel::GetFieldValue(const QString &fieldName)
{
    return GetFieldText(fieldName);
}

void TTestKernel::SetFieldValue(const QString &fieldName, const QVariant &value)
{
    SetFieldText(fieldName, value.toString());
}

QString TTestKernel::GetFieldText(const QString &fieldName)
{
    const int field = FieldIndex(fieldName);
    return field < 0 ? QString() : Current(field);
}

void TTestKernel::SetFieldText(const QString &fieldName, const QString &value)
{
    const int field = FieldIndex(fieldName);
    if (field < 0 || !FEditing)
        return;
    // An append starts with an empty buffer, which grows on demand: writing field 2 first pads it
    // to three texts and then sets the last one.
    while (FBuffer.size() <= field)
        FBuffer.append(QString());
    FBuffer[field] = value;
}

int TTestKernel::GetFieldType(const QString &fieldName)
{
    const int field = FieldIndex(fieldName);
    return field < 0 ? ftUnknown : FFields[size_t(field)].type;
}

int TTestKernel::GetFieldMaxLength(const QString &)
{
    return 20;
}

int TTestKernel::GetFieldPercision(const QString &)
{
    return 0;
}

QString TTestKernel::GetFieldLabel(const QString &fieldName)
{
    const int field = FieldIndex(fieldName);
    return field < 0 ? QString() : FFields[size_t(field)].label;
}

void TTestKernel::SetFieldLabel(const QString &fieldName, const QString &value)
{
    if (const int field = FieldIndex(fieldName); field >= 0)
        FFields[size_t(field)].label = value;
}

TAlignment TTestKernel::GetFieldAlignment(const QString &)
{
    return taLeftJustify;
}

void TTestKernel::SetActive(bool active)
{
    // Thrown before FActive changes, so a failed open leaves the kernel in its old state.
    if (active && OpenFails)
        throw Exception(QStringLiteral("資料無法開啟"));
    FActive = active;
    if (active)
        MoveFirst();
}

void TTestKernel::SetRecNo(int recNo)
{
    // Record numbers start at 1 and rows at 0: with three records, 3 selects row 2, while 0 and 4
    // are ignored. Bof and Eof stay as they were.
    if (recNo >= 1 && recNo <= Count())
        FRow = recNo - 1;
}

bool TTestKernel::AppendBegin()
{
    Log << QStringLiteral("AppendBegin");
    FEditing = true;
    FBuffer = QStringList();
    return FActive;
}

bool TTestKernel::AppendPost()
{
    Log << QStringLiteral("AppendPost");
    // The edit ends even when the post is refused: the rows keep their texts and Current reads
    // from them again.
    FEditing = false;
    if (!PostAccepts)
        return false;
    FRows.push_back(FBuffer);
    FRow = Count() - 1;
    return true;
}

bool TTestKernel::UpdateBegin()
{
    Log << QStringLiteral("UpdateBegin");
    if (!FActive || FRows.empty())
        return false;
    FEditing = true;
    // A copy, so the row keeps its old texts until UpdatePost.
    FBuffer = FRows[size_t(FRow)];
    return true;
}

bool TTestKernel::UpdatePost()
{
    Log << QStringLiteral("UpdatePost");
    FEditing = false;
    if (!PostAccepts)
        return false;
    // Writes to the cursor's row, so the cursor must still be where UpdateBegin took the copy.
    FRows[size_t(FRow)] = FBuffer;
    return true;
}

bool TTestKernel::DeleteRecord()
{
    Log << QStringLiteral("DeleteRecord");
    if (FRows.empty())
        return false;
    FRows.erase(FRows.begin() + FRow);
    // Keeps the cursor on a row: deleting row 2 of three leaves two rows and gives min(2, 1) = 1.
    // Deleting the sole row gives min(0, -1) = -1, which qMax lifts to 0.
    FRow = qMax(0, qMin(FRow, Count() - 1));
    FBof = FEof = FRows.empty();
    return true;
}

bool TTestKernel::MoveFirst()
{
    Log << QStringLiteral("MoveFirst");
    FRow = 0;
    FBof = true;
    FEof = FRows.empty();
    return true;
}

bool TTestKernel::MovePrior()
{
    Log << QStringLiteral("MovePrior");
    if (FRow > 0) {
        --FRow;
        FBof = FEof = false;
    } else {
        FBof = true;
    }
    return true;
}

// The cursor stays on the last row when Eof goes up, so a loop from First until Eof sees each
// record once: with two rows, the second MoveNext sets the flag.
bool TTestKernel::MoveNext()
{
    Log << QStringLiteral("MoveNext");
    if (FRow + 1 < Count()) {
        ++FRow;
        FBof = FEof = false;
    } else {
        FEof = true;
    }
    return true;
}

bool TTestKernel::MoveLast()
{
    Log << QStringLiteral("MoveLast");
    FRow = qMax(0, Count() - 1);
    FEof = true;
    FBof = FRows.empty();
    return true;
}

// Bookmarks form a stack of row indexes: GotoBookmark returns to the newest without removing it
// and FreeBookmark drops it, so save and free pairs can nest.
void TTestKernel::SaveBookmark()
{
    Log << QStringLiteral("SaveBookmark");
    FBookmarks.push_back(FRow);
}

void TTestKernel::GotoBookmark()
{
    Log << QStringLiteral("GotoBookmark");
    if (!FBookmarks.empty()) {
        FRow = FBookmarks.back();
        FBof = FEof = false;
    }
}

void TTestKernel::FreeBookmark()
{
    Log << QStringLiteral("FreeBookmark");
    if (!FBookmarks.empty())
        FBookmarks.pop_back();
}

bool TTestKernel::ValidateField(const QString &fieldName, const QString &value, QString &errorMsg)
{
    return !Validator() || Validator()->ValidateField(FRecords.get(), fieldName, value, errorMsg);
}

bool TTestKernel::ValidateRecord(const QStringList &values, int highIndex, QString &errorMsg)
{
    // High index 1 with the values a and b logs "ValidateRecord:1:a,b". The values are joined on
    // after arg(), so a percent sign in them is not taken for a placeholder.
    Log << QStringLiteral("ValidateRecord:%1:").arg(highIndex) + values.join(QLatin1Char(','));
    return !Validator() || Validator()->ValidateRecord(FRecords.get(), values, errorMsg);
}

void TTestKernel::GetFieldNames(QStringList &fieldNames)
{
    fieldNames.clear();
    for (const Field &field : FFields)
        fieldNames << field.name;
}

bool TTestKernel::DisableControls()
{
    Log << QStringLiteral("DisableControls");
    return true;
}

bool TTestKernel::EnableControls()
{
    Log << QStringLiteral("EnableControls");
    return true;
}

bool TTestKernel::IsRegExMatch(const QString &, const QString &)
{
    return true;
}

// The QWidget base is built first, so the parent is already set when FindKernel gets this control.
// The log is held by reference and must outlive the control.
TRecorderControl::TRecorderControl(QWidget *parent, QString name, QStringList &log)
    : QWidget(parent), FName(std::move(name)), FLog(log), FKernel(FindKernel(this))
{}

int TRecorderControl::KernelNotify(int code)
{
    FLog << FName + QLatin1Char(':') + QString::number(code);
    return code == knHasError ? HasErrorAnswer : 0;
}
