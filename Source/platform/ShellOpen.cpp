/*
 * Keeps a process-wide pointer to the installed opener and turns a target text into the URL to
 * open.
 */
#include "ShellOpen.h"

#include "Exceptions.h"

#include <QFileInfo>

#include <atomic>

namespace plat {
namespace {
std::atomic<ShellOpener *> g_opener{nullptr};
}

ShellOpener &shellOpener()
{
    ShellOpener *o = g_opener.load();
    if (!o)
        throw Exception(QStringLiteral("No shell opener installed"));
    return *o;
}

void setShellOpener(ShellOpener *opener)
{
    g_opener = opener;
}

QUrl urlForTarget(const QString &target)
{
    // The lower-case copy serves the prefix test only; the URL keeps the target's own case, which
    // may matter in its path.
    const QString lower = target.trimmed().toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")) ||
        lower.startsWith(QLatin1String("mailto:")))
        return QUrl(target.trimmed());
    return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}
} // namespace plat
