#pragma once

#include "JRBKernelIntf.h"

#include <QAction>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>

class QKeyEvent;
class QPainter;
class TJRBKernel;
class TValidator;

// What an action of the kernel is doing; csttNone while none runs.
enum TJRBStateType
{
    csttAppend,
    csttUpdate,
    csttDelete,
    csttClear,
    csttShow,
    csttQuery,
    csttFirst,
    csttPrior,
    csttNext,
    csttLast,
    csttQuit,
    csttHelp,
    csttNone,
};

// May cancel the step it stands before (allowAction starts true).
using TJRBCheckEvent = std::function<void(QObject *sender, bool &allowAction)>;
// Replaces a step of the kernel; returns whether it succeeded.
using TJRBResultEvent = std::function<bool(QObject *sender)>;
using TJRBActionSuccessEvent = std::function<void(TJRBKernel *sender, TJRBStateType stateType)>;
// An input error was found; clearing allowAction makes it an error that stops the action.
using TJRBCheckErrorResultEvent = std::function<void(
    QObject *sender, QWidget *control, const QString &fieldName, const QString &errorMsg, bool &allowAction)>;
// The record-level check: may set an error text and the error flag.
using TJRBCheckAllDataEvent = std::function<void(QObject *sender, QString &errorMsg, bool &hasError)>;
using TJRBWarningEvent = std::function<void(QWidget *sender, const QString &errorMsg)>;

// An action of a kernel, with the shortcut the kernel's ShortCut... properties give it.
class TJRBExtAction : public QAction
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJRBExtAction)

public:
    // Owned by the kernel.
    TJRBExtAction(TJRBKernel *kernel, TJRBActionType actionType);
    ~TJRBExtAction() override;

    TJRBActionType ActionType() const { return FActionType; }
    TJRBKernel *JRBKernel() const { return FKernel; }

    // Runs the kernel's operation of the action's type. On a form with more than one kernel
    // it acts only while the focus is in its own kernel, and returns false otherwise.
    bool Execute();

private:
    TJRBKernel *FKernel;
    TJRBActionType FActionType;
};

// The kernel's actions as the form sees them: it runs an action whose shortcut is pressed in
// the action's form, trying the next action when one declines. Owned by the kernel's owner;
// the actions stay the kernel's, so either side may go first.
class TJRBActionList final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJRBActionList)

public:
    explicit TJRBActionList(QObject *owner);
    ~TJRBActionList() override;

    void Add(TJRBExtAction *action);
    // The actions still alive, in the order they were added.
    QList<TJRBExtAction *> Actions() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<TJRBExtAction>> FActions;
};

// The record-editing panel of the control kit: it loads the texts of the data controls inside
// it from the current record, writes them back, validates them before a change, and runs
// append, update, delete, clear and show, query and record navigation, with before and after
// events and replaceable steps around each. Every access to the data is an abstract operation
// that a concrete kernel supplies.
class TJRBKernel : public QFrame, public IJRBKernel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJRBKernel)

public:
    // With a parent (the kernel's owner) the kernel gets its ten actions and an action list
    // owned by the parent.
    explicit TJRBKernel(QWidget *parent = nullptr);
    ~TJRBKernel() override;

    bool AutoActive() const { return FAutoActive; }
    void SetAutoActive(bool on) { FAutoActive = on; }
    QString About() const;
    void SetAbout(const QString &) {} // informative only
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool on) { FConfirmDelete = on; }
    const QString &ConfirmDeleteMsg() const { return FConfirmDeleteMsg; }
    void SetConfirmDeleteMsg(const QString &msg) { FConfirmDeleteMsg = msg; }
    bool GoEnter() const { return FGoEnter; }
    void SetGoEnter(bool on) { FGoEnter = on; }
    bool QueryNull() const { return FQueryNull; }
    void SetQueryNull(bool on) { FQueryNull = on; }
    bool SingleRecord() const { return FSingleRecord; }
    void SetSingleRecord(bool on) { FSingleRecord = on; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on) { FReadOnly = on; }
    bool ScrollLock() const { return FScrollLock; }
    void SetScrollLock(bool on) { FScrollLock = on; }
    bool WarningForBlindPeople() const { return FWarningForBlindPeople; }
    void SetWarningForBlindPeople(bool on) { FWarningForBlindPeople = on; }
    // Not owned; forgotten when the validator is freed.
    TValidator *Validator() const { return FValidator; }
    void SetValidator(TValidator *validator);

    // The shortcut of the kernel's action of that type; none without actions.
    QKeySequence ShortCut(TJRBActionType type) const;
    void SetShortCut(TJRBActionType type, const QKeySequence &shortcut);
    QKeySequence ShortCutAppend() const { return ShortCut(cactAppend); }
    void SetShortCutAppend(const QKeySequence &s) { SetShortCut(cactAppend, s); }
    QKeySequence ShortCutUpdate() const { return ShortCut(cactUpdate); }
    void SetShortCutUpdate(const QKeySequence &s) { SetShortCut(cactUpdate, s); }
    QKeySequence ShortCutDelete() const { return ShortCut(cactDelete); }
    void SetShortCutDelete(const QKeySequence &s) { SetShortCut(cactDelete, s); }
    QKeySequence ShortCutClearShow() const { return ShortCut(cactClearShow); }
    void SetShortCutClearShow(const QKeySequence &s) { SetShortCut(cactClearShow, s); }
    QKeySequence ShortCutQuery() const { return ShortCut(cactQuery); }
    void SetShortCutQuery(const QKeySequence &s) { SetShortCut(cactQuery, s); }
    QKeySequence ShortCutFirst() const { return ShortCut(cactFirst); }
    void SetShortCutFirst(const QKeySequence &s) { SetShortCut(cactFirst, s); }
    QKeySequence ShortCutPrior() const { return ShortCut(cactPrior); }
    void SetShortCutPrior(const QKeySequence &s) { SetShortCut(cactPrior, s); }
    QKeySequence ShortCutNext() const { return ShortCut(cactNext); }
    void SetShortCutNext(const QKeySequence &s) { SetShortCut(cactNext, s); }
    QKeySequence ShortCutLast() const { return ShortCut(cactLast); }
    void SetShortCutLast(const QKeySequence &s) { SetShortCut(cactLast, s); }
    QKeySequence ShortCutQuit() const { return ShortCut(cactQuit); }
    void SetShortCutQuit(const QKeySequence &s) { SetShortCut(cactQuit, s); }
    TJRBExtAction *Action(TJRBActionType type) const;
    // Gone once its owner has freed it.
    TJRBActionList *ActionList() const { return FActionList; }

    TJRBCheckEvent BeforeScroll;
    TNotifyEvent AfterScroll;
    TJRBCheckEvent BeforeAppend;
    TNotifyEvent AfterAppend;
    TJRBCheckEvent BeforeUpdate;
    TNotifyEvent AfterUpdate;
    TJRBCheckEvent BeforeDelete;
    TNotifyEvent AfterDelete;
    TJRBCheckEvent BeforeQuery;
    TNotifyEvent AfterQuery;
    TJRBCheckEvent BeforeClear;
    TNotifyEvent AfterClear;
    TNotifyEvent BeforeResetData;
    TNotifyEvent AfterResetData;
    TNotifyEvent BeforeRewriteData;
    TNotifyEvent AfterRewriteData;
    TJRBResultEvent DoOpen;
    TJRBResultEvent DoClose;
    // Used only when both of a pair are assigned.
    TJRBResultEvent DoDBAppendStart;
    TJRBResultEvent DoDBAppendEnd;
    TJRBResultEvent DoDBUpdateStart;
    TJRBResultEvent DoDBUpdateEnd;
    TJRBResultEvent DoDBDelete;
    TJRBResultEvent DoDBClear;
    TJRBResultEvent DoDBFirst;
    TJRBResultEvent DoDBPrior;
    TJRBResultEvent DoDBNext;
    TJRBResultEvent DoDBLast;
    // Carry out and end a query; their errors are swallowed.
    TJRBResultEvent DoDBQuery;
    TJRBResultEvent DoDBUnQuery;
    TJRBResultEvent DoFindFirst;
    TJRBResultEvent DoFindPrior;
    TJRBResultEvent DoFindNext;
    TJRBResultEvent DoFindLast;
    // After an action ran; also when its post returned false (callers rely on that).
    TJRBActionSuccessEvent OnActionSuccess;
    TJRBCheckErrorResultEvent OnCheckErrorResult;
    TJRBCheckAllDataEvent OnCheckAllData;
    TJRBWarningEvent OnWarning;
    TNotifyEvent OnPaint;
    TNotifyEvent OnError; // for concrete kernels; the kit never fires it

    // --- the data, supplied by a concrete kernel, in this order ---
    virtual QVariant GetFieldValue(const QString &fieldName) = 0;
    virtual void SetFieldValue(const QString &fieldName, const QVariant &value) = 0;
    QString GetFieldText(const QString &fieldName) override = 0;
    void SetFieldText(const QString &fieldName, const QString &value) override = 0;
    int GetFieldType(const QString &fieldName) override = 0;
    int GetFieldMaxLength(const QString &fieldName) override = 0;
    int GetFieldPercision(const QString &fieldName) override = 0;
    QString GetFieldLabel(const QString &fieldName) override = 0;
    virtual void SetFieldLabel(const QString &fieldName, const QString &value) = 0;
    TAlignment GetFieldAlignment(const QString &fieldName) override = 0;
    bool Active() override = 0;
    virtual void SetActive(bool active) = 0;
    bool CanModify() override = 0;
    virtual bool AtBof() = 0;
    virtual bool AtEof() = 0;
    bool IsEmpty() override = 0;
    virtual int RecordCount() = 0;
    virtual int RecNo() = 0;
    virtual void SetRecNo(int recNo) = 0;
    virtual bool AppendBegin() = 0;
    virtual bool AppendPost() = 0;
    virtual bool UpdateBegin() = 0;
    virtual bool UpdatePost() = 0;
    virtual bool DeleteRecord() = 0;
    virtual bool MoveFirst() = 0;
    virtual bool MovePrior() = 0;
    virtual bool MoveNext() = 0;
    virtual bool MoveLast() = 0;
    virtual void SaveBookmark() = 0;
    virtual void GotoBookmark() = 0;
    virtual void FreeBookmark() = 0;
    bool ValidateField(const QString &fieldName, const QString &value, QString &errorMsg) override = 0;
    // values holds field names and texts in turn (name, text, name, text, ...); highIndex is
    // the index of its last element.
    virtual bool ValidateRecord(const QStringList &values, int highIndex, QString &errorMsg) = 0;
    virtual void GetFieldNames(QStringList &fieldNames) = 0;
    virtual bool DisableControls() = 0;
    virtual bool EnableControls() = 0;
    bool IsRegExMatch(const QString &fieldName, const QString &value) override = 0;

    // --- state ---
    TJRBStateType State() const { return FState; }
    bool InQuery() const override { return FInQuery; }
    // Entering runs the query (the controls' conditions, then the search); leaving ends it.
    void SetInQuery(bool inQuery) override;
    bool InClear() const override { return FInClear; }
    // True clears the screen (DBClear), false shows the record (DBShow).
    void SetInClear(bool inClear);
    // At the first / last record: always with SingleRecord; in query mode whether the last
    // search ran off that end.
    bool Bof() override;
    bool Eof() override;
    QString LastErrorMessage() const override { return FLastErrorMessage; }
    void SetLastErrorMessage(const QString &message) override { FLastErrorMessage = message; }
    // The painter of the running paint, for OnPaint; nullptr outside it.
    QPainter *Canvas() const { return FCanvas; }

    // --- operations ---
    void ResetData();
    void ResetState();
    void RewriteData();
    void ClearData();
    bool Open();
    bool Close();
    // Checks the controls in tab order, then the record (OnCheckAllData, the validator); an
    // error is reported (ReportCheckError) and makes the result true.
    bool HasError();
    bool DBAppend() override;
    bool DBUpdate() override;
    bool DBDelete() override;
    bool DBQuery();
    bool DBShow();
    bool DBClearShow() override;
    bool DBClear();
    bool DBFirst() override;
    bool DBPrior() override;
    bool DBNext() override;
    bool DBLast() override;
    // Searches for a record that matches the query filter; stays put when none does.
    bool FindFirst();
    bool FindPrior();
    bool FindNext();
    bool FindLast();
    void AddQueryFilter(const QString &fieldName, const QString &queryData) override;
    void ResetQueryFilter();
    const QStringList &QueryFilter() const { return FQueryFilter; }
    void FocusNext();
    void FocusPrior();
    // Shows an input warning about sender (the kernel when none) unless the focus has gone
    // somewhere other than the control after it.
    void Warning(QWidget *sender, const QString &msg) override;
    void WarningClose();
    static QString GetCurrentVersionInfo();
    // Fires OnPaint; the panel calls it after painting itself, with Canvas set.
    virtual void Paint();

    // Form loading: between the two the kernel loads no data; EndLoading opens (AutoActive),
    // loads or clears the controls and sets their state.
    void BeginLoading() { FLoading = true; }
    void EndLoading();

    QWidget *KernelWidget() override { return this; }
    bool IsKernelLoading() const override { return FLoading; }
    bool HasValidator() const override { return FValidator != nullptr; }
    QKeySequence ActionShortCut(TJRBActionType type) const override { return ShortCut(type); }

protected:
    // Sends a kit message code to every data control inside the kernel, depth first in child
    // order; a nested kernel and what lies inside it are left out.
    void NotifyControls(int code);
    // The controls' part of HasError; true when one reported an error.
    bool CheckControls();
    // Field name and text of each control that takes part in the check, in tab order.
    QStringList GatherRecordValues();
    // Shows LastErrorMessage for control (or for no control); returns the error flag.
    bool ReportCheckError(QWidget *control);
    bool RecordMatchesQuery();
    // Walks from an end (fromEnd) or from the current record, forward or backward, to the
    // first record that matches the query filter.
    bool FindRecord(bool fromEnd, bool forward);
    virtual void Loaded();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class TValidatorLink;
    using TStep = bool (TJRBKernel::*)();

    // Sets the state (and the updating flag); the result ends the action when it goes, also
    // after an error: no state, no updating flag, pending messages processed.
    auto BeginAction(TJRBStateType state, bool updating);
    bool RunPost(TJRBStateType state, const TJRBCheckEvent &before, const TNotifyEvent &after,
                 const TJRBResultEvent &doStart, const TJRBResultEvent &doEnd, TStep begin, TStep post);
    bool AtQueryEnd(bool searchRanOff, TStep atEnd);
    bool Navigate(TJRBStateType state);
    bool NavigationStep(TJRBStateType state);
    bool Find(const TJRBResultEvent &event, bool fromEnd, bool forward);
    bool EnterQuery();
    void LeaveQuery();
    bool Allowed(const TJRBCheckEvent &event);
    void Fire(const TNotifyEvent &event);
    void ActionSucceeded(TJRBStateType state);
    bool ChildKey(QWidget *receiver, const QKeyEvent *key);
    bool WarningWanted(QWidget *sender);
    QList<QWidget *> TabOrderList() const;
    QList<QWidget *> TakingPartControls() const;
    QWidget *FindNextControl(QWidget *current, bool forward) const;
    void DetachControls();

    bool FAutoActive = false;
    bool FConfirmDelete = true;
    QString FConfirmDeleteMsg;
    bool FGoEnter = true;
    bool FQueryNull = false;
    bool FSingleRecord = false;
    bool FReadOnly = false;
    bool FScrollLock = false;
    bool FWarningForBlindPeople = false;
    TValidator *FValidator = nullptr;
    std::unique_ptr<TValidatorLink> FValidatorLink;

    bool FUpdating = false;
    QStringList FQueryFilter;
    bool FFoundAtFirst = false;
    bool FFoundAtLast = false;
    bool FInQuery = false;
    bool FInClear = false;
    TJRBStateType FState = csttNone;
    QString FLastErrorMessage;
    bool FLoading = false;
    bool FDestroying = false;
    // Set while the kernel moves: it then takes no input, as a disabled panel would, but its
    // controls (and the captions that follow them) keep their look.
    bool FInputLocked = false;
    QPainter *FCanvas = nullptr;
    std::array<QPointer<TJRBExtAction>, cactQuit + 1> FActions;
    QPointer<TJRBActionList> FActionList;
};
