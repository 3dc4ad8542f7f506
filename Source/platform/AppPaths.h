#pragma once

#include <QString>

// The program's folders: E (the program's own), its parent and grandparent. Tests point E
// at a temporary tree through the override instead of changing the working directory.
namespace plat {
QString programDir();                           // E, without a trailing slash
QString programParentDir();                     // E/..
QString programGrandparentDir();                // E/../..
QString programFilePath();                      // the program file
QString programFileName();                      // the program file's name
void setProgramDirOverride(const QString &dir); // empty: back to the real folder

// The entry of dir whose name equals name ignoring case (an exact match wins), else
// dir/name, as the file system of the original platform would resolve it.
QString findFileCaseInsensitive(const QString &dir, const QString &name);

// Joins a folder and a name with one "/".
QString joinPath(const QString &dir, const QString &name);
} // namespace plat
