#include "JRBKernel.h"
#include "Exceptions.h"
#include "JRBBitBtn.h"
#include "JRBCaption.h"
#include "JRBEdit.h"
#include "JRBLabel.h"
#include "QuendraMessages.h"
#include "QuendraValidators.h"
#include "ScriptedPresenter.h"
#include "TestKernel.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

std::vector<TTestKernel::Field> people()
{
    return {{u"name"_s, u"姓名"_s}, {u"id"_s, u"編號"_s}};
}

std::vector<QStringList> threeRows()
{
    return {{u"甲"_s, u"1"_s}, {u"乙"_s, u"2"_s}, {u"丙"_s, u"3"_s}};
}

QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

TJRBEdit *edit(QWidget *parent, const QString &fieldName, int top = 0)
{
    auto *e = new TJRBEdit(parent);
    e->SetBounds(100, top, 120, 21);
    e->SetJRBDataField(fieldName);
    return e;
}

bool showActive(QWidget &form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// A form holding one test kernel over people.
struct KernelForm
{
    QWidget form;
    TTestKernel *kernel;

    explicit KernelForm(std::vector<QStringList> rows = threeRows())
        : kernel(new TTestKernel(&form, people(), std::move(rows)))
    {
        form.resize(500, 400);
    }
    // Shown and opened at the first record, its events logged from here on.
    void Open()
    {
        form.show();
        kernel->SetActive(true);
        kernel->LogEvents();
        kernel->Log.clear();
    }
};

class EnabledChangeCounter final : public QObject
{
public:
    int changes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            ++changes;
        return false;
    }
};

TEST(JRBKernel, StartsWithItsInitialValues)
{
    QWidget form;
    TTestKernel kernel(&form, people(), {});
    EXPECT_FALSE(kernel.AutoActive());
    kernel.SetAbout(u"其他"_s);
    EXPECT_EQ(kernel.About(), u"JRBControls"_s);
    EXPECT_TRUE(kernel.ConfirmDelete());
    EXPECT_EQ(kernel.ConfirmDeleteMsg(), u"您確定要刪除資料嗎?"_s);
    EXPECT_TRUE(kernel.GoEnter());
    EXPECT_FALSE(kernel.QueryNull() || kernel.SingleRecord() || kernel.ReadOnly() || kernel.ScrollLock() ||
                 kernel.WarningForBlindPeople() || kernel.InQuery() || kernel.InClear());
    EXPECT_EQ(kernel.Validator(), nullptr);
    EXPECT_EQ(kernel.State(), csttNone);
    EXPECT_EQ(kernel.size(), QSize(400, 300));
    EXPECT_EQ(kernel.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(kernel.font().family(), u"細明體"_s);
    EXPECT_EQ(kernel.font().pointSize(), 9);
    EXPECT_TRUE(kernel.GetCurrentVersionInfo().contains(u"0.9 Beta"_s));
    EXPECT_TRUE(kernel.GetCurrentVersionInfo().contains(u"0.90 Beta"_s));

    // One action per type, in order, owned by the kernel; their list is the owner's.
    ASSERT_NE(kernel.ActionList(), nullptr);
    EXPECT_EQ(kernel.ActionList()->parent(), &form);
    const QList<TJRBExtAction *> actions = kernel.ActionList()->Actions();
    ASSERT_EQ(actions.size(), 10);
    for (int type = cactAppend; type <= cactQuit; ++type) {
        EXPECT_EQ(actions[type]->ActionType(), type);
        EXPECT_EQ(actions[type]->parent(), &kernel);
        EXPECT_TRUE(kernel.ShortCut(TJRBActionType(type)).isEmpty());
    }
    kernel.SetShortCutQuit(QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(kernel.Action(cactQuit)->shortcut(), QKeySequence(Qt::Key_Escape));

    TTestKernel ownerless(nullptr, people(), {});
    EXPECT_EQ(ownerless.ActionList(), nullptr);
    ownerless.SetShortCutNext(QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(ownerless.ShortCutNext().isEmpty());
}

TEST(JRBKernel, WithoutBoundEditsHasNoErrorAndAppendsStraightAway)
{
    KernelForm f;
    f.Open();
    EXPECT_FALSE(f.kernel->HasError());
    EXPECT_TRUE(f.kernel->Log.isEmpty());
    EXPECT_TRUE(f.kernel->DBAppend());
    ASSERT_FALSE(f.kernel->Log.isEmpty());
    EXPECT_EQ(f.kernel->Log.first(), u"BeforeAppend"_s);
    EXPECT_EQ(f.kernel->Count(), 4);
}

TEST(JRBKernel, SingleRecordRefusesAppendAndQueryAndShowsTheFirstRecord)
{
    KernelForm f;
    TJRBEdit *name = edit(f.kernel, u"name"_s);
    f.Open();
    f.kernel->SetRecNo(3);
    f.kernel->SetSingleRecord(true);
    EXPECT_FALSE(f.kernel->DBAppend());
    EXPECT_FALSE(f.kernel->DBQuery());
    EXPECT_TRUE(f.kernel->Log.isEmpty());
    EXPECT_FALSE(f.kernel->DBNext());
    EXPECT_EQ(f.kernel->Row(), 0);
    EXPECT_EQ(name->text(), u"甲"_s);
    EXPECT_TRUE(f.kernel->Bof());
    EXPECT_TRUE(f.kernel->Eof());
}

struct QueryCase
{
    const char16_t *name;
    const char16_t *id;
    bool queryNull;
    bool matches;
    plat::MsgButton answer; // to the no-match question
};

class KernelQuery : public ::testing::TestWithParam<QueryCase>
{
};

// The conditions "ab" for the name and nothing for the id.
TEST_P(KernelQuery, MatchesWordsWithoutRegardToCaseAndEmptyConditionsOnlyWithQueryNull)
{
    const QueryCase &c = GetParam();
    KernelForm f({{QString::fromUtf16(c.name), QString::fromUtf16(c.id)}});
    TJRBEdit *name = edit(f.kernel, u"name"_s);
    TJRBEdit *id = edit(f.kernel, u"id"_s, 30);
    f.Open();
    f.kernel->SetQueryNull(c.queryNull);
    name->setText(u"ab"_s);
    id->clear();
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    if (!c.matches)
        presenter.expectBox(c.answer);

    EXPECT_EQ(f.kernel->DBQuery(), c.matches);
    EXPECT_EQ(f.kernel->InQuery(), c.matches);
    EXPECT_EQ(f.kernel->QueryFilter(), (QStringList{u"name=ab"_s, u"id="_s}));
    if (c.matches) {
        EXPECT_EQ(name->text(), QString::fromUtf16(c.name));
        // In query mode the ends are where the last search ran off.
        EXPECT_FALSE(f.kernel->Bof());
        EXPECT_FALSE(f.kernel->Eof());
        EXPECT_FALSE(f.kernel->DBNext());
        EXPECT_TRUE(f.kernel->Eof());
        EXPECT_FALSE(f.kernel->AtEof());
        return;
    }
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"無符合條件資料! 請問您要清空畫面, 再重新輸入查詢條件嗎?"_s);
    EXPECT_EQ(presenter.boxes()[0].buttons, unsigned(plat::Yes | plat::No));
    EXPECT_EQ(f.kernel->InClear(), c.answer == plat::Yes);
    EXPECT_EQ(name->text(), c.answer == plat::Yes ? QString() : QString::fromUtf16(c.name));
}

INSTANTIATE_TEST_SUITE_P(Conditions, KernelQuery,
                         ::testing::Values(QueryCase{u"xABy", u"7", false, true, plat::NoButton},
                                           QueryCase{u"xABy", u"7", true, false, plat::Yes},
                                           QueryCase{u"xABy", u"", true, true, plat::NoButton},
                                           QueryCase{u"xAy", u"", false, false, plat::No}));

TEST(JRBKernel, DeleteAnsweredNoKeepsTheRecordAndFiresNoAfterEvents)
{
    KernelForm f;
    f.Open();
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::No);
    EXPECT_FALSE(f.kernel->DBDelete());
    EXPECT_EQ(f.kernel->Count(), 3);
    EXPECT_EQ(f.kernel->Log, L({"BeforeDelete"}));
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"您確定要刪除資料嗎?"_s);
    EXPECT_EQ(presenter.boxes()[0].buttons, unsigned(plat::Yes | plat::No));
    EXPECT_EQ(f.kernel->State(), csttNone);
}

TEST(JRBKernel, AnEditErrorWithoutMessageShowsTheComposedText)
{
    KernelForm f;
    TJRBEdit *name = edit(f.kernel, u"name"_s);
    TJRBEdit *id = edit(f.kernel, u"id"_s, 30);
    id->OnCheckData = [](QObject *, const QString &, const QString &, const QString &, QString &,
                         bool &hasError) { hasError = true; };
    ASSERT_TRUE(showActive(f.form));
    f.Open();
    name->setFocus();
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    EXPECT_FALSE(f.kernel->DBAppend());
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, u"【編號】不可為空白且格式錯誤，請重新輸入！"_s);
    EXPECT_EQ(presenter.boxes()[0].icon, plat::MsgIcon::Error);
    EXPECT_EQ(presenter.boxes()[0].buttons, unsigned(plat::Ok));
    EXPECT_EQ(f.form.focusWidget(), id);
    EXPECT_TRUE(f.kernel->Log.isEmpty()); // no BeforeAppend
}

TEST(JRBKernel, ControlsAreCheckedInTabOrderUntilOneIsAnError)
{
    KernelForm f;
    TJRBEdit *name = edit(f.kernel, u"name"_s);
    TJRBEdit *id = edit(f.kernel, u"id"_s, 30);
    TJRBEdit *hidden = edit(f.kernel, u"name"_s, 60);
    TJRBEdit *disabled = edit(f.kernel, u"id"_s, 90);
    for (TJRBEdit *e : {name, id, hidden, disabled})
        e->SetCheckEmpty(true);
    hidden->hide();
    disabled->setEnabled(false);
    QWidget::setTabOrder(id, name);
    f.Open();
    QStringList reports;
    bool allow = true;
    f.kernel->OnCheckErrorResult = [&](QObject *, QWidget *control, const QString &fieldName,
                                       const QString &errorMsg, bool &allowAction) {
        EXPECT_TRUE(control == name || control == id);
        reports << fieldName + u':' + errorMsg;
        allowAction = allow;
    };
    EXPECT_FALSE(f.kernel->HasError());
    EXPECT_EQ(reports, (QStringList{u"id:【編號】不可為空白，請重新輸入！"_s,
                                    u"name:【姓名】不可為空白，請重新輸入！"_s}));
    reports.clear();
    allow = false;
    EXPECT_TRUE(f.kernel->HasError());
    EXPECT_EQ(reports.size(), 1);
}

TEST(JRBKernel, TheRecordCheckGetsTheTextsOfTheEditsInTabOrder)
{
    KernelForm f;
    auto *label = new TJRBLabel(f.kernel); // labels take no part
    TJRBEdit *id = edit(f.kernel, u"id"_s);
    TJRBEdit *name = edit(f.kernel, u"name"_s, 30);
    label->SetJRBDataField(u"name"_s);
    TMessagesManager messages;
    messages.SetMsgText(u"R1"_s, u"姓名不可為 bad"_s);
    auto validator = std::make_unique<TValidator>();
    validator->SetMessagesManager(&messages);
    TValidateItem *rule = validator->ValidateItems().Add();
    rule->SetValidateID(u"R1"_s);
    rule->SetDefaultMsgID(u"R1"_s);
    rule->SetValidateMode(vmRecord);
    rule->SetFieldNames(u"name;id"_s);
    rule->SetSourceDataSet(f.kernel->Records());
    rule->SetOnRunValidate(
        [](TValidateItem *item, TValidator *, TValidateDatas *values, const QString &, bool &pass) {
            if (values->ByName(u"name"_s)->Value() == u"bad"_s) {
                pass = false;
                item->AddResult();
            }
        });
    f.kernel->SetValidator(validator.get());
    f.Open();
    name->setText(u"bad"_s);
    id->setText(u"9"_s);
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    presenter.expectBox(plat::Ok);
    presenter.expectBox(plat::Ok);
    f.kernel->OnCheckAllData = [](QObject *, QString &errorMsg, bool &hasError) {
        errorMsg = u"整筆資料有誤"_s;
        hasError = true;
    };
    EXPECT_TRUE(f.kernel->HasError()); // the record event comes first; the validator is not asked
    EXPECT_TRUE(f.kernel->Log.isEmpty());
    f.kernel->OnCheckAllData = nullptr;
    EXPECT_TRUE(f.kernel->HasError());
    EXPECT_EQ(f.kernel->Log, QStringList{u"ValidateRecord:3:id,9,name,bad"_s});
    ASSERT_EQ(presenter.boxes().size(), 2u);
    EXPECT_EQ(presenter.boxes()[0].text, u"整筆資料有誤"_s);
    EXPECT_EQ(presenter.boxes()[1].text, u"姓名不可為 bad"_s);

    name->setText(u"好"_s);
    EXPECT_FALSE(f.kernel->HasError());
    validator.reset();
    EXPECT_EQ(f.kernel->Validator(), nullptr);
}

struct OrderCase
{
    const char *name;
    std::function<void(TTestKernel &)> setup;
    std::function<bool(TTestKernel &)> action;
    bool confirm;
    bool result;
    QStringList expected;
};

class KernelEventOrder : public ::testing::TestWithParam<OrderCase>
{
};

// "c:N" is kit message N reaching the kernel's one control.
TEST_P(KernelEventOrder, FollowsTheSteps)
{
    const OrderCase &c = GetParam();
    KernelForm f;
    new TRecorderControl(f.kernel, u"c"_s, f.kernel->Log);
    f.Open();
    if (c.setup)
        c.setup(*f.kernel);
    ScriptedPresenter presenter;
    PresenterScope scope(presenter);
    if (c.confirm)
        presenter.expectBox(plat::Yes);
    EXPECT_EQ(c.action(*f.kernel), c.result);
    EXPECT_EQ(f.kernel->Log, c.expected);
    EXPECT_EQ(f.kernel->State(), csttNone);
}

bool append(TTestKernel &k)
{
    return k.DBAppend();
}

TJRBResultEvent logged(TTestKernel &k, const char *name)
{
    return [&k, name](QObject *) {
        k.Log << QString::fromLatin1(name);
        return true;
    };
}

INSTANTIATE_TEST_SUITE_P(
    Actions, KernelEventOrder,
    ::testing::Values(OrderCase{"Append", nullptr, append, false, true,
                                L({"c:6", "BeforeAppend", "AppendBegin", "BeforeRewriteData", "c:3",
                                   "AfterRewriteData", "AppendPost", "BeforeResetData", "c:1",
                                   "AfterResetData", "c:2", "AfterAppend", "ActionSuccess:append"})},
                      // The success event fires also when the post fails.
                      OrderCase{"AppendRefusedByThePost", [](TTestKernel &k) { k.PostAccepts = false; },
                                append, false, false,
                                L({"c:6", "BeforeAppend", "AppendBegin", "BeforeRewriteData", "c:3",
                                   "AfterRewriteData", "AppendPost", "AfterAppend", "ActionSuccess:append"})},
                      OrderCase{"AppendCancelled",
                                [](TTestKernel &k) {
                                    k.BeforeAppend = [&k](QObject *, bool &allow) {
                                        k.Log << u"BeforeAppend"_s;
                                        allow = false;
                                    };
                                },
                                append, false, false, L({"c:6", "BeforeAppend"})},
                      OrderCase{"AppendThroughBothReplacements",
                                [](TTestKernel &k) {
                                    k.DoDBAppendStart = logged(k, "DoDBAppendStart");
                                    k.DoDBAppendEnd = logged(k, "DoDBAppendEnd");
                                },
                                append, false, true,
                                L({"c:6", "BeforeAppend", "DoDBAppendStart", "BeforeRewriteData", "c:3",
                                   "AfterRewriteData", "DoDBAppendEnd", "BeforeResetData", "c:1",
                                   "AfterResetData", "c:2", "AfterAppend", "ActionSuccess:append"})},
                      OrderCase{"AppendWithOneReplacementOnly",
                                [](TTestKernel &k) { k.DoDBAppendStart = logged(k, "DoDBAppendStart"); },
                                append, false, true,
                                L({"c:6", "BeforeAppend", "AppendBegin", "BeforeRewriteData", "c:3",
                                   "AfterRewriteData", "AppendPost", "BeforeResetData", "c:1",
                                   "AfterResetData", "c:2", "AfterAppend", "ActionSuccess:append"})},
                      OrderCase{"Update", nullptr, [](TTestKernel &k) { return k.DBUpdate(); }, false, true,
                                L({"c:6", "BeforeUpdate", "UpdateBegin", "BeforeRewriteData", "c:3",
                                   "AfterRewriteData", "UpdatePost", "BeforeResetData", "c:1",
                                   "AfterResetData", "c:2", "AfterUpdate", "ActionSuccess:update"})},
                      OrderCase{"Delete", nullptr, [](TTestKernel &k) { return k.DBDelete(); }, true, true,
                                L({"BeforeDelete", "DeleteRecord", "BeforeResetData", "c:1", "AfterResetData",
                                   "c:2", "AfterDelete", "ActionSuccess:delete"})}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.name); });

TEST(JRBKernel, ClearShowSwitchesBetweenAnEmptyScreenAndTheRecord)
{
    KernelForm f;
    TJRBEdit *name = edit(f.kernel, u"name"_s);
    f.Open();
    EXPECT_TRUE(f.kernel->DBClearShow());
    EXPECT_TRUE(f.kernel->InClear());
    EXPECT_EQ(name->text(), QString());
    EXPECT_TRUE(f.kernel->DBClearShow());
    EXPECT_FALSE(f.kernel->InClear());
    EXPECT_EQ(name->text(), u"甲"_s);
    EXPECT_EQ(f.kernel->Log, L({"BeforeClear", "AfterClear", "ActionSuccess:clear", "BeforeResetData",
                                "AfterResetData", "ActionSuccess:show"}));

    EXPECT_TRUE(f.kernel->Close());
    EXPECT_FALSE(f.kernel->Active());
    EXPECT_TRUE(f.kernel->Open());
    EXPECT_TRUE(f.kernel->Active());
    f.kernel->DoOpen = [](QObject *) { return false; };
    EXPECT_FALSE(f.kernel->Open());
}

TEST(JRBKernel, AQueryThatRaisesLeavesQueryModeOff)
{
    KernelForm f;
    f.Open();
    f.kernel->DoDBQuery = [](QObject *) -> bool { throw Exception(u"查詢失敗"_s); };
    EXPECT_FALSE(f.kernel->DBQuery()); // swallowed: no box
    EXPECT_FALSE(f.kernel->InQuery());
    EXPECT_EQ(f.kernel->Log, L({"BeforeQuery", "BeforeResetData", "AfterResetData", "ActionSuccess:query"}));
    EXPECT_EQ(f.kernel->State(), csttNone);

    f.kernel->DoDBQuery = [](QObject *) { return true; };
    EXPECT_TRUE(f.kernel->DBQuery());
    KernelForm empty(std::vector<QStringList>{});
    empty.Open();
    empty.kernel->DoDBQuery = [](QObject *) { return true; };
    EXPECT_FALSE(empty.kernel->DBQuery()); // nothing found is no query either
}

TEST(JRBKernel, NotifiesDepthFirstAndLeavesANestedKernelOut)
{
    KernelForm f;
    QStringList &log = f.kernel->Log;
    new TRecorderControl(f.kernel, u"a"_s, log);
    auto *panel = new QFrame(f.kernel);
    new TRecorderControl(panel, u"b"_s, log);
    auto *nested = new TTestKernel(panel, people(), {});
    new TRecorderControl(nested, u"n"_s, log);
    new TRecorderControl(panel, u"c"_s, log);
    new TRecorderControl(f.kernel, u"d"_s, log);
    f.kernel->NotifyControls(knResetState);
    EXPECT_EQ(log, L({"a:2", "b:2", "c:2", "d:2"}));
}

struct NavigationCase
{
    const char *name;
    std::function<void(TTestKernel &)> setup;
    QStringList expected;
};

class KernelNavigation : public ::testing::TestWithParam<NavigationCase>
{
};

TEST_P(KernelNavigation, TakesTheStepOfTheHighestPreference)
{
    KernelForm f;
    f.Open();
    GetParam().setup(*f.kernel);
    f.kernel->Log.clear();
    f.kernel->DBNext();
    EXPECT_EQ(f.kernel->Log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KernelNavigation,
    ::testing::Values(NavigationCase{"Move", [](TTestKernel &) {},
                                     L({"BeforeScroll", "MoveNext", "BeforeResetData", "AfterResetData",
                                        "AfterScroll", "ActionSuccess:next"})},
                      NavigationCase{"Event", [](TTestKernel &k) { k.DoDBNext = logged(k, "DoDBNext"); },
                                     L({"BeforeScroll", "DoDBNext", "BeforeResetData", "AfterResetData",
                                        "AfterScroll", "ActionSuccess:next"})},
                      NavigationCase{"SearchInQueryMode",
                                     [](TTestKernel &k) {
                                         k.DoDBNext = logged(k, "DoDBNext");
                                         k.SetInQuery(true);
                                     },
                                     L({"BeforeScroll", "DisableControls", "SaveBookmark", "MoveNext",
                                        "EnableControls", "FreeBookmark", "BeforeResetData", "AfterResetData",
                                        "AfterScroll", "ActionSuccess:next"})},
                      NavigationCase{"EventInAQueryOfItsOwn",
                                     [](TTestKernel &k) {
                                         k.DoDBNext = logged(k, "DoDBNext");
                                         k.DoDBQuery = [](QObject *) { return true; };
                                         k.SetInQuery(true);
                                     },
                                     L({"BeforeScroll", "DoDBNext", "BeforeResetData", "AfterResetData",
                                        "AfterScroll", "ActionSuccess:next"})},
                      NavigationCase{"Cancelled",
                                     [](TTestKernel &k) {
                                         k.BeforeScroll = [&k](QObject *, bool &allow) {
                                             k.Log << u"BeforeScroll"_s;
                                             allow = false;
                                         };
                                     },
                                     L({"BeforeScroll"})}),
    [](const ::testing::TestParamInfo<NavigationCase> &info) { return std::string(info.param.name); });

TEST(JRBKernel, AShortcutActsOnTheKernelThatHoldsTheFocus)
{
    QWidget form;
    form.resize(900, 400);
    auto *left = new TTestKernel(&form, people(), threeRows());
    auto *right = new TTestKernel(&form, people(), threeRows());
    right->move(450, 0);
    TJRBEdit *inLeft = edit(left, u"name"_s);
    TJRBEdit *inRight = edit(right, u"name"_s);
    auto *next = new TJRBBitBtn(right);
    next->SetKind(cbkNext);
    next->move(100, 40);
    auto *outside = new QLineEdit(&form);
    outside->move(0, 350);
    left->SetShortCutNext(QKeySequence(Qt::Key_F5));
    right->SetShortCutNext(QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(showActive(form));
    left->SetActive(true);
    right->SetActive(true);
    right->ResetState();
    EXPECT_EQ(next->text(), u"下一筆[F5]"_s);

    inRight->setFocus();
    QTest::keyClick(inRight, Qt::Key_F5);
    EXPECT_EQ(left->Row(), 0);
    EXPECT_EQ(right->Row(), 1);
    EXPECT_EQ(inRight->text(), u"乙"_s);
    inLeft->setFocus();
    QTest::keyClick(inLeft, Qt::Key_F5);
    EXPECT_EQ(left->Row(), 1);
    EXPECT_EQ(right->Row(), 1);
    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_F5); // in neither kernel: both decline
    EXPECT_EQ(left->Row(), 1);
    EXPECT_EQ(right->Row(), 1);

    delete left; // the only kernel of the form acts wherever the focus is
    QTest::keyClick(outside, Qt::Key_F5);
    EXPECT_EQ(right->Row(), 2);
}

TEST(JRBKernel, MovingKeepsTheLookOfItsControlsAndTakesNoInput)
{
    KernelForm f;
    TJRBEdit *name = edit(f.kernel, u"name"_s, 20);
    auto *caption = new TJRBCaption(f.kernel);
    caption->SetFollowControl(name);
    auto *button = new QPushButton(u"按"_s, f.kernel);
    button->move(100, 60);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    EnabledChangeCounter counter;
    caption->installEventFilter(&counter);
    name->installEventFilter(&counter);
    ASSERT_TRUE(showActive(f.form));
    f.Open();
    bool lookKept = false;
    f.kernel->DoDBNext = [&](QObject *) {
        lookKept = caption->isEnabled() && name->isEnabled() && button->isEnabled();
        QTest::mouseClick(button, Qt::LeftButton);
        return f.kernel->MoveNext();
    };
    EXPECT_TRUE(f.kernel->DBNext());
    EXPECT_TRUE(lookKept);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(name->text(), u"乙"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(JRBKernel, TheActionListAndTheKernelMayGoInEitherOrder)
{
    {
        QWidget form;
        auto *kernel = new TTestKernel(&form, people(), {});
        kernel->SetShortCutFirst(QKeySequence(Qt::Key_F2));
        QPointer<TJRBExtAction> first = kernel->Action(cactFirst);
        delete kernel->ActionList(); // the owner frees its list first
        EXPECT_EQ(kernel->ActionList(), nullptr);
        ASSERT_TRUE(first);
        EXPECT_EQ(kernel->ShortCutFirst(), QKeySequence(Qt::Key_F2));
        delete kernel;
        EXPECT_FALSE(first);
    }
    {
        QWidget form;
        auto *kernel = new TTestKernel(&form, people(), {});
        QPointer<TJRBActionList> list = kernel->ActionList();
        delete kernel; // the kernel first; the form frees the list
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->Actions().isEmpty());
    }
}

TEST(JRBKernel, EnterMovesTheFocusBeforeTheDialogsDefaultButtonSeesIt)
{
    QDialog dialog;
    dialog.resize(500, 400);
    auto *ok = new QPushButton(u"確定"_s, &dialog);
    ok->move(0, 350);
    ok->setDefault(true);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&clicks] { ++clicks; });
    auto *kernel = new TTestKernel(&dialog, people(), {});
    TJRBEdit *first = edit(kernel, u"name"_s);
    TJRBEdit *second = edit(kernel, u"id"_s, 30);
    ASSERT_TRUE(showActive(dialog));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(dialog.focusWidget(), second);
    EXPECT_FALSE(ok->isDown());
    EXPECT_EQ(clicks, 0);

    kernel->SetGoEnter(false);
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(dialog.focusWidget(), second);
    QTRY_COMPARE(clicks, 1);
}

TEST(JRBKernel, AWarningShowsOnlyWhenTheFocusWentToTheNextControl)
{
    KernelForm f;
    TJRBEdit *checked = edit(f.kernel, u"name"_s);
    checked->SetCheckAlways(true);
    checked->SetCheckEmpty(true);
    TJRBEdit *next = edit(f.kernel, u"id"_s, 30);
    TJRBEdit *further = edit(f.kernel, u"id"_s, 60);
    QStringList warnings;
    f.kernel->OnWarning = [&](QWidget *sender, const QString &msg) {
        EXPECT_EQ(sender, checked);
        warnings << msg;
    };
    ASSERT_TRUE(showActive(f.form));
    checked->setFocus();
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(warnings, QStringList{u"【姓名】不可為空白，請重新輸入！"_s});
    checked->setFocus();
    further->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(warnings.size(), 1);
}

TEST(JRBKernel, LoadingOpensWithAutoActiveAndReportsAnOpenThatFails)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "opens");
        KernelForm f;
        new TRecorderControl(f.kernel, u"c"_s, f.kernel->Log);
        f.kernel->BeginLoading();
        f.kernel->SetAutoActive(true);
        f.kernel->OpenFails = fails;
        ScriptedPresenter presenter;
        PresenterScope scope(presenter);
        if (fails)
            presenter.expectBox(plat::Ok);
        f.kernel->EndLoading();
        EXPECT_EQ(f.kernel->Active(), !fails);
        EXPECT_EQ(f.kernel->Log, fails ? L({"c:4", "c:2"}) : L({"MoveFirst", "c:1", "c:2"}));
        if (fails) {
            ASSERT_EQ(presenter.boxes().size(), 1u);
            EXPECT_EQ(presenter.boxes()[0].text, u"資料無法開啟"_s);
        }
        f.kernel->Log.clear();
        f.form.show(); // showing loads the controls
        EXPECT_EQ(f.kernel->Log, L({"c:1"}));
    }
}

} // namespace
