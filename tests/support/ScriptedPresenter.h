#pragma once

#include "Presenter.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// A presenter for tests: answers from queues filled by the test, records every box, and
// fails the test on a box, dialog or window nobody expected. Every box is also drawn as the
// program's presenter shows it and must show its texts whole (CheckMessageBox).
class ScriptedPresenter final : public plat::Presenter
{
public:
    ScriptedPresenter() = default;
    ~ScriptedPresenter() override;

    // The next message box is answered with answer.
    void expectBox(plat::MsgButton answer);
    // The next file dialog returns path (nothing: cancelled).
    void expectFile(std::optional<QString> path);
    // The next print dialog answers ok.
    void expectPrint(bool ok);
    // The next modal dialog is handed to handler, which returns its result code.
    void expectDialog(std::function<int(QObject *)> handler);
    // Windows shown non-modally are only recorded.
    void allowWindows(bool allow) { m_allowWindows = allow; }

    const std::vector<plat::MessageBoxRequest> &boxes() const { return m_boxes; }
    const std::vector<plat::FileDialogRequest> &fileRequests() const { return m_fileRequests; }
    const std::vector<QObject *> &shownWindows() const { return m_windows; }
    bool allAnswered() const;

    plat::MsgButton messageBox(const plat::MessageBoxRequest &request) override;
    std::optional<QString> fileDialog(const plat::FileDialogRequest &request) override;
    bool printDialog(plat::PrinterChoice &choice) override;
    int execDialog(QObject *dialog) override;
    void showWindow(QObject *window) override;

private:
    std::deque<plat::MsgButton> m_boxAnswers;
    std::deque<std::optional<QString>> m_fileAnswers;
    std::deque<bool> m_printAnswers;
    std::deque<std::function<int(QObject *)>> m_dialogHandlers;
    std::vector<plat::MessageBoxRequest> m_boxes;
    std::vector<plat::FileDialogRequest> m_fileRequests;
    std::vector<QObject *> m_windows;
    bool m_allowWindows = false;
};

// Installs a presenter for the scope and puts the previous one back.
class PresenterScope
{
public:
    explicit PresenterScope(plat::Presenter &presenter);
    ~PresenterScope();
    PresenterScope(const PresenterScope &) = delete;
    PresenterScope &operator=(const PresenterScope &) = delete;

private:
    plat::Presenter *m_previous;
};
