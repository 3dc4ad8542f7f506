/*
 * Answers presenter requests with Qt's own dialogs; showWindow returns at once, while the other
 * methods block until the user has answered.
 */
#pragma once

#include "Presenter.h"

namespace plat {

// The program's presenter: real Qt dialogs.
class QtPresenter final : public Presenter
{
public:
    MsgButton messageBox(const MessageBoxRequest &request) override;
    std::optional<QString> fileDialog(const FileDialogRequest &request) override;
    bool printDialog(PrinterChoice &choice) override;
    int execDialog(QObject *dialog) override;
    void showWindow(QObject *window) override;
};

} // namespace plat
