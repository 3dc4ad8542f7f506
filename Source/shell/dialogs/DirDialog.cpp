/*
 * Passes the dialog's fields to the platform presenter as a folder request and keeps the answer.
 */
#include "DirDialog.h"

#include "Presenter.h"

#include <QDir>

TDirDialog::TDirDialog(TComponent *owner) : TComponent(owner) {}

TDirDialog::~TDirDialog() = default;

bool TDirDialog::Execute()
{
    QString start = Directory.isEmpty() ? QDir::currentPath() : Directory;
    // The size test keeps a lone separator: "/data//" becomes "/data", but "/" stays "/".
    while (start.size() > 1 && (start.endsWith(QLatin1Char('/')) || start.endsWith(QLatin1Char('\\'))))
        start.chop(1);
    plat::FileDialogRequest request;
    request.kind = plat::FileDialogRequest::Folder;
    request.caption = Title;
    request.directory = start;
    const std::optional<QString> chosen = plat::presenter().fileDialog(request);
    // An empty path counts as a cancel.
    if (!chosen || chosen->isEmpty())
        return false;
    Directory = *chosen;
    return true;
}
