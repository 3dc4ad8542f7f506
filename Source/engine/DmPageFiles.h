#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// What the records data module's file operations use besides the module itself.

// How DeleteFolderTreeWith removes a file and waits between tries (tests replace them;
// empty members stand for the real ones).
struct TFolderTreeHooks
{
    // Removes the entry Name (no folder) of the open folder DirFd; true when it is gone.
    std::function<bool(int DirFd, const QByteArray &Name)> RemoveFile;
    // The pause between two tries: one second.
    std::function<void()> Pause;
};

// Deletes the folder Path with everything in it. Nothing happens for an empty path, for "/",
// the home folder or a folder that holds it, or for a path that is no folder. Symbolic links
// are removed themselves and never followed (the path itself included); folders are made
// writable for their owner before they are emptied; a file that cannot be removed is tried
// six times in all, a pause apart, then left, and a folder that still holds something stays.
// No failure is reported.
void DeleteFolderTreeWith(const QString &Path, const TFolderTreeHooks &Hooks = {});
// Whether DeleteFolderTreeWith refuses the path: empty, "/", the home folder or a folder that
// holds it, also when reached through links.
bool IsRefusedFolderTree(const QString &Path);

// The password Encrypt001 enciphers with: the setting "ModuleFilePassword" (eleven lower-case
// letters unless set otherwise). Never logged or shown.
QString ModuleFilePassword();
