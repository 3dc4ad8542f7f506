#pragma once

#include "FieldTypes.h"

#include <QKeySequence>
#include <QPointer>
#include <QString>

class QObject;
class QWidget;
class TJRBCaption;

// What the data controls of the kit (edit, label, caption, bitmap button) need of the
// data-control kernel, the record-editing panel around them. The kernel (TJRBKernel) is a widget
// that also implements IJRBKernel; a control finds it among its ancestors. No form of the
// program places a kernel, so every kernel path of the controls is idle there.

enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter
};

// The kernel's message to its controls, and its codes.
constexpr int CM_KERNELNOTIFY = 0x1400;
enum TKernelNotifyCode : int
{
    knResetData = 1,   // load your text from the record
    knResetState = 2,  // re-evaluate your state
    knRewriteData = 3, // write your text to the record
    knClearData = 4,   // clear your text
    knAddQuery = 5,    // add your query condition
    knHasError = 6,    // answer 1 when your input has an error
    knQueryMode = 7,   // query mode changed
};

// The kernel's action types, one per action with a shortcut.
enum TJRBActionType : int
{
    cactAppend,
    cactUpdate,
    cactDelete,
    cactClearShow,
    cactQuery,
    cactFirst,
    cactPrior,
    cactNext,
    cactLast,
    cactQuit,
};

class IJRBKernel
{
public:
    virtual ~IJRBKernel() = default;

    // The kernel as a widget (the panel its controls lie in).
    virtual QWidget *KernelWidget() = 0;
    // Whether the kernel is still being loaded from its form.
    virtual bool IsKernelLoading() const = 0;

    virtual QString GetFieldText(const QString &fieldName) = 0;
    virtual void SetFieldText(const QString &fieldName, const QString &value) = 0;
    virtual int GetFieldType(const QString &fieldName) = 0; // a TFieldType code
    virtual int GetFieldMaxLength(const QString &fieldName) = 0;
    virtual int GetFieldPercision(const QString &fieldName) = 0;
    virtual QString GetFieldLabel(const QString &fieldName) = 0;
    virtual TAlignment GetFieldAlignment(const QString &fieldName) = 0;
    virtual bool IsRegExMatch(const QString &fieldName, const QString &value) = 0;
    virtual bool HasValidator() const = 0;
    virtual bool ValidateField(const QString &fieldName, const QString &value, QString &errorMsg) = 0;
    virtual void AddQueryFilter(const QString &fieldName, const QString &queryData) = 0;
    virtual void Warning(QWidget *sender, const QString &msg) = 0;
    virtual QString LastErrorMessage() const = 0;
    virtual void SetLastErrorMessage(const QString &message) = 0;

    // State the bitmap buttons follow.
    virtual bool Active() = 0;
    virtual bool CanModify() = 0;
    virtual bool IsEmpty() = 0;
    virtual bool Bof() = 0;
    virtual bool Eof() = 0;
    virtual bool InClear() const = 0;
    virtual bool InQuery() const = 0;
    virtual void SetInQuery(bool inQuery) = 0;
    // The shortcut of the kernel's action of that type (empty: none).
    virtual QKeySequence ActionShortCut(TJRBActionType type) const = 0;

    // The actions the bitmap buttons run.
    virtual bool DBAppend() = 0;
    virtual bool DBUpdate() = 0;
    virtual bool DBDelete() = 0;
    virtual bool DBClearShow() = 0;
    virtual bool DBFirst() = 0;
    virtual bool DBPrior() = 0;
    virtual bool DBNext() = 0;
    virtual bool DBLast() = 0;
};

// A control the kernel speaks to. A kernel detaches its controls (AttachKernel(nullptr)) before
// it goes away.
class IJRBDataControl
{
public:
    virtual ~IJRBDataControl() = default;
    // CM_KERNELNOTIFY with one of the codes above; the message result.
    virtual int KernelNotify(int code) = 0;
    virtual void AttachKernel(IJRBKernel *kernel) = 0;
    virtual IJRBKernel *JRBKernel() const = 0;
};

// Runs the kernel's operation of an action type from cactAppend to cactLast (cactQuery switches
// query mode on or off); cactQuit, closing a form, is the caller's.
void RunKernelAction(IJRBKernel *kernel, TJRBActionType type);

// The nearest kernel among the control's ancestors, or none.
IJRBKernel *FindKernel(const QWidget *control);
// Whether the form that holds the control is showing (kernel messages count only then).
bool IsFormShowing(const QWidget *control);

#include <functional>

// Events of the data controls.
using TNotifyEvent = std::function<void(QObject *sender)>;
// May change the value loaded from or written to the kernel.
using TJRBSetData = std::function<void(QObject *sender, const QString &fieldName, QString &newValue)>;
// The application's check of a value: may set an error text and the error flag.
using TCheckData = std::function<void(QObject *sender, const QString &fieldName, const QString &oldValue,
                                      const QString &newValue, QString &errorMsg, bool &hasError)>;
// May change or suppress (isQueryKey false) the query condition.
using TQueryDataEvent = std::function<void(QObject *sender, QString &value, bool &isQueryKey)>;

// The link of a data control to the kernel around it, held only while the kernel's widget
// lives, and the exchange of a field's text between the control and the kernel.
class TJRBKernelLink
{
public:
    // Linked to the kernel among the control's ancestors, if any.
    explicit TJRBKernelLink(const QWidget *control);
    IJRBKernel *Kernel() const { return FKernelWidget ? FKernel : nullptr; }
    // Links the kernel (nullptr: none); false when it is the linked one already.
    bool Attach(IJRBKernel *kernel);
    // The text a control shows for its field: the kernel's (its follow caption refreshed first),
    // empty without a kernel; onReset may change it.
    QString ResetValue(QObject *control, const QString &field, TJRBCaption *caption,
                       const TJRBSetData &onReset) const;
    // Writes the control's text to the kernel's field (without a kernel, nowhere); onRewrite may
    // change it first.
    void Rewrite(QObject *control, const QString &field, QString value, const TJRBSetData &onRewrite) const;

private:
    IJRBKernel *FKernel = nullptr;
    QPointer<QWidget> FKernelWidget;
};
