/*
 * Runs record actions for the data controls inside a frame. A post checks the controls, begins the
 * record step, has the controls write their values through KernelNotify codes, posts, and then
 * reloads them. Event handlers can stand in for many of these steps. FState and FUpdating mark the
 * action in progress and are put back by scope guards, so early returns and exceptions do not
 * leave them set. Two kinds of application-wide event filter serve input: TJRBActionList matches
 * shortcuts, while the kernel moves the focus on Enter and holds input back during a move.
 */
#include "JRBKernel.h"

#include "Component.h"
#include "DialogBase.h"
#include "Exceptions.h"
#include "JRBEdit.h"
#include "JRBLabel.h"
#include "Presenter.h"
#include "QuendraValidators.h"
#include "ScopeExit.h"
#include "TextCompat.h"
#include "WarningWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>

namespace {

const char16_t kErrorCaption[] = u"系統異常例外";
const char16_t kInfoCaption[] = u"系統提示訊息";

plat::MsgButton kitBox(const char16_t *caption, const QString &text, unsigned buttons, plat::MsgIcon icon)
{
    plat::MessageBoxRequest box;
    // Called without a length, fromUtf16 reads up to the terminating zero, so caption must be
    // null-terminated.
    box.caption = QString::fromUtf16(caption);
    box.text = text;
    box.buttons = buttons;
    box.icon = icon;
    return plat::presenter().messageBox(box);
}

void errorBox(const QString &text)
{
    kitBox(kErrorCaption, text, plat::Ok, plat::MsgIcon::Error);
}

// Runs a step that Qt calls (showing); an error it raises is shown instead of unwinding
// through Qt.
void reportingErrors(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Exception &e) {
        errorBox(e.message());
    } catch (const std::exception &e) {
        errorBox(QString::fromUtf8(e.what()));
    }
}

void processMessages()
{
    // Pending events run here, so handlers may start other work before this returns.
    QCoreApplication::processEvents();
}

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Whether the key event is at the control it was pressed in (not propagating to a parent).
bool atFocusedControl(const QWidget *receiver)
{
    // A key event that a control ignores goes on to its parents, and an application filter sees
    // each delivery; this test picks the first. With no focus widget, the window itself is the
    // expected receiver.
    const QWidget *focus = receiver->window()->focusWidget();
    return receiver == (focus ? focus : receiver->window());
}

bool canFocus(const QWidget *w)
{
    return w->isVisible() && w->isEnabled();
}

// A control that is not a window of its own: labels and captions are drawn on their parent.
bool isWindowControl(const QWidget *w)
{
    return !w->isWindow() && !qobject_cast<const QLabel *>(w);
}

QString fieldNameOf(QWidget *control)
{
    const auto *target = dynamic_cast<TJRBFollowTarget *>(control);
    return target ? target->JRBDataField() : QString();
}

// The position of w among the window controls of its parent, in tab order; -1 for none.
int siblingTabOrder(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!parent)
        return -1;
    const QWidget *start = w->window();
    int order = 0;
    // The focus chain is a ring through the whole window, so it is walked once from the window and
    // siblings are counted from 0. Labels do not count: with a label between two edits, the edits
    // are 0 and 1.
    for (const QWidget *c = start->nextInFocusChain(); c && c != start; c = c->nextInFocusChain()) {
        if (c->parentWidget() != parent || !isWindowControl(c))
            continue;
        if (c == w)
            return order;
        ++order;
    }
    return -1;
}

void notifyChildren(const QWidget *parent, int code)
{
    // KernelNotify may free controls, so the list holds guarded pointers and child is tested again
    // before its own children are visited.
    QList<QPointer<QWidget>> children;
    for (QObject *child : parent->children()) {
        if (child->isWidgetType())
            children.append(static_cast<QWidget *>(child));
    }
    for (const QPointer<QWidget> &child : children) {
        // A nested kernel or window closes off its branch. Plain containers are passed through, so
        // controls at any depth below them get the code.
        if (!child || child->isWindow() || qobject_cast<TJRBKernel *>(child))
            continue;
        if (auto *control = dynamic_cast<IJRBDataControl *>(child.data()))
            control->KernelNotify(code);
        if (child)
            notifyChildren(child, code);
    }
}

bool formHoldsAnotherKernel(const QWidget *form, const TJRBKernel *kernel)
{
    if (const auto *self = qobject_cast<const TJRBKernel *>(form); self && self != kernel)
        return true;
    const QList<TJRBKernel *> kernels = form->findChildren<TJRBKernel *>();
    for (const TJRBKernel *other : kernels) {
        // findChildren also reaches into child windows, whose kernels do not count for this form.
        if (other != kernel && other->window() == form)
            return true;
    }
    return false;
}

} // namespace

// Forgets the validator when it is freed.
class TJRBKernel::TValidatorLink final : public TComponent
{
public:
    explicit TValidatorLink(TJRBKernel *kernel) : FKernel(kernel) {}

protected:
    void Notification(TComponent *component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        if (operation == opRemove && component == FKernel->FValidator)
            FKernel->FValidator = nullptr;
    }

private:
    // Not owned: the kernel holds this link in FValidatorLink and outlives it.
    TJRBKernel *FKernel;
};

// --- actions ---------------------------------------------------------------------------------

TJRBExtAction::TJRBExtAction(TJRBKernel *kernel, TJRBActionType actionType)
    : QAction(kernel), FKernel(kernel), FActionType(actionType)
{
    connect(this, &QAction::triggered, this, [this] { plat::runHandler(FKernel, [this] { Execute(); }); });
}

TJRBExtAction::~TJRBExtAction() = default;

// With several kernels on a form, the one that FindKernel gives for the focused control runs the
// action. False lets TJRBActionList try the next action with the same shortcut; true means that
// the action was taken up, not that it succeeded.
bool TJRBExtAction::Execute()
{
    QWidget *form = FKernel->window();
    if (formHoldsAnotherKernel(form, FKernel)) {
        QWidget *active = form->focusWidget();
        if (!active || FindKernel(active) != static_cast<IJRBKernel *>(FKernel))
            return false;
    }
    if (FActionType == cactQuit)
        form->close();
    else
        RunKernelAction(FKernel, FActionType);
    return true;
}

TJRBActionList::TJRBActionList(QObject *owner) : QObject(owner)
{
    // A filter on the application sees a key before the focused control gets it.
    QCoreApplication::instance()->installEventFilter(this);
}

TJRBActionList::~TJRBActionList()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

void TJRBActionList::Add(TJRBExtAction *action)
{
    // Kept as a guarded pointer, because the kernel frees its actions while the list may live on.
    FActions.append(action);
}

QList<TJRBExtAction *> TJRBActionList::Actions() const
{
    QList<TJRBExtAction *> actions;
    for (const QPointer<TJRBExtAction> &action : FActions) {
        if (action)
            actions.append(action);
    }
    return actions;
}

bool TJRBActionList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *receiver = static_cast<QWidget *>(watched);
    if (!atFocusedControl(receiver))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is removed so that a key on the number pad matches a shortcut set without
    // it.
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (TJRBExtAction *action : Actions()) {
        if (action->shortcut().isEmpty() || action->shortcut() != pressed ||
            action->JRBKernel()->window() != receiver->window())
            continue;
        bool done = false;
        // Execute may free the kernel and the action with it; the key then counts as used and the
        // loop ends. A live action that declined passes the key to the next match.
        QPointer<TJRBExtAction> guard(action);
        plat::runHandler(action->JRBKernel(), [&] { done = action->Execute(); });
        if (done || !guard)
            return true;
    }
    return false;
}

// --- the kernel ------------------------------------------------------------------------------

TJRBKernel::TJRBKernel(QWidget *parent)
    : QFrame(parent), FConfirmDeleteMsg(QStringLiteral("您確定要刪除資料嗎?"))
{
    resize(400, 300);
    setFrameShape(QFrame::NoFrame);
    QFont kernelFont(QStringLiteral("細明體"));
    kernelFont.setPointSize(9);
    setFont(kernelFont);
    if (parent) {
        // The list belongs to the owner, the actions to the kernel: each side frees only its own.
        FActionList = new TJRBActionList(parent);
        // Each action sits at the index of its type, where Action looks it up. A kernel built
        // without a parent has no actions, and Action returns null.
        for (int type = cactAppend; type <= cactQuit; ++type) {
            auto *action = new TJRBExtAction(this, TJRBActionType(type));
            FActions[size_t(type)] = action;
            FActionList->Add(action);
        }
    }
    // Installed after the action list's filter, so that this one sees a key first.
    QCoreApplication::instance()->installEventFilter(this);
}

TJRBKernel::~TJRBKernel()
{
    // Keeps ResetData from notifying the controls while the kernel goes down.
    FDestroying = true;
    QCoreApplication::instance()->removeEventFilter(this);
    WarningClose();
    // The child widgets are still alive here and are freed later by the base class, so they have
    // to lose their kernel pointer first.
    DetachControls();
    for (const QPointer<TJRBExtAction> &action : FActions)
        delete action.data();
}

void TJRBKernel::DetachControls()
{
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        auto *control = dynamic_cast<IJRBDataControl *>(w);
        // Controls inside a nested kernel are found as well, but those attached to that kernel
        // stay attached.
        if (control && control->JRBKernel() == static_cast<IJRBKernel *>(this))
            control->AttachKernel(nullptr);
    }
}

QString TJRBKernel::About() const
{
    return QStringLiteral("JRBControls");
}

void TJRBKernel::SetValidator(TValidator *validator)
{
    if (validator == FValidator)
        return;
    if (!FValidatorLink)
        FValidatorLink = std::make_unique<TValidatorLink>(this);
    // The old validator is unregistered before the new one is stored, so the link watches the
    // current one. Null removes the validator, and HasError then skips that stage.
    if (FValidator)
        FValidatorLink->RemoveFreeNotification(FValidator);
    FValidator = validator;
    if (validator)
        FValidatorLink->FreeNotification(validator);
}

TJRBExtAction *TJRBKernel::Action(TJRBActionType type) const
{
    // The range test protects the array index; an entry reads as null once its action is gone.
    return type >= cactAppend && type <= cactQuit ? FActions[size_t(type)].data() : nullptr;
}

QKeySequence TJRBKernel::ShortCut(TJRBActionType type) const
{
    const TJRBExtAction *action = Action(type);
    return action ? action->shortcut() : QKeySequence();
}

void TJRBKernel::SetShortCut(TJRBActionType type, const QKeySequence &shortcut)
{
    if (TJRBExtAction *action = Action(type))
        action->setShortcut(shortcut);
}

QString TJRBKernel::GetCurrentVersionInfo()
{
    return QStringLiteral("JRBControls 元件組 0.9 Beta，資料控制核心 TJRBKernel 0.90 Beta");
}

// --- data exchange ----------------------------------------------------------------------------

void TJRBKernel::NotifyControls(int code)
{
    notifyChildren(this, code);
}

// Reloads the controls and ends clear mode. While loading it does nothing and fires no events;
// Loaded makes up for it once EndLoading has turned the flag off.
void TJRBKernel::ResetData()
{
    if (FLoading)
        return;
    Fire(BeforeResetData);
    FInClear = false;
    if (!FDestroying)
        NotifyControls(knResetData);
    Fire(AfterResetData);
}

void TJRBKernel::ResetState()
{
    if (!FLoading)
        NotifyControls(knResetState);
}

void TJRBKernel::RewriteData()
{
    if (FLoading)
        return;
    // RunPost calls this between begin and post, so the controls' values go in before the record
    // is posted.
    Fire(BeforeRewriteData);
    NotifyControls(knRewriteData);
    Fire(AfterRewriteData);
}

void TJRBKernel::ClearData()
{
    // Stays on until ResetData; DBClearShow reads it to choose between showing and clearing.
    FInClear = true;
    NotifyControls(knClearData);
}

bool TJRBKernel::Open()
{
    // A DoOpen handler replaces the activation entirely, and its result becomes this method's.
    // DoClose does the same for Close.
    if (DoOpen)
        return DoOpen(this);
    if (!Active())
        SetActive(true);
    return Active();
}

bool TJRBKernel::Close()
{
    if (DoClose)
        return DoClose(this);
    if (Active())
        SetActive(false);
    return !Active();
}

void TJRBKernel::EndLoading()
{
    // Has to be off before Loaded, because ResetData and ResetState return at once while it is on.
    FLoading = false;
    Loaded();
}

void TJRBKernel::Loaded()
{
    // An activation error is shown and the start-up goes on: if the kernel is inactive afterwards,
    // its controls are cleared instead of loaded.
    if (FAutoActive)
        reportingErrors([this] { SetActive(true); });
    if (Active())
        ResetData();
    else
        ClearData();
    ResetState();
}

void TJRBKernel::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // the controls are not reloaded then.
    if (!event->spontaneous())
        reportingErrors([this] { ResetData(); });
}

// --- input check ------------------------------------------------------------------------------

QList<QWidget *> TJRBKernel::TabOrderList() const
{
    QList<QWidget *> list;
    QWidget *start = window();
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        // isAncestorOf holds for the kernel itself too, hence the separate test. Controls of
        // nested kernels are included here; TakingPartControls leaves them out by their JRBKernel.
        if (w != this && isAncestorOf(w))
            list.append(w);
    }
    return list;
}

QList<QWidget *> TJRBKernel::TakingPartControls() const
{
    QList<QWidget *> controls;
    for (QWidget *w : TabOrderList()) {
        auto *control = dynamic_cast<IJRBDataControl *>(w);
        if (!control || !isWindowControl(w) || qobject_cast<TJRBKernel *>(w))
            continue;
        if (control->JRBKernel() != static_cast<const IJRBKernel *>(this))
            continue;
        // Tests the control's own hidden and disabled state, not that of its containers, so a
        // field in a disabled group box still takes part.
        if (w->isHidden() || !w->isEnabledTo(w->parentWidget()))
            continue;
        controls.append(w);
    }
    return controls;
}

// Asks the controls in tab order and returns true at the first error that blocks the action. An
// error that ReportCheckError lets through does not end the loop. Handlers may free controls on
// the way, so the list is guarded.
bool TJRBKernel::CheckControls()
{
    const QList<QWidget *> controls = TakingPartControls();
    QList<QPointer<QWidget>> guarded(controls.begin(), controls.end());
    for (const QPointer<QWidget> &w : guarded) {
        if (!w)
            continue;
        // Cleared for each control, so that an earlier control's message is not shown for this
        // one. If it is still empty after an error, a text giving both reasons is built.
        FLastErrorMessage.clear();
        if (dynamic_cast<IJRBDataControl *>(w.data())->KernelNotify(knHasError) != 1)
            continue;
        if (FLastErrorMessage.isEmpty())
            FLastErrorMessage = BuildInputErrorText(GetFieldLabel(fieldNameOf(w)), true, true);
        if (ReportCheckError(w))
            return true;
    }
    return false;
}

QStringList TJRBKernel::GatherRecordValues()
{
    // Names and values alternate: two fields give four entries, and HasError passes 3 as the last
    // index.
    QStringList values;
    for (QWidget *w : TakingPartControls()) {
        const QString fieldName = fieldNameOf(w);
        if (fieldName.isEmpty())
            continue;
        if (const auto *edit = qobject_cast<TJRBEdit *>(w))
            values << fieldName << edit->text();
        else if (const auto *label = qobject_cast<TJRBLabel *>(w))
            values << fieldName << label->text();
    }
    return values;
}

// Runs up to three stages, each only if no error blocks so far: the controls, OnCheckAllData, then
// the validator. OnCheckErrorResult can let an error through at any stage, and the stages after it
// still run.
bool TJRBKernel::HasError()
{
    bool hasError = CheckControls();
    if (!hasError && OnCheckAllData) {
        OnCheckAllData(this, FLastErrorMessage, hasError);
        if (hasError)
            hasError = ReportCheckError(nullptr);
    }
    if (!hasError && FValidator) {
        const QStringList values = GatherRecordValues();
        if (!ValidateRecord(values, int(values.size()) - 1, FLastErrorMessage))
            hasError = ReportCheckError(nullptr);
    }
    return hasError;
}

bool TJRBKernel::ReportCheckError(QWidget *control)
{
    if (OnCheckErrorResult) {
        // Starts true, so a handler has to set it to false to block. The result is inverted
        // because callers ask whether the error stands.
        bool allowAction = true;
        OnCheckErrorResult(this, control, control ? fieldNameOf(control) : QString(), FLastErrorMessage,
                           allowAction);
        return !allowAction;
    }
    // The control may be freed while the box is open, so it is tested again before it gets the
    // focus.
    QPointer<QWidget> guard(control);
    WarningClose();
    errorBox(FLastErrorMessage);
    if (guard && canFocus(guard))
        guard->setFocus(Qt::OtherFocusReason);
    return true;
}

// --- actions ---------------------------------------------------------------------------------

bool TJRBKernel::Allowed(const TJRBCheckEvent &event)
{
    // No handler, or one that leaves the flag alone, means allowed.
    bool allowAction = true;
    if (event)
        event(this, allowAction);
    return allowAction;
}

void TJRBKernel::Fire(const TNotifyEvent &event)
{
    if (event)
        event(this);
}

void TJRBKernel::ActionSucceeded(TJRBStateType state)
{
    if (OnActionSuccess)
        OnActionSuccess(this, state);
}

// The caller has to keep the returned guard in a variable, since it resets the flags when it is
// destroyed. They are reset before processMessages, so events handled there find no action in
// progress.
auto TJRBKernel::BeginAction(TJRBStateType state, bool updating)
{
    FState = state;
    if (updating)
        FUpdating = true;
    return plat::ScopeExit([this, updating] {
        FState = csttNone;
        if (updating)
            FUpdating = false;
        processMessages();
    });
}

bool TJRBKernel::RunPost(TJRBStateType state, const TJRBCheckEvent &before, const TNotifyEvent &after,
                         const TJRBResultEvent &doStart, const TJRBResultEvent &doEnd, TStep begin,
                         TStep post)
{
    // Taken before the checks, so their handlers already see the state, and a refusal resets it
    // too.
    const auto finish = BeginAction(state, true);
    if (HasError() || !Allowed(before))
        return false;
    // The two handlers replace the built-in steps as a pair; with just one of them set, begin and
    // post run.
    const bool replaced = doStart && doEnd;
    bool result = false;
    if (replaced ? doStart(this) : (this->*begin)()) {
        // The controls write after begin has succeeded and before the post. If begin returns
        // false, neither step happens.
        RewriteData();
        if (replaced ? doEnd(this) : (this->*post)()) {
            ResetData();
            ResetState();
            result = true;
        }
    }
    // The after event and OnActionSuccess follow the attempt whatever result holds; the outcome is
    // in the return value.
    Fire(after);
    ActionSucceeded(state);
    return result;
}

bool TJRBKernel::DBAppend()
{
    if (FSingleRecord)
        return false;
    return RunPost(csttAppend, BeforeAppend, AfterAppend, DoDBAppendStart, DoDBAppendEnd,
                   &TJRBKernel::AppendBegin, &TJRBKernel::AppendPost);
}

bool TJRBKernel::DBUpdate()
{
    return RunPost(csttUpdate, BeforeUpdate, AfterUpdate, DoDBUpdateStart, DoDBUpdateEnd,
                   &TJRBKernel::UpdateBegin, &TJRBKernel::UpdatePost);
}

bool TJRBKernel::DBDelete()
{
    WarningClose();
    const auto finish = BeginAction(csttDelete, true);
    // The handler is asked before the user, so a delete it refuses shows no question.
    if (!Allowed(BeforeDelete))
        return false;
    if (FConfirmDelete &&
        kitBox(kInfoCaption, FConfirmDeleteMsg, plat::Yes | plat::No, plat::MsgIcon::Question) != plat::Yes)
        return false;
    bool result = false;
    if (DoDBDelete ? DoDBDelete(this) : DeleteRecord()) {
        ResetData();
        ResetState();
        result = true;
    }
    Fire(AfterDelete);
    ActionSucceeded(csttDelete);
    return result;
}

bool TJRBKernel::DBShow()
{
    WarningClose();
    const auto finish = BeginAction(csttShow, false);
    // Also turns FInClear off, which makes this the counterpart of DBClear.
    ResetData();
    ActionSucceeded(csttShow);
    return true;
}

bool TJRBKernel::DBClear()
{
    WarningClose();
    const auto finish = BeginAction(csttClear, false);
    if (Allowed(BeforeClear)) {
        if (DoDBClear)
            DoDBClear(this);
        else
            ClearData();
        Fire(AfterClear);
        // With no current control the search starts at the top of the tab order, so the focus goes
        // to the first usable control that takes Tab.
        if (QWidget *first = FindNextControl(nullptr, true))
            first->setFocus(Qt::OtherFocusReason);
    }
    ActionSucceeded(csttClear);
    return true;
}

bool TJRBKernel::DBClearShow()
{
    return FInClear ? DBShow() : DBClear();
}

void TJRBKernel::SetInClear(bool inClear)
{
    // Runs the whole action, events included, even when the mode is already the one asked for.
    if (inClear)
        DBClear();
    else
        DBShow();
}

// --- navigation ------------------------------------------------------------------------------

bool TJRBKernel::DBFirst()
{
    return Navigate(csttFirst);
}

bool TJRBKernel::DBPrior()
{
    return Navigate(csttPrior);
}

bool TJRBKernel::DBNext()
{
    return Navigate(csttNext);
}

bool TJRBKernel::DBLast()
{
    return Navigate(csttLast);
}

bool TJRBKernel::Navigate(TJRBStateType state)
{
    WarningClose();
    // With a single record, any other move becomes DBFirst and reports false.
    if (FSingleRecord && state != csttFirst) {
        DBFirst();
        return false;
    }
    // A move made inside another updating action skips ResetData and hands FUpdating back as it
    // was.
    const bool wasUpdating = FUpdating;
    plat::ScopeExit finish([this, wasUpdating] {
        FState = csttNone;
        // Released before processMessages, so that input waiting in the queue reaches the controls
        // instead of being swallowed by eventFilter.
        FInputLocked = false;
        FUpdating = wasUpdating;
        processMessages();
    });
    FState = state;
    FUpdating = true;
    // Disabled as the platform would disable a panel, but without Qt's setEnabled, which
    // would grey out every control and caption inside for the moment of the move.
    FInputLocked = true;
    if (!Allowed(BeforeScroll))
        return false;
    const bool result = NavigationStep(state);
    if (!wasUpdating)
        ResetData();
    Fire(AfterScroll);
    ActionSucceeded(state);
    return result;
}

bool TJRBKernel::NavigationStep(TJRBStateType state)
{
    // In a query without DoDBQuery, moves go from match to match through the Find methods. With
    // DoDBQuery set, the ordinary moves apply.
    if (FInQuery && !DoDBQuery) {
        switch (state) {
        case csttFirst:
            return FindFirst();
        case csttPrior:
            return FindPrior();
        case csttNext:
            return FindNext();
        default:
            return FindLast();
        }
    }
    switch (state) {
    case csttFirst:
        return DoDBFirst ? DoDBFirst(this) : MoveFirst();
    case csttPrior:
        return DoDBPrior ? DoDBPrior(this) : MovePrior();
    case csttNext:
        return DoDBNext ? DoDBNext(this) : MoveNext();
    default:
        return DoDBLast ? DoDBLast(this) : MoveLast();
    }
}

bool TJRBKernel::Bof()
{
    return AtQueryEnd(FFoundAtFirst, &TJRBKernel::AtBof);
}

bool TJRBKernel::Eof()
{
    return AtQueryEnd(FFoundAtLast, &TJRBKernel::AtEof);
}

// A single record is at both ends. In a query the flag passed in, left by the last search, is the
// answer. Otherwise atEnd is asked, but only when the kernel is active and with FUpdating on
// during the call.
bool TJRBKernel::AtQueryEnd(bool searchRanOff, TStep atEnd)
{
    if (FSingleRecord)
        return true;
    if (FInQuery)
        return searchRanOff;
    const bool wasUpdating = FUpdating;
    plat::ScopeExit restore([this, wasUpdating] { FUpdating = wasUpdating; });
    FUpdating = true;
    return Active() && (this->*atEnd)();
}

// --- query -----------------------------------------------------------------------------------

void TJRBKernel::AddQueryFilter(const QString &fieldName, const QString &queryData)
{
    FQueryFilter.append(fieldName + QLatin1Char('=') + queryData);
}

void TJRBKernel::ResetQueryFilter()
{
    FQueryFilter.clear();
}

bool TJRBKernel::RecordMatchesQuery()
{
    for (const QString &line : std::as_const(FQueryFilter)) {
        // Split at the first "=", so a value may contain one: NAME=a=b looks for a=b in NAME.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString fieldName = equals < 0 ? line : line.left(equals);
        const QString value = equals < 0 ? QString() : line.mid(equals + 1);
        // All conditions must hold. A value matches as a part of the field text in any case, so li
        // finds Alice. A blank value is ignored unless FQueryNull is set; then the field has to be
        // empty.
        if (!plat::trim(value).isEmpty()) {
            if (!GetFieldText(fieldName).contains(value, Qt::CaseInsensitive))
                return false;
        } else if (FQueryNull && !GetFieldText(fieldName).isEmpty()) {
            return false;
        }
    }
    return true;
}

bool TJRBKernel::FindRecord(bool fromEnd, bool forward)
{
    bool found = false;
    if (forward) {
        // Without fromEnd the search first steps off the current record, so a repeated FindNext
        // advances instead of finding the same record again.
        if (fromEnd)
            MoveFirst();
        else
            MoveNext();
        while (!AtEof()) {
            if ((found = RecordMatchesQuery()))
                break;
            MoveNext();
        }
        FFoundAtFirst = false;
        // Running off the end sets the flag for that side, and the other flag is cleared; Bof and
        // Eof report these during a query.
        FFoundAtLast = !found;
    } else {
        if (fromEnd)
            MoveLast();
        else
            MovePrior();
        while (!AtBof()) {
            if ((found = RecordMatchesQuery()))
                break;
            MovePrior();
        }
        FFoundAtFirst = !found;
        FFoundAtLast = false;
    }
    return found;
}

bool TJRBKernel::Find(const TJRBResultEvent &event, bool fromEnd, bool forward)
{
    WarningClose();
    const bool wasUpdating = FUpdating;
    plat::ScopeExit restore([this, wasUpdating] {
        FUpdating = wasUpdating;
        processMessages();
    });
    FUpdating = true;
    DisableControls();
    // Guards run in reverse order: controls are enabled and the bookmark freed first, then
    // FUpdating is restored and messages are processed. GotoBookmark comes before both, while the
    // bookmark still exists.
    plat::ScopeExit release([this] {
        EnableControls();
        FreeBookmark();
    });
    SaveBookmark();
    const bool found = event ? event(this) : FindRecord(fromEnd, forward);
    if (!found)
        GotoBookmark();
    return found;
}

bool TJRBKernel::FindFirst()
{
    return Find(DoFindFirst, true, true);
}

bool TJRBKernel::FindPrior()
{
    return Find(DoFindPrior, false, false);
}

bool TJRBKernel::FindNext()
{
    return Find(DoFindNext, false, true);
}

bool TJRBKernel::FindLast()
{
    return Find(DoFindLast, true, false);
}

void TJRBKernel::SetInQuery(bool inQuery)
{
    if (FSingleRecord) {
        DBFirst();
        FInQuery = false;
        return;
    }
    bool clearScreen = false;
    if (inQuery)
        clearScreen = EnterQuery();
    else
        LeaveQuery();
    if (clearScreen) {
        DBClear();
    } else {
        ResetData();
        ResetState();
    }
    // Sent last, when FInQuery has its final value.
    NotifyControls(knQueryMode);
}

// Returns whether the screen is to be cleared for new conditions.
bool TJRBKernel::EnterQuery()
{
    if (!Allowed(BeforeQuery))
        return false;
    const bool wasUpdating = FUpdating;
    plat::ScopeExit restore([this, wasUpdating] { FUpdating = wasUpdating; });
    FUpdating = true;
    // Emptied before the controls are asked for conditions, or those of the last query would still
    // apply.
    ResetQueryFilter();
    NotifyControls(knAddQuery);
    FInQuery = true;
    if (DoDBQuery) {
        bool found = false;
        try {
            // A query that yields no records counts as not found, so query mode is switched off
            // again.
            found = DoDBQuery(this) && RecordCount() != 0;
        } catch (...) {
            found = false; // a failed query is no query
        }
        if (!found)
            FInQuery = false;
        return false;
    }
    // The search goes on from the current record, then from the top; last of all the current
    // record itself is tested.
    if (FindNext() || FindFirst() || RecordMatchesQuery())
        return false;
    FInQuery = false;
    return kitBox(kInfoCaption, QStringLiteral("無符合條件資料! 請問您要清空畫面, 再重新輸入查詢條件嗎?"),
                  plat::Yes | plat::No, plat::MsgIcon::Information) == plat::Yes;
}

void TJRBKernel::LeaveQuery()
{
    if (DoDBUnQuery) {
        try {
            DoDBUnQuery(this);
        } catch (...) {
            // ending a query cannot fail for the user
        }
    }
    // AfterQuery fires while FInQuery is still on, and only if a query was in force.
    if (FInQuery)
        Fire(AfterQuery);
    FInQuery = false;
}

bool TJRBKernel::DBQuery()
{
    if (FSingleRecord)
        return false;
    const auto finish = BeginAction(csttQuery, false);
    SetInQuery(true);
    ActionSucceeded(csttQuery);
    // SetInQuery may have switched the mode off again, so the field tells whether the query took
    // hold.
    return FInQuery;
}

// --- focus, warnings, keys -------------------------------------------------------------------

QWidget *TJRBKernel::FindNextControl(QWidget *current, bool forward) const
{
    const QList<QWidget *> list = TabOrderList();
    const qsizetype count = list.size();
    if (count == 0)
        return nullptr;
    qsizetype start = list.indexOf(current);
    // For a control not in the list, the start is chosen so that the first step lands on entry 0
    // going forward and on count - 1 going back.
    if (start < 0)
        start = forward ? count - 1 : 0;
    qsizetype i = start;
    // The start itself is tested last, so when just one control can take the focus, it is returned
    // even if it is current.
    do {
        i = forward ? (i + 1) % count : (i + count - 1) % count;
        QWidget *w = list.at(i);
        if (canFocus(w) && (w->focusPolicy() & Qt::TabFocus))
            return w;
    } while (i != start);
    return nullptr;
}

void TJRBKernel::FocusNext()
{
    if (QWidget *next = FindNextControl(window()->focusWidget(), true))
        next->setFocus(Qt::TabFocusReason);
}

void TJRBKernel::FocusPrior()
{
    if (QWidget *prior = FindNextControl(window()->focusWidget(), false))
        prior->setFocus(Qt::BacktabFocusReason);
}

bool TJRBKernel::WarningWanted(QWidget *sender)
{
    QWidget *active = window()->focusWidget();
    if (!active)
        return false;
    // A warning is wanted when the focus has moved on to the next control; a jump elsewhere shows
    // none.
    if (FindNextControl(sender, true) == active)
        return true;
    // The focus went into a container: it counts when that container comes right after.
    QWidget *sibling = active;
    while (sibling && sibling->parentWidget() != sender->parentWidget())
        sibling = sibling->isWindow() ? nullptr : sibling->parentWidget();
    // A sender without a place has order -1, and -1 + 1 would match the sibling of order 0, hence
    // the test for senderOrder >= 0.
    const int senderOrder = siblingTabOrder(sender);
    return sibling && senderOrder >= 0 && siblingTabOrder(sibling) == senderOrder + 1;
}

void TJRBKernel::Warning(QWidget *sender, const QString &msg)
{
    // Without a sender the focus test is skipped and the kernel itself is the target.
    if (sender && !WarningWanted(sender))
        return;
    QWidget *target = sender ? sender : this;
    if (OnWarning)
        OnWarning(target, msg);
    else
        ShowWarningAt(target, msg, FWarningForBlindPeople);
}

void TJRBKernel::WarningClose()
{
    CloseWarning();
}

bool TJRBKernel::ChildKey(QWidget *receiver, const QKeyEvent *key)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // The nearest kernel around the control that moves on Enter takes the key.
    TJRBKernel *taker = nullptr;
    for (QWidget *w = receiver->parentWidget(); w && !taker;
         w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto *kernel = qobject_cast<TJRBKernel *>(w);
        if (kernel && kernel->FGoEnter)
            taker = kernel;
    }
    // With nested kernels, several filters may see the same key; the nearest kernel with FGoEnter
    // takes it, so the focus moves in that kernel's tab order.
    if (taker != this)
        return false;
    QWidget *active = window()->focusWidget();
    // Other kinds of control, such as a multi-line text, keep Enter for themselves.
    if (!qobject_cast<QLineEdit *>(active) && !qobject_cast<QAbstractButton *>(active) &&
        !qobject_cast<QComboBox *>(active))
        return false;
    FocusNext();
    return true;
}

bool TJRBKernel::eventFilter(QObject *watched, QEvent *event)
{
    if (!isInputEvent(event->type()) || !watched->isWidgetType())
        return false;
    auto *receiver = static_cast<QWidget *>(watched);
    if (!isAncestorOf(receiver))
        return false;
    // During a move, input to the kernel or anything inside it is swallowed. Other events, such as
    // painting, have already left at the first test.
    if (FInputLocked)
        return true;
    return event->type() == QEvent::KeyPress && receiver != this && atFocusedControl(receiver) &&
           ChildKey(receiver, static_cast<QKeyEvent *>(event));
}

// --- painting --------------------------------------------------------------------------------

void TJRBKernel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter canvas(this);
    FCanvas = &canvas;
    // FCanvas is set only while painting. This guard is destroyed before canvas, so the pointer is
    // cleared before the painter ends.
    plat::ScopeExit reset([this] { FCanvas = nullptr; });
    try {
        Paint();
    } catch (const std::exception &e) {
        qWarning("OnPaint: %s", e.what()); // no box in the middle of painting
    }
}

void TJRBKernel::Paint()
{
    Fire(OnPaint);
}
