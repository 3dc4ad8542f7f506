/*
 * Answers the presenter's requests with Qt dialogs and turns Qt's results back into the program's
 * own values. Message, file and print dialogs take the window active at that moment as their
 * parent. kButtons is the one mapping for buttons: makeMessageBox reads it to fill the box,
 * messageBox reads it backwards to name the answer. The modal calls return once the dialog has
 * ended, while showWindow returns at once.
 */
#include "QtPresenter.h"

#include "Exceptions.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace plat {
namespace {
QMessageBox::Icon toQtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonPair
{
    MsgButton ours;
    QMessageBox::StandardButton qt;
};

// Buttons are added in this order, and one without a row would be neither shown nor recognised, so
// a new MsgButton needs a row here.
constexpr ButtonPair kButtons[] = {
    {Ok, QMessageBox::Ok},         {Cancel, QMessageBox::Cancel}, {Yes, QMessageBox::Yes},
    {No, QMessageBox::No},         {Abort, QMessageBox::Abort},   {Retry, QMessageBox::Retry},
    {Ignore, QMessageBox::Ignore}, {Close, QMessageBox::Close},
};
} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const MessageBoxRequest &request, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(toQtIcon(request.icon), request.caption, request.text,
                                             QMessageBox::NoButton, parent);
    // Qt's default, AutoText, renders text that looks like markup; this shows it character for
    // character.
    box->setTextFormat(Qt::PlainText);
    for (const ButtonPair &pair : kButtons) {
        if (request.buttons & pair.ours)
            box->addButton(pair.qt);
    }
    // Runs after the buttons are in, because setDefaultButton ignores a button the box does not
    // have. NoButton matches no row, which leaves the default to Qt.
    for (const ButtonPair &pair : kButtons) {
        if (request.defaultButton == pair.ours)
            box->setDefaultButton(pair.qt);
    }
    return box;
}

MsgButton QtPresenter::messageBox(const MessageBoxRequest &request)
{
    const std::unique_ptr<QMessageBox> box = makeMessageBox(request, QApplication::activeWindow());
    const int result = box->exec();
    for (const ButtonPair &pair : kButtons) {
        if (result == pair.qt)
            return pair.ours;
    }
    // Closed by Esc or the close box: the cancelling button, as the original's boxes answer.
    if (request.buttons & Cancel)
        return Cancel;
    // With Yes and No the mask is 4 + 8 = 12: Cancel (2) is not in it, No (8) is, so closing the
    // box answers No.
    if (request.buttons & No)
        return No;
    return Ok;
}

std::optional<QString> QtPresenter::fileDialog(const FileDialogRequest &request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.caption, request.directory);
    dialog.setNameFilters(request.filters);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    switch (request.kind) {
    case FileDialogRequest::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.confirmOverwrite)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case FileDialogRequest::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

bool QtPresenter::printDialog(PrinterChoice &choice)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!choice.printerName.isEmpty())
        printer.setPrinterName(choice.printerName);
    printer.setCopyCount(choice.copies);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog changes the printer, not choice, so the answer is read back here; after a cancel,
    // choice still holds what the caller put in. Page numbers of 0 mean that no range was set.
    choice.printerName = printer.printerName();
    choice.copies = printer.copyCount();
    choice.fromPage = printer.fromPage();
    choice.toPage = printer.toPage();
    return true;
}

int QtPresenter::execDialog(QObject *dialog)
{
    auto *d = qobject_cast<QDialog *>(dialog);
    // qobject_cast gives null for a null pointer as well as for an object that is no QDialog, so
    // both end here.
    if (!d)
        throw Exception(QStringLiteral("execDialog needs a dialog"));
    return d->exec();
}

void QtPresenter::showWindow(QObject *window)
{
    if (auto *w = qobject_cast<QWidget *>(window)) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}
} // namespace plat
