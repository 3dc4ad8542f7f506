/*
 * Prepares the process for a harness once, then offers helpers for its inputs. The initializer
 * creates the Qt application and a temporary folder tree, points settings and program folder into
 * it, and installs a presenter that declines whatever it is asked. The helpers build their paths
 * from that tree, so they need the initializer to have run first.
 */
#include "FuzzSupport.h"

#include "AppPaths.h"
#include "Presenter.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
class DecliningPresenter final : public plat::Presenter
{
public:
    plat::MsgButton messageBox(const plat::MessageBoxRequest &request) override
    {
        // Cancel is tested before No, so a box offering both is cancelled; Ok is left for boxes
        // that offer neither.
        if (request.buttons & plat::Cancel)
            return plat::Cancel;
        if (request.buttons & plat::No)
            return plat::No;
        return plat::Ok;
    }
    std::optional<QString> fileDialog(const plat::FileDialogRequest &) override { return std::nullopt; }
    bool printDialog(plat::PrinterChoice &) override { return false; }
    int execDialog(QObject *) override { return 0; }
    void showWindow(QObject *) override {}
};

// Kept for the life of the process on purpose: a harness ends by exit(), after which
// Qt's own globals are gone and the application must not be destroyed.
QCoreApplication *g_app = nullptr;
QTemporaryDir *g_tree = nullptr;
DecliningPresenter g_presenter;
// QCoreApplication keeps referring to argc and argv, so they must live as long as it does.
int g_argc = 1;
char g_arg0[] = "fuzz";
char *g_argv[] = {g_arg0, nullptr};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (g_app)
        return 0;
    g_app = new QCoreApplication(g_argc, g_argv);
    g_tree = new QTemporaryDir;
    // The tree object is never deleted, so its folder is removed by the exit handler. This copy of
    // the path is constructed before the handler is registered and is therefore destroyed only
    // after it has run.
    static std::string treePath = g_tree->path().toStdString();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(treePath, ignored);
    });
    QDir root(g_tree->path());
    for (const char *sub : {"ZEL/Temp", "ZEL/Log", "ZEL/UpLoad", "ZEL/LIB", "ZEL/DB", "ZEL/K01/Temp", "work"})
        root.mkpath(QString::fromLatin1(sub));
    plat::setSettingsFileOverride(root.filePath(QStringLiteral("settings.ini")));
    plat::setProgramDirOverride(root.filePath(QStringLiteral("ZEL/K01")));
    plat::setPresenter(&g_presenter);
    return 0;
}

namespace fuzz {
QString workDir()
{
    return QDir(g_tree->path()).filePath(QStringLiteral("work"));
}

QString writeInput(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = QDir(workDir()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    // The path is returned even when the file could not be opened.
    return path;
}

size_t longestLine(const uint8_t *data, size_t size, bool crlfOnly)
{
    size_t longest = 0;
    size_t start = 0;
    // Runs one step past the data so that a last line without an end counts too. With crlfOnly,
    // "ab\r\ncde" gives 2 at the CR, then 7 - 4 = 3 at the end; a lone CR or LF is ordinary
    // content.
    for (size_t i = 0; i <= size; ++i) {
        bool end = i == size;
        if (!end)
            end = crlfOnly ? data[i] == '\r' && i + 1 < size && data[i + 1] == '\n'
                           : data[i] == '\r' || data[i] == '\n';
        if (!end)
            continue;
        longest = std::max(longest, i - start);
        if (crlfOnly && i < size)
            ++i;
        start = i + 1;
    }
    return longest;
}
} // namespace fuzz
