#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <initializer_list>

// The base of the program's dialogs: the modal behaviour the forms are written against.
//
// - Modal result. A handler ends a modal dialog with setModalResult(mrOk) (or a button does it
//   for the handler); the dialog does not close at once but when the handler has returned to
//   the dialog's modal loop, also when the handler pumps events meanwhile. exec() returns the
//   modal result; accept(), reject() and done() are mapped onto it.
// - Close query. Every way of closing a shown dialog goes through closeQuery(): a modal result,
//   the close box, Esc and close(). In a modal dialog the close box and Esc set mrCancel; a
//   closeQuery() that says no keeps the dialog open and clears the modal result.
// - Tab order: setTabOrderList() with the controls in the order Tab visits them.
// - Mnemonics: Alt + letter, or the bare letter while the focused control takes no text,
//   goes to the first visible and enabled control (in child order) whose caption marks that
//   letter with "&": a MnemonicTarget, a button, or a label's buddy.
// - Handlers: runHandler() runs one user action of the window. While it runs (also while it
//   pumps events) a second action of the same window is refused, and an exception it raises is
//   shown as an error box instead of unwinding through Qt.
//
// Run a dialog with plat::presenter().execDialog(&dialog), which tests answer; a test that
// wants the real loop calls exec() with its steps queued on the event loop.
namespace plat {

// The platform's modal results.
enum ModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11,
};

// A control that answers its mnemonic itself (it is not a QAbstractButton).
class MnemonicTarget
{
public:
    virtual ~MnemonicTarget() = default;
    // Acts on the mnemonic character c when it is the control's; returns whether it did.
    virtual bool dialogChar(QChar c) = 0;
};

// The letter marked with a single "&" in caption (upper case), or a null character.
QChar mnemonicOf(const QString &caption);
// Whether c is the mnemonic of caption, ignoring case.
bool isAccel(QChar c, const QString &caption);
// The caption without its "&" marks ("&&" stands for one "&").
QString stripMnemonics(const QString &caption);

// Offers c to the controls of window in child order; the first that takes it wins.
bool dispatchMnemonic(QWidget *window, QChar c);

// Delivers mnemonic keys to dispatchMnemonic for one window while it is shown. DialogBase has
// one; other windows (the main window) may make their own.
class MnemonicDispatcher final : public QObject
{
    Q_OBJECT

public:
    explicit MnemonicDispatcher(QWidget *window);
    ~MnemonicDispatcher() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_watchingApp = false;
};

// Runs a user action of the window that holds context; see the header comment. Returns false
// when the action was refused because another action of that window is running.
bool runHandler(QWidget *context, const std::function<void()> &handler);
// Whether an action of the window that holds context is running.
bool handlerRunning(const QWidget *context);

// Chains the tab order of the given controls, in this order.
void applyTabOrder(std::initializer_list<QWidget *> controls);

class DialogBase : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogBase)

public:
    explicit DialogBase(QWidget *parent = nullptr);
    ~DialogBase() override;

    int modalResult() const { return m_modalResult; }
    // Takes effect when the running handler returns to the modal loop (see above).
    void setModalResult(int result);
    bool inModalLoop() const { return m_inModalLoop; }

    int exec() override;
    void done(int result) override;
    void accept() override;
    void reject() override;

    bool runHandler(const std::function<void()> &handler) { return plat::runHandler(this, handler); }
    void setTabOrderList(std::initializer_list<QWidget *> controls) { applyTabOrder(controls); }

protected:
    // May the dialog close now? The form's own rule (FormCloseQuery); true by default.
    virtual bool closeQuery();
    void closeEvent(QCloseEvent *event) override;

private:
    int m_modalResult = mrNone;
    bool m_inModalLoop = false;
    MnemonicDispatcher *m_mnemonics = nullptr;
};

} // namespace plat
