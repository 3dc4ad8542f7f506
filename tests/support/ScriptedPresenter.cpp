/*
 * Answers the program's boxes and dialogs from four queues, one for each kind, so a test must
 * queue its answers before the code under test asks for them. Each request takes the front answer
 * of its own queue; an empty queue fails the test and gives a fallback, so the code under test
 * still gets a reply. The scope type swaps a presenter in and puts the former one back.
 */
#include "ScriptedPresenter.h"

#include "TextFit.h"

#include <gtest/gtest.h>

ScriptedPresenter::~ScriptedPresenter()
{
    EXPECT_TRUE(allAnswered()) << "answers were queued that no box or dialog used";
}

void ScriptedPresenter::expectBox(plat::MsgButton answer)
{
    m_boxAnswers.push_back(answer);
}
void ScriptedPresenter::expectFile(std::optional<QString> path)
{
    m_fileAnswers.push_back(std::move(path));
}
void ScriptedPresenter::expectPrint(bool ok)
{
    m_printAnswers.push_back(ok);
}
void ScriptedPresenter::expectDialog(std::function<int(QObject *)> handler)
{
    m_dialogHandlers.push_back(std::move(handler));
}

bool ScriptedPresenter::allAnswered() const
{
    return m_boxAnswers.empty() && m_fileAnswers.empty() && m_printAnswers.empty() &&
           m_dialogHandlers.empty();
}

plat::MsgButton ScriptedPresenter::messageBox(const plat::MessageBoxRequest &request)
{
    // Recorded before anything can fail, so boxes() also holds the unexpected ones.
    m_boxes.push_back(request);
    CheckMessageBox(request);
    if (m_boxAnswers.empty()) {
        ADD_FAILURE() << "unexpected message box: [" << request.caption.toStdString() << "] "
                      << request.text.toStdString();
        // Cancel wins where the request offers it, otherwise Ok.
        return (request.buttons & plat::Cancel) ? plat::Cancel : plat::Ok;
    }
    const plat::MsgButton answer = m_boxAnswers.front();
    m_boxAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPresenter::fileDialog(const plat::FileDialogRequest &request)
{
    m_fileRequests.push_back(request);
    if (m_fileAnswers.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << request.caption.toStdString();
        return std::nullopt;
    }
    auto answer = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return answer;
}

bool ScriptedPresenter::printDialog(plat::PrinterChoice &)
{
    if (m_printAnswers.empty()) {
        ADD_FAILURE() << "unexpected print dialog";
        return false;
    }
    const bool ok = m_printAnswers.front();
    m_printAnswers.pop_front();
    return ok;
}

int ScriptedPresenter::execDialog(QObject *dialog)
{
    if (m_dialogHandlers.empty()) {
        ADD_FAILURE() << "unexpected modal dialog: "
                      << (dialog ? dialog->objectName().toStdString() : "(null)");
        return 0;
    }
    // The handler is taken off the queue before it runs, so a dialog opened from inside it gets
    // the next handler, not the same one again.
    auto handler = std::move(m_dialogHandlers.front());
    m_dialogHandlers.pop_front();
    return handler(dialog);
}

void ScriptedPresenter::showWindow(QObject *window)
{
    m_windows.push_back(window);
    if (!m_allowWindows)
        ADD_FAILURE() << "unexpected window: " << (window ? window->objectName().toStdString() : "(null)");
}

// The current presenter must be saved before the body installs the new one; nested scopes then
// unwind in reverse order.
PresenterScope::PresenterScope(plat::Presenter &presenter) : m_previous(&plat::presenter())
{
    plat::setPresenter(&presenter);
}

PresenterScope::~PresenterScope()
{
    plat::setPresenter(m_previous);
}
