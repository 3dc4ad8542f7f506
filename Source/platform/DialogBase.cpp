/*
 * Runs dialogs in a modal loop of their own, routes mnemonic keys to controls and guards user
 * actions against re-entry and escaping exceptions. A button, Esc or the close box only stores a
 * modal result; exec picks it up between two event dispatches, asks closeQuery and then hides the
 * dialog. Mnemonic keys are caught by an application-wide event filter and walk the widget tree
 * until a control takes them. Actions share one set of busy windows, so a second one is refused
 * while the first still runs or pumps events.
 */
#include "DialogBase.h"

#include "Exceptions.h"
#include "Presenter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>

namespace plat {
namespace {

// Holds top-level windows as plain keys that are not dereferenced, so an entry can still be
// removed after its window was deleted. There is no lock.
QSet<const QWidget *> &busyWindows()
{
    static QSet<const QWidget *> windows;
    return windows;
}

void showHandlerError(const QString &message)
{
    MessageBoxRequest box;
    box.caption = QGuiApplication::applicationDisplayName();
    box.text = message;
    box.buttons = Ok;
    box.icon = MsgIcon::Error;
    // The presenter may itself throw, and this is called from catch blocks of runHandler, so a
    // failure here ends in the log instead of leaving the handler guard.
    try {
        presenter().messageBox(box);
    } catch (...) {
        qWarning("%s", qPrintable(message)); // no presenter to show it
    }
}

// Tells whether a bare letter belongs to the widget. Item views count, because typing in them
// searches the items; a combo box counts only when editable.
bool takesText(const QWidget *w)
{
    if (!w)
        return false;
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
        qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
        qobject_cast<const QAbstractItemView *>(w))
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    return false;
}

QChar keyChar(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace())
        return text.at(0);
    // Alt combinations may arrive without text, so letters and digits are taken from the key code,
    // whose values equal the upper-case characters: Alt+O with empty text gives 0x4F, "O".
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QChar(key);
    return {};
}

bool offerTo(QWidget *w, QChar c)
{
    // Asked first, and its answer is final: a MnemonicTarget that declines is not tried as a
    // button or label.
    if (auto *target = dynamic_cast<MnemonicTarget *>(w))
        return target->dialogChar(c);
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        if (!isAccel(c, button->text()))
            return false;
        // Check boxes and radio buttons take the focus with the click, while a plain push button
        // leaves it where it was.
        if (button->isCheckable())
            button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        return true;
    }
    if (auto *label = qobject_cast<QLabel *>(w)) {
        QWidget *buddy = label->buddy();
        if (!buddy || !buddy->isEnabled() || !isAccel(c, label->text()))
            return false;
        buddy->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return false;
}

bool dispatchIn(QWidget *parent, QChar c)
{
    // Depth first, a widget before its own children. A hidden or disabled widget shuts out its
    // whole subtree, and child windows are left to their own dispatcher.
    const QObjectList children = parent->children();
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || !w->isVisible() || !w->isEnabled())
            continue;
        if (offerTo(w, c))
            return true;
        if (dispatchIn(w, c))
            return true;
    }
    return false;
}

} // namespace

QChar mnemonicOf(const QString &caption)
{
    // Stops one short of the end, so a trailing "&" marks nothing. "Save && E&xit" skips the pair,
    // then meets "&x" and gives "X".
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i; // "&&" is a plain "&"
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return {};
}

bool isAccel(QChar c, const QString &caption)
{
    const QChar mark = mnemonicOf(caption);
    return !mark.isNull() && mark == c.toUpper();
}

QString stripMnemonics(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "A && B(&C)" becomes "A & B(C)": a pair leaves one "&", and a single mark is dropped,
        // also at the very end.
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

bool dispatchMnemonic(QWidget *window, QChar c)
{
    if (!window || c.isNull())
        return false;
    return dispatchIn(window, c);
}

MnemonicDispatcher::MnemonicDispatcher(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    // A window that is already visible will send no Show event now, so the application filter has
    // to be installed here.
    if (window->isVisible()) {
        qApp->installEventFilter(this);
        m_watchingApp = true;
    }
}

MnemonicDispatcher::~MnemonicDispatcher()
{
    if (m_watchingApp)
        qApp->removeEventFilter(this);
}

bool MnemonicDispatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Show && !m_watchingApp) {
            qApp->installEventFilter(this);
            m_watchingApp = true;
        } else if (event->type() == QEvent::Hide && m_watchingApp) {
            qApp->removeEventFilter(this);
            m_watchingApp = false;
        }
    }
    if (event->type() != QEvent::KeyPress || !m_window)
        return false;
    auto *receiver = qobject_cast<QWidget *>(watched);
    // Once per key: at its first receiver (the focused control, else the window), before that
    // sees the key.
    QWidget *focus = QApplication::focusWidget();
    // Qt passes an unaccepted key on from child to parent, and the filter sees each of those
    // deliveries; this test drops the later ones and keys for other windows.
    if (!receiver || receiver->window() != m_window || receiver != (focus ? focus : m_window.data()))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const bool alt = key->modifiers() & Qt::AltModifier;
    // With Alt held the mnemonic works even from a text field; without it the letter must reach
    // the field as typing.
    if (!alt && takesText(receiver))
        return false;
    const QChar c = keyChar(key);
    if (c.isNull())
        return false;
    return dispatchMnemonic(m_window, c);
}

// Without a context there is no window to mark, so the handler runs with its exceptions caught but
// with no guard against a second action. The result is true even when the handler threw, as it did
// run.
bool runHandler(QWidget *context, const std::function<void()> &handler)
{
    const QWidget *window = context ? context->window() : nullptr;
    if (window && busyWindows().contains(window))
        return false;
    if (window)
        busyWindows().insert(window);
    // Declared outside the try block, so the window stays busy while the error box is up and is
    // released on every way out.
    struct Release
    {
        const QWidget *window;
        ~Release()
        {
            if (window)
                busyWindows().remove(window);
        }
    } release{window};
    try {
        // Exception derives from std::exception and must be caught before it, to show its own text
        // without a detour through UTF-8.
        handler();
    } catch (const Exception &e) {
        showHandlerError(e.message());
    } catch (const std::exception &e) {
        showHandlerError(QString::fromUtf8(e.what()));
    } catch (...) {
        showHandlerError(QStringLiteral("發生未預期的例外錯誤."));
    }
    return true;
}

bool handlerRunning(const QWidget *context)
{
    const QWidget *window = context ? context->window() : nullptr;
    return window && busyWindows().contains(window);
}

void applyTabOrder(std::initializer_list<QWidget *> controls)
{
    QWidget *previous = nullptr;
    for (QWidget *w : controls) {
        // Null entries are skipped without breaking the chain: a, null, b links a to b.
        if (previous && w)
            QWidget::setTabOrder(previous, w);
        if (w)
            previous = w;
    }
}

DialogBase::DialogBase(QWidget *parent) : QDialog(parent), m_mnemonics(new MnemonicDispatcher(this)) {}

DialogBase::~DialogBase() = default;

void DialogBase::setModalResult(int result)
{
    m_modalResult = result;
    // The loop may be blocked in processEvents with nothing to do; an empty queued call gives it
    // an event, after which it looks at the result.
    if (result != mrNone && m_inModalLoop) // wake the loop should it be waiting
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
}

bool DialogBase::closeQuery()
{
    return true;
}

int DialogBase::exec()
{
    if (m_inModalLoop) {
        qWarning("DialogBase::exec: the dialog is already modal");
        return -1;
    }
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    // Closing must not delete the dialog while the loop still uses it; the deletion is made up for
    // at the end.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const bool wasShowModal = testAttribute(Qt::WA_ShowModal);
    setAttribute(Qt::WA_ShowModal, true);
    // A result left from an earlier run would end the new loop at once.
    m_modalResult = mrNone;
    setResult(mrNone);
    m_inModalLoop = true;
    show();

    // The modal loop looks at the modal result only between two dispatches, so a handler that
    // sets it, however long it runs or pumps, is over before the dialog closes.
    QPointer<DialogBase> guard(this);
    while (guard) {
        if (m_modalResult != mrNone) {
            if (closeQuery())
                break;
            // closeQuery runs the form's own code, which may delete the dialog; no member may be
            // touched after that.
            if (!guard)
                break;
            m_modalResult = mrNone;
        }
        if (!isVisible()) { // hidden from code
            m_modalResult = mrCancel;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
    if (!guard)
        return mrCancel;
    m_inModalLoop = false;
    // Copied to a local, because the value is still returned after the dialog may have deleted
    // itself.
    const int result = m_modalResult;
    hide();
    setResult(result);
    setAttribute(Qt::WA_ShowModal, wasShowModal);
    Q_EMIT finished(result);
    if (result == mrOk)
        Q_EMIT accepted();
    if (deleteOnClose && guard)
        delete this;
    return result;
}

void DialogBase::done(int result)
{
    // QDialog::Rejected is 0, the same as mrNone, and would never end the loop, so it becomes
    // mrCancel (2). Accepted is 1 and equals mrOk already.
    const int modal = result == QDialog::Rejected ? int(mrCancel) : result;
    if (m_inModalLoop) {
        setModalResult(modal);
        return;
    }
    // Outside the modal loop the dialog closes right here, and a refusal from closeQuery leaves it
    // open with no signal sent.
    if (isVisible() && !closeQuery())
        return;
    hide();
    setResult(modal);
    Q_EMIT finished(modal);
}

void DialogBase::accept()
{
    done(mrOk);
}

void DialogBase::reject()
{
    done(mrCancel);
}

void DialogBase::closeEvent(QCloseEvent *event)
{
    if (m_inModalLoop) {
        // As the close box of a modal form: ask through the modal result, in the loop.
        event->ignore();
        setModalResult(mrCancel);
        return;
    }
    if (closeQuery())
        event->accept();
    else
        event->ignore();
}

} // namespace plat
