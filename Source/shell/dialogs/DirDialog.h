#pragma once

#include "Component.h"

#include <QString>

enum TDirDialogBrowseType
{
    dbtDir,
    dbtComputer,
    dbtPrinter,
    dbtEverything
};

// A folder browser: Execute asks for a folder (starting at Directory, or the current folder
// when Directory is empty) under the prompt Title; a confirmed folder is stored in Directory.
// The browser offers folders of the file system only, whatever the browse type.
class TDirDialog final : public TComponent
{
public:
    explicit TDirDialog(TComponent *owner = nullptr);
    ~TDirDialog() override;

    QString Title;
    QString Directory;

    bool Execute();

private:
    TDirDialogBrowseType FBrowseType = dbtDir;
};
