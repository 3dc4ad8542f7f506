/*
 * Answers where the program lives and joins or looks up paths there. The folder queries go through
 * programDir, which prefers an override kept under a mutex and otherwise asks the system for the
 * running file; parent and grandparent are derived from its answer as text.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace plat {
namespace {
std::mutex g_mutex;
QString g_override;

QString realExecutablePath()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // An empty target means the link could not be read, for example with no /proc mounted; Qt's
    // own answer serves then.
    const QString target = self.symLinkTarget();
    if (!target.isEmpty())
        return target;
    return QCoreApplication::applicationFilePath();
}

QString parentOf(const QString &dir)
{
    return QDir::cleanPath(dir + QStringLiteral("/.."));
}
} // namespace

QString programDir()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    return QFileInfo(realExecutablePath()).absolutePath();
}

QString programParentDir()
{
    return parentOf(programDir());
}
QString programGrandparentDir()
{
    return parentOf(programParentDir());
}

QString programFilePath()
{
    return joinPath(programDir(), programFileName());
}

QString programFileName()
{
    return QFileInfo(realExecutablePath()).fileName();
}

void setProgramDirOverride(const QString &dir)
{
    std::lock_guard lock(g_mutex);
    // Made absolute now, so a later change of the working directory does not move it.
    g_override = dir.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

QString joinPath(const QString &dir, const QString &name)
{
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

QString findFileCaseInsensitive(const QString &dir, const QString &name)
{
    const QString exact = joinPath(dir, name);
    if (QFileInfo::exists(exact))
        return exact;
    const QDir folder(dir);
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return joinPath(dir, entry);
    }
    // Without a match the exact path comes back, so the result alone does not tell a caller that
    // the file is missing.
    return exact;
}
} // namespace plat
