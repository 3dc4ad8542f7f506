#pragma once

#include "Presenter.h"

#include <memory>

class QMessageBox;
class QWidget;

namespace plat {

// The message box as the program's presenter shows it, built but not shown (tests draw it).
std::unique_ptr<QMessageBox> makeMessageBox(const MessageBoxRequest &request, QWidget *parent);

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
