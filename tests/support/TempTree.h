#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The program's folder tree in a temporary folder: root (grandparent, Upload.Ini), root/ZEL
// (parent: Temp, Log, UpLoad, LIB, DB) and root/ZEL/K01 (the program folder, with Temp).
// The program folder points at it while the tree lives.
class TempTree
{
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString parentDir() const;
    QString programDir() const;
    // Writes a file below root (relative path); returns its full path.
    QString write(const QString &relativePath, const QByteArray &data) const;

private:
    QTemporaryDir m_dir;
};

// The permission bits of a file or folder (of a link itself), 0 when there is none.
unsigned fileModeOf(const QString &path);
// The entries from root down (root included, links not followed) that are open to others:
// a folder that is not 0700 or a regular file that is not 0600, each as "path 0mode" with
// the path relative to root.
QStringList notOwnerOnly(const QString &root);
// Reads a whole file (empty on failure).
QByteArray readWholeFile(const QString &path);
// The full path of a fixture under tests/fixtures.
QString fixturePath(const QString &relativePath);
