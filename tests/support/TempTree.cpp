/*
 * Builds the program's folders in a temporary directory and points the program folder at them
 * until the tree is destroyed. The free functions read files back, locate fixtures and inspect
 * permission bits; the permission scan gets each entry's mode from the same lstat helper.
 */
#include "TempTree.h"

#include "AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

TempTree::TempTree()
{
    // Without a temporary folder nothing is created and no override is set, so a test should check
    // isValid() first.
    if (!m_dir.isValid())
        return;
    QDir root(m_dir.path());
    // mkpath also creates the parents, which is how ZEL and ZEL/K01 come to exist.
    for (const char *sub : {"ZEL/Temp", "ZEL/Log", "ZEL/UpLoad", "ZEL/LIB", "ZEL/DB", "ZEL/K01/Temp"})
        root.mkpath(QString::fromLatin1(sub));
    plat::setProgramDirOverride(programDir());
}

TempTree::~TempTree()
{
    plat::setProgramDirOverride(QString());
}

QString TempTree::parentDir() const
{
    return m_dir.filePath(QStringLiteral("ZEL"));
}
QString TempTree::programDir() const
{
    return m_dir.filePath(QStringLiteral("ZEL/K01"));
}

QString TempTree::write(const QString &relativePath, const QByteArray &data) const
{
    const QString path = m_dir.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(data);
    return path;
}

unsigned fileModeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask keeps the setuid, setgid and sticky bits, so a folder with 02700 does not count as
    // 0700.
    return st.st_mode & 07777;
}

QStringList notOwnerOnly(const QString &root)
{
    QStringList open;
    auto check = [&](const QString &path) {
        const QFileInfo info(path);
        const unsigned mode = fileModeOf(path);
        // QFileInfo follows links here, so links have to be excluded explicitly.
        const bool dir = info.isDir() && !info.isSymLink();
        const bool file = info.isFile() && !info.isSymLink();
        if ((dir && mode != 0700) || (file && mode != 0600))
            open << QDir(root).relativeFilePath(path) + QStringLiteral(" 0") + QString::number(mode, 8);
    };
    // The iterator yields only what lies below root. A root with mode 0755 is listed as ". 0755".
    check(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    // Directory order is not fixed; sorting makes the result comparable.
    open.sort();
    return open;
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString fixturePath(const QString &relativePath)
{
    return QStringLiteral(K01_FIXTURES_DIR "/") + relativePath;
}
