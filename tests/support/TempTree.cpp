/*
 * Builds a throwaway folder layout and redirects the program folder into it, so code that asks for
 * its paths stays inside the temporary directory. The destructor clears the redirection and does
 * not restore an earlier one, so two trees must not overlap.
 */
#include "TempTree.h"

#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempTree::TempTree()
{
    if (!m_dir.isValid())
        return;
    QDir root(m_dir.path());
    // mkpath also makes missing parents, so ZEL and K01 need no entries of their own.
    for (const char *sub : {"ZEL/Temp", "ZEL/Log", "ZEL/UpLoad", "ZEL/LIB", "ZEL/DB", "ZEL/K01/Temp"})
        root.mkpath(QString::fromLatin1(sub));
    plat::setProgramDirOverride(programDir());
}

TempTree::~TempTree() { plat::setProgramDirOverride(QString()); }

QString TempTree::parentDir() const { return m_dir.filePath(QStringLiteral("ZEL")); }
QString TempTree::programDir() const { return m_dir.filePath(QStringLiteral("ZEL/K01")); }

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

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString fixturePath(const QString &relativePath)
{
    // The macro must expand to a string literal, since it is joined to "/" at compile time.
    return QStringLiteral(K01_FIXTURES_DIR "/") + relativePath;
}
