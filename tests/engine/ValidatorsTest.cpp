// The rule validator over small code tables and a record set of the test's own.
#include "DataParsing.h"
#include "Exceptions.h"
#include "QuendraMessages.h"
#include "QuendraValidators.h"
#include "TempTree.h"
#include "TestHelpers.h"
#include "TextCompat.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A code table of code "K" (3, "代碼") and amount "Q" (5, "金額") with the given rows.
void FillTable(TMemoryParsing &table, const QString &name,
               const std::vector<std::pair<const char *, const char *>> &rows)
{
    // The name is what the call log and the rule files show; the common name, "TA表" for "TA", is
    // what results carry.
    table.SetName(name);
    table.SetCommonName(name + u("表"));
    // The fields are defined before Open, since the rows appended afterwards are laid out by them.
    table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("K"), 3, u("代碼"));
    table.FieldDefs()->Add(paLeft, ftString, QLatin1Char(' '), true, u("Q"), 5, u("金額"));
    table.Open();
    for (const auto &[k, q] : rows) {
        table.Append();
        table.SetText(u("K"), u(k));
        table.SetText(u("Q"), u(q));
        table.Post();
    }
    // Leaves the cursor on the first row, which these tables number 0.
    table.First();
}

// A field holds no value, just its column number. It asks the set for the current record's text on
// each call, so one object serves all rows.
class ListField final : public TRecordSetField
{
public:
    // Writing "class" here declares ListRecordSet on the spot; the field and the set refer to each
    // other, and the set is defined further down.
    ListField(const class ListRecordSet *set, int index, QString name, QString label)
        : m_set(set), m_index(index), m_name(std::move(name)), m_label(std::move(label))
    {}
    QString FieldName() const override { return m_name; }
    QString DisplayLabel() const override { return m_label; }
    TFieldType DataType() const override { return ftString; }
    int Size() const override { return 10; }
    QString AsString() const override;

private:
    // Not owned. The set owns its fields, so this pointer stays valid as long as the field exists.
    const ListRecordSet *m_set;
    int m_index;
    QString m_name;
    QString m_label;
};

// Rows of texts under named fields.
class ListRecordSet final : public TRecordSet
{
public:
    ListRecordSet(QString name, const std::vector<std::pair<QString, QString>> &fields,
                  std::vector<QStringList> rows)
        : m_name(std::move(name)), m_rows(std::move(rows))
    {
        // The index is the number of fields so far, taken before the new one is added, so field i
        // reads column i of each row.
        for (const auto &[fieldName, label] : fields)
            m_fields.push_back(std::make_unique<ListField>(this, int(m_fields.size()), fieldName, label));
    }
    QString Name() const override { return m_name; }
    int FieldCount() const override { return int(m_fields.size()); }
    TRecordSetField *Fields(int Index) const override
    {
        // An index out of range gives null. The pointer stays owned by the set.
        return Index >= 0 && Index < FieldCount() ? m_fields[size_t(Index)].get() : nullptr;
    }
    void First() override { m_row = 0; }
    void Next() override { ++m_row; }
    bool Eof() const override { return m_row >= int(m_rows.size()); }
    // Counts from 1, while the memory tables in these tests count from 0; expected record numbers
    // differ accordingly.
    int RecNo() const override { return m_row + 1; }
    // Past the last row the text is empty, and value() does the same for a row with fewer texts
    // than fields.
    QString Value(int field) const { return Eof() ? QString() : m_rows[size_t(m_row)].value(field); }

private:
    QString m_name;
    std::vector<std::unique_ptr<ListField>> m_fields;
    std::vector<QStringList> m_rows;
    int m_row = 0;
};

// Defined here because it needs the complete ListRecordSet.
QString ListField::AsString() const
{
    return m_set->Value(m_index);
}

// A rule whose handler fails for a value of "bad" in its first value and logs every call.
TValidateItem *AddRule(TValidator &v, const char *id, TValidateMode mode, const char *fields,
                       QStringList &log, TStreamParsing *table = nullptr)
{
    TValidateItem *item = v.ValidateItems().Add();
    // The rule's ID doubles as its message ID, so a result can be traced to its rule.
    item->SetValidateID(u(id));
    item->SetDefaultMsgID(u(id));
    item->SetValidateMode(mode);
    item->SetFieldNames(u(fields));
    if (table)
        item->SetSourceParsing(table);
    // The handler keeps a reference to log, so log must exist for as long as the rule can run.
    item->SetOnRunValidate(
        [&log](TValidateItem *rule, TValidator *, TValidateDatas *values, const QString &, bool &pass) {
            // An entry is the ID, "@" with table name and record number if there is a table, then
            // the values: "RA@TA0:10:1" is rule RA on record 0 of TA with the values 10 and 1.
            QString entry = rule->ValidateID();
            if (values->Parsing())
                entry += u("@") + values->Parsing()->Name() + QString::number(values->Parsing()->RecNo());
            for (int i = 0; i < values->Count(); ++i)
                entry += u(":") + values->Items(i)->Value();
            log.append(entry);
            // Both steps are needed: pass decides the outcome of the run, AddResult records the
            // message.
            if (values->Count() > 0 && values->Items(0)->Value() == u("bad")) {
                pass = false;
                rule->AddResult();
            }
        });
    return item;
}
} // namespace

// The rules are added out of order on purpose, so the log shows the order of phases and not of
// adding: full before, then table by table its before rules, each record's record and field rules,
// its after rules, and at last full after.
TEST(Validator, PhasesRunInOrderAndOnlyOnTheirOwnTable)
{
    TMemoryParsing a;
    TMemoryParsing b;
    FillTable(a, u("TA"), {{"1", "10"}, {"2", "20"}});
    FillTable(b, u("TB"), {{"3", "30"}});
    // The cursor is moved off the first row to show two things: the walk still starts at record 0,
    // and the cursor comes back to 1.
    a.SetRecNo(1);
    TValidator v;
    QStringList log;
    AddRule(v, "FB", vmFullBefore, "", log, &a);
    AddRule(v, "FA", vmFullAfter, "", log);
    AddRule(v, "TBA", vmTableBefore, "", log, &a);
    // "Q;K" reverses the table's field order; the logged "10:1" shows that values follow the
    // rule's order.
    AddRule(v, "RA", vmRecord, "Q;K", log, &a);
    // Two fields are named, yet the log shows just the first one's value: a field rule checks its
    // first field.
    AddRule(v, "FLD", vmField, "K;Q", log, &a);
    AddRule(v, "TAB", vmTableAfter, "", log, &b);
    // With no field named, a record rule gets all the fields of the table, hence "3:30".
    AddRule(v, "RB", vmRecord, "", log, &b);
    AddRule(v, "VAL", vmValue, "", log, &a);
    AddRule(v, "OFF", vmRecord, "", log, &a)->SetEnabled(false);
    // A rule without a handler must neither fail the run nor stop it.
    v.ValidateItems().Add()->SetValidateID(u("NOHANDLER"));
    std::vector<TValidateMode> modes;
    v.SetOnBeforeValidate(
        [&](TValidator *sender, bool &) { modes.push_back(sender->CurrentValidateMode()); });
    v.SetOnAfterValidate([&](TValidator *sender, bool &) { modes.push_back(sender->CurrentValidateMode()); });

    EXPECT_TRUE(v.Validate());
    // TBA sees record 1, where the caller left the cursor, because it runs before the walk. TAB
    // sees record 0 of TB, the cursor already being back. FA has no table of its own and still
    // sees TB, the last one visited.
    EXPECT_EQ(log, (QStringList{u("FB"), u("TBA@TA1"), u("RA@TA0:10:1"), u("FLD@TA0:1"), u("RA@TA1:20:2"),
                                u("FLD@TA1:2"), u("RB@TB0:3:30"), u("TAB@TB0"), u("FA@TB0")}));
    EXPECT_EQ(v.SourceParsingList(), (std::vector<TStreamParsing *>{&a, &b}));
    // The after event already sees vmValue, the resting mode.
    EXPECT_EQ(modes, (std::vector<TValidateMode>{vmFullBefore, vmValue}));
    EXPECT_FALSE(v.Running());
    EXPECT_EQ(a.RecNo(), 1); // the table gets its cursor back
}

TEST(Validator, AFailingRecordMakesTheRunFail)
{
    TMessagesManager messages;
    messages.SetMsgText(u("RA01"), u("代碼錯誤"));
    TMemoryParsing a;
    TMemoryParsing b;
    // The failing row stands between two good ones, so a later record that passes must not turn
    // the outcome back to true.
    FillTable(a, u("TA"), {{"1", "10"}, {"bad", "20"}, {"3", "30"}});
    FillTable(b, u("TB"), {{"1", "10"}});
    TValidator v;
    v.SetMessagesManager(&messages);
    QStringList log;
    // The first run has just the rule on the good table and passes, so the failure below comes
    // from the rule added after it.
    AddRule(v, "RB01", vmRecord, "K", log, &b);
    EXPECT_TRUE(v.Validate());
    AddRule(v, "RA01", vmRecord, "K", log, &a);
    EXPECT_FALSE(v.Validate());
    ASSERT_EQ(v.ResultMessages().Count(), 1);
    const TValidateResult &r = *v.ResultMessages().Items(0);
    EXPECT_EQ(r.MsgID(), u("RA01"));
    EXPECT_EQ(r.MsgText(), QStringList{u("代碼錯誤")});
    EXPECT_EQ(r.TableCommonName(), u("TA表"));
    // Record 1 is the second row, the one with "bad".
    EXPECT_EQ(r.RecNo(), 1);
    EXPECT_EQ(r.FieldNames(), u("K"));
    EXPECT_TRUE(r.FieldData().isEmpty()); // a code table's value is recorded in the field phase only
    // The outcome is passed by reference and the event has the last word, so it can turn a failed
    // run into a passed one.
    v.SetOnAfterValidate([](TValidator *, bool &result) { result = true; });
    EXPECT_TRUE(v.Validate());
}

TEST(Validator, QuitStopsAfterTheRunningRecordRule)
{
    TMemoryParsing a;
    FillTable(a, u("TA"), {{"1", "10"}, {"2", "20"}, {"3", "30"}});
    TValidator v;
    QStringList log;
    // This event comes after the rule's own handler, so the record on which it quits is still
    // logged for R1.
    AddRule(v, "R1", vmRecord, "K", log, &a)
        ->SetOnAfterValidate(
            [](TValidateItem *, TValidator *validator, TValidateDatas *values, const QString &, bool) {
                if (values->Items(0)->Value() == u("2"))
                    validator->ValidateQuit();
            });
    AddRule(v, "R2", vmRecord, "K", log, &a);
    AddRule(v, "TAFTER", vmTableAfter, "", log, &a);
    AddRule(v, "FAFTER", vmFullAfter, "", log);
    bool afterFired = false;
    v.SetOnAfterValidate([&](TValidator *, bool &) { afterFired = true; });
    EXPECT_TRUE(v.Validate());
    // At record 1 R1 quits, so R2 misses that record, the third row is not reached, and neither
    // after rule runs. Nothing had failed, so the outcome is true, and the final event still
    // fires.
    EXPECT_EQ(log, (QStringList{u("R1@TA0:1"), u("R2@TA0:1"), u("R1@TA1:2")}));
    EXPECT_TRUE(afterFired);
    // The next run starts afresh.
    log.clear();
    v.ValidateItems().Items(0)->SetOnAfterValidate({});
    v.Validate();
    // Without the quitting event: 3 records times 2 rules, plus TAFTER and FAFTER, makes 8.
    EXPECT_EQ(log.size(), 8);
}

TEST(Validator, MissingFieldsAndRulesRaise)
{
    TMemoryParsing a;
    FillTable(a, u("TA"), {{"1", "10"}});
    TValidator v;
    QStringList log;
    AddRule(v, "V1", vmValue, "", log);
    // An unknown ID raises an error, so a mistyped rule name cannot pass for a successful check.
    EXPECT_EQ(RaisedMessage([&] { v.ValidateValues(u("NOPE"), QStringList{u("x")}); }),
              u("檢核邏輯(ValidateID=NOPE)不存在."));
    // An empty list passes without calling the handler, as the empty log shows. The lookup ignores
    // case and, further down, blanks around the ID.
    EXPECT_TRUE(v.ValidateValues(u("v1"), QStringList{}));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(v.ValidateValues(u(" V1 "), QStringList{u("bad"), u("y")}));
    EXPECT_EQ(log, QStringList{u("V1:bad:y")});

    // K exists and NOFIELD does not, and the error names just the missing one along with its rule.
    AddRule(v, "R9", vmRecord, "K;NOFIELD", log, &a);
    EXPECT_EQ(RaisedMessage([&] { v.Validate(); }), u("R9: 預計要驗證的欄位名稱[NOFIELD]不存在."));
    // The run must reset its state even when an exception leaves it; otherwise the validator would
    // count as running and refuse later checks.
    EXPECT_FALSE(v.Running());
    EXPECT_EQ(v.CurrentValidateMode(), vmValue);
}

TEST(Validator, ValidateFieldChecksTheNewValue)
{
    TMessagesManager messages;
    // The two "%s" are filled in order from the list given to AddResult: label and reference give
    // "金額不可為0".
    messages.SetMsgText(u("F001"), u("%s不可為%s"));
    TMemoryParsing a;
    FillTable(a, u("TA"), {{"1", "10"}, {"2", "20"}});
    a.SetRecNo(1);
    TValidator v;
    v.SetMessagesManager(&messages);
    QStringList log;
    TValidateItem *rule = AddRule(v, "F001", vmField, "Q", log, &a);
    // Replaces the logging handler, so this rule fails whenever the value equals the reference it
    // is given.
    rule->SetOnRunValidate(
        [](TValidateItem *item, TValidator *, TValidateDatas *values, const QString &ref, bool &pass) {
            if (values->Items(0)->Value() == ref) {
                pass = false;
                item->AddResult({values->Items(0)->DisplayLabel(), ref});
            }
        });
    // Used when the caller passes no reference. The last ValidateField on Q passes "7" and so
    // fails for 7 where the default would let it through.
    rule->SetDefaultRefence(u("0"));
    // Starts with a text so that the check for an empty message proves that a passing call clears
    // it.
    QString msg = u("old");
    EXPECT_TRUE(v.ValidateField(&a, u("K"), u("0"), msg)); // no field rule names K
    EXPECT_TRUE(msg.isEmpty());
    EXPECT_TRUE(v.ValidateField(&a, u("q"), u("5"), msg));
    EXPECT_FALSE(v.ValidateField(&a, u("Q"), u("0"), msg));
    EXPECT_EQ(msg, u("金額不可為0"));
    EXPECT_EQ(v.ResultMessages().Count(), 0); // cleared afterwards
    EXPECT_FALSE(v.ValidateField(&a, u("Q"), u("7"), msg, u("7")));
    EXPECT_EQ(a.GetText(u("Q")), u("20")); // the table is not changed

    // Context of a field result.
    TValidateResult *seen = nullptr;
    TValidator w;
    TValidateItem *ctx = w.ValidateItems().Add();
    ctx->SetValidateID(u("C1"));
    ctx->SetDefaultMsgID(u("c1"));
    ctx->SetValidateMode(vmField);
    ctx->SetFieldNames(u("Q"));
    ctx->SetSourceParsing(&a);
    // The result is examined inside the handler because ValidateField clears the results before it
    // returns. Afterwards the pointer may only be compared with null, not followed.
    ctx->SetOnRunValidate([&](TValidateItem *item, TValidator *, TValidateDatas *, const QString &, bool &) {
        seen = item->AddResult();
        EXPECT_EQ(seen->MsgID(), u("C1"));
        EXPECT_EQ(seen->TableCommonName(), u("TA表"));
        EXPECT_EQ(seen->RecNo(), 1);
        EXPECT_EQ(seen->FieldDisplayLabel(), u("金額"));
        EXPECT_EQ(seen->FieldData(), u("99"));
        EXPECT_EQ(seen->FieldNames(), u("Q"));
    });
    // True although a result was added: pass was left alone, and only pass decides.
    EXPECT_TRUE(w.ValidateField(&a, u("Q"), u("99"), msg));
    EXPECT_NE(seen, nullptr);
}

TEST(Validator, FieldAndRecordChecksAreRefusedDuringARun)
{
    TMemoryParsing a;
    FillTable(a, u("TA"), {{"1", "10"}});
    TValidator v;
    QStringList log;
    QString fieldError;
    QString recordError;
    // A full-before rule puts the two calls in the middle of a run. RaisedMessage catches both
    // errors inside the event, so the run goes on to its end and the texts are compared after it.
    AddRule(v, "FB", vmFullBefore, "", log)
        ->SetOnAfterValidate(
            [&](TValidateItem *, TValidator *validator, TValidateDatas *, const QString &, bool) {
                QString msg;
                fieldError = RaisedMessage([&] { validator->ValidateField(&a, u("K"), u("x"), msg); });
                recordError = RaisedMessage([&] { validator->ValidateRecord(&a, {u("K"), u("x")}, msg); });
            });
    v.Validate();
    EXPECT_EQ(fieldError, u("TValidator不允許在執行Validate()時，同時執行ValidateField()."));
    EXPECT_EQ(recordError, u("TValidator不允許在執行Validate()時，同時執行ValidateRecord()."));
}

TEST(Validator, ValidateRecordReplacesThePairedValues)
{
    TMemoryParsing a;
    FillTable(a, u("TA"), {{"1", "10"}});
    TValidator v;
    QStringList log;
    AddRule(v, "R1", vmRecord, "K;Q", log, &a);
    QString msg;
    // The list holds names and values in turn: q takes 77 and K takes "bad", in place of the
    // stored 10 and 1. NOFIELD is passed over, and so is the last Q, which has no value. The rule
    // still gets them in its own order, "bad:77".
    EXPECT_FALSE(
        v.ValidateRecord(&a, {u("q"), u("77"), u("K"), u("bad"), u("NOFIELD"), u("1"), u("Q")}, msg));
    EXPECT_EQ(log, QStringList{u("R1@TA0:bad:77")});
    EXPECT_EQ(msg, QString()); // no catalogue: a result without text
}

TEST(Validator, RecordSetsAreWalkedFromTheirFirstRecord)
{
    ListRecordSet people(u("People"), {{u("ID"), u("身分證")}, {u("NAME"), QString()}},
                         {{u("A1"), u("甲")}, {u("bad"), u("乙")}});
    TValidator v;
    std::vector<int> recNos;
    TValidateItem *rule = v.ValidateItems().Add();
    rule->SetValidateID(u("P1"));
    rule->SetValidateMode(vmRecord);
    // Lower case on purpose: it must find the field ID.
    rule->SetFieldNames(u("id"));
    rule->SetSourceDataSet(&people);
    rule->SetOnRunValidate(
        [&](TValidateItem *item, TValidator *, TValidateDatas *values, const QString &, bool &pass) {
            recNos.push_back(values->DataSet()->RecNo());
            pass = values->ByName(u("ID"))->Value() != u("bad");
            if (!pass)
                item->AddResult(u("x01"));
        });
    EXPECT_FALSE(v.Validate());
    EXPECT_EQ(recNos, (std::vector<int>{1, 2}));
    ASSERT_EQ(v.ResultMessages().Count(), 1);
    const TValidateResult &r = *v.ResultMessages().Items(0);
    EXPECT_EQ(r.MsgID(), u("X01"));
    // A record set has no common name, so its plain name is used.
    EXPECT_EQ(r.TableCommonName(), u("People"));
    EXPECT_EQ(r.RecNo(), 2);
    EXPECT_EQ(r.FieldDisplayLabel(), u("身分證"));
    // For a record set the value is recorded in the record phase too, unlike for a code table.
    EXPECT_EQ(r.FieldData(), u("bad"));
    EXPECT_EQ(v.SourceDataSetList(), std::vector<TRecordSet *>{&people});

    rule->SetFieldNames(u("ID;AGE"));
    EXPECT_EQ(RaisedMessage([&] { v.Validate(); }), u("P1: 預計要驗證的欄位名稱[AGE]不存在."));
}

TEST(Validator, ResultsCountFindAndText)
{
    TValidator v;
    for (const char *id : {"k01e0001", "K01E0002", "K01W0003", "E1", " k01x "})
        v.AddResult(u(id));
    const TValidateResults &results = v.ResultMessages();
    // The type is the fourth letter of the ID, whatever its case: K01E0001 and K01E0002 count for
    // E, but "E1" is too short.
    EXPECT_EQ(results.CalcTypeCount(QLatin1Char('e')), 2);
    EXPECT_EQ(results.CalcTypeCount(QLatin1Char('E')), 2);
    EXPECT_EQ(results.CalcTypeCount(QLatin1Char('X')), 1);
    EXPECT_EQ(results.Find(u(" k01w0003")), 2);
    // Just the whole ID matches; a beginning is not enough.
    EXPECT_EQ(results.Find(u("K01W")), -1);
    EXPECT_EQ(results.Items(4)->MsgID(), u("K01X"));
    v.ResultMessages().Delete(0);
    // Results renumber themselves, so after the deletion the former second one has index 0.
    EXPECT_EQ(results.Items(0)->Index(), 0);

    TMessagesManager messages;
    messages.SetMsgText(u("M1"), u(" 第一行\n第二行 "));
    v.SetMessagesManager(&messages);
    v.ResultMessages().Clear();
    v.AddResult(u("m1"));
    v.AddResult(u("M2"));
    // The catalogue text loses its outer blanks and its LF becomes CRLF. M2 has no text and still
    // adds an empty line, the last "\r\n".
    EXPECT_EQ(results.Text(), u("第一行\r\n第二行\r\n\r\n"));
}

TEST(Validator, ResultFileIsACommaTextPerResult)
{
    QTemporaryDir dir;
    TMessagesManager messages;
    messages.SetMsgText(u("M1"), u("金額, 錯誤"));
    TValidator v;
    v.SetMessagesManager(&messages);
    TValidateResult *r = v.AddResult(u("M1"));
    r->SetTableCommonName(u("表"));
    r->SetFieldNames(u("A;B"));
    r->SetFieldDisplayLabel(u("say \"hi\""));
    r->SetFieldData(u("12"));
    r->Extension() = QStringList{u("x"), u("y z")};
    const QString path = dir.filePath(u("results.csv"));
    v.ResultMessages().SaveToCSVFile(path);
    // Values are quoted where a comma, quote or blank calls for it. The extension list is quoted
    // twice: first it becomes x,"y z" as a text of its own, then that text is quoted with its
    // quotes doubled.
    EXPECT_EQ(readWholeFile(path),
              plat::toAnsi(u("M1,\"金額, 錯誤\",表,A;B,\"say \"\"hi\"\"\",12,\"x,\"\"y z\"\"\"\r\n")));
}

TEST(Validator, RuleFilesRoundTripAndTheShortLayoutReads)
{
    QTemporaryDir dir;
    TComponent owner;
    // The table and both validators share one owner. The rule file holds just the table's name,
    // and loading has to turn that name back into this very object.
    auto *table = new TMemoryParsing(&owner);
    FillTable(*table, u("mpCodes"), {{"1", "10"}});
    auto *v = new TValidator(&owner);
    QStringList log;
    // The blank in "K; Q" is dropped, so the file and the loaded rule both have "K;Q".
    AddRule(*v, "R1", vmRecord, "K; Q", log, table)->SetDescription(u("代碼 \"必填\""));
    TValidateItem *loose = AddRule(*v, "V1", vmValue, "", log);
    loose->SetEnabled(false);
    loose->SetDefaultRefence(u("參照"));
    const QString path = dir.filePath(u("rules.csv"));
    v->SaveToCSVFile(path);
    // Here every value of a rule is quoted, even an empty one, while the header is not.
    EXPECT_EQ(
        readWholeFile(path),
        plat::toAnsi(u("檢核項目,訊息代碼,開啟,檢核模式,檢核資料表,檢核欄位,參照資源,說明\r\n"
                       "\"R1\",\"R1\",\"True\",\"Record\",\"mpCodes\",\"K;Q\",\"\",\"代碼 \"\"必填\"\"\"\r\n"
                       "\"V1\",\"V1\",\"False\",\"Value\",\"\",\"\",\"參照\",\"\"\r\n")));

    TValidator copy(&owner);
    copy.LoadFromCSVFile(path);
    ASSERT_EQ(copy.ValidateItems().Count(), 2); // the header is no rule
    const TValidateItem *r1 = copy.ValidateItems().FindItem(u("r1"));
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->ValidateMode(), vmRecord);
    EXPECT_EQ(r1->SourceParsing(), table);
    EXPECT_EQ(r1->FieldNames(), u("K;Q"));
    EXPECT_EQ(r1->Description(), u("代碼 \"必填\""));
    const TValidateItem *v1 = copy.ValidateItems().FindItem(u("V1"));
    ASSERT_NE(v1, nullptr);
    EXPECT_FALSE(v1->Enabled());
    EXPECT_EQ(v1->DefaultRefence(), u("參照"));

    // The short layout: no header, no table, "N" for a disabled rule, unknown modes as Value.
    const QString shortPath = dir.filePath(u("short.csv"));
    QFile file(shortPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A2 stops after its fourth value and still loads; A3 has two and is left out. Small letters
    // are accepted in "n" and "record".
    file.write(
        plat::toAnsi(u("A1,e01,Y,Field,K,ref,說明\r\nA2,e02,n,record\r\nA3,e03\r\nA4,e04,Y,Sometimes\r\n")));
    // Closed first, so that the buffered text is on disk when the rules are loaded.
    file.close();
    copy.LoadFromCSVFile(shortPath);
    // Loading replaces the rules: R1 and V1 from the first file are gone, otherwise there would be
    // five.
    ASSERT_EQ(copy.ValidateItems().Count(), 3);
    for (const char *id : {"A1", "A2", "A4"})
        EXPECT_NE(copy.ValidateItems().FindItem(u(id)), nullptr) << id;
    const TValidateItem *a1 = copy.ValidateItems().FindItem(u("A1"));
    EXPECT_EQ(a1->DefaultMsgID(), u("E01"));
    EXPECT_EQ(a1->ValidateMode(), vmField);
    EXPECT_EQ(a1->FieldNames(), u("K"));
    EXPECT_EQ(a1->DefaultRefence(), u("ref"));
    EXPECT_EQ(a1->Description(), u("說明"));
    EXPECT_FALSE(copy.ValidateItems().FindItem(u("A2"))->Enabled());
    EXPECT_EQ(copy.ValidateItems().FindItem(u("A2"))->ValidateMode(), vmRecord);
    EXPECT_EQ(copy.ValidateItems().FindItem(u("A4"))->ValidateMode(), vmValue);
}

TEST(Validator, ImportsACatalogueAndForgetsFreedSources)
{
    TMessagesManager messages;
    for (const char *id : {"M1", "M2", "M3"})
        messages.SetMsgText(u(id), u("text"));
    TValidator v;
    // Without a catalogue there is nothing to import, and the answer is 0, not an error.
    EXPECT_EQ(v.ImportItemsFromMessageManager(), 0);
    v.SetMessagesManager(&messages);
    v.ValidateItems().Add()->SetValidateID(u("m2"));
    // "m2" matches M2 whatever its case, so just M1 and M3 are added and the existing rule is not
    // doubled.
    EXPECT_EQ(v.ImportItemsFromMessageManager(), 2);
    ASSERT_EQ(v.ValidateItems().Count(), 3);
    const TValidateItem *m3 = v.ValidateItems().FindItem(u("M3"));
    ASSERT_NE(m3, nullptr);
    EXPECT_EQ(m3->DefaultMsgID(), u("M3"));
    EXPECT_EQ(m3->ValidateMode(), vmValue);
    EXPECT_TRUE(m3->Enabled());

    auto table = std::make_unique<TMemoryParsing>();
    FillTable(*table, u("TA"), {{"1", "10"}});
    TValidateItem *rule = v.ValidateItems().Items(0);
    rule->SetSourceParsing(table.get());
    EXPECT_EQ(v.SourceParsingList().size(), 1u);
    // The rule holds a pointer that it does not own. Freeing the table must clear it, or the next
    // run would use freed memory.
    table.reset();
    EXPECT_EQ(rule->SourceParsing(), nullptr);
    EXPECT_TRUE(v.SourceParsingList().empty());
}
