#pragma once

#include <QString>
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

// Reads a whole file (empty on failure).
QByteArray readWholeFile(const QString &path);
// The full path of a fixture under tests/fixtures.
QString fixturePath(const QString &relativePath);
