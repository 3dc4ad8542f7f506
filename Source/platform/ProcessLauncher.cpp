/*
 * Starts programs through QProcess and lists the running executables by reading /proc. Callers
 * reach a launcher through processLauncher, which gives the installed one or falls back to the
 * built-in g_real. A start without wait detaches the program and returns at once; with wait it
 * polls until the program has ended and calls pumpEvents between polls.
 */
#include "ProcessLauncher.h"

#include "Progress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>

namespace plat {
namespace {
std::atomic<ProcessLauncher *> g_launcher{nullptr};

// Tries three sources in turn: the exe link, the first argument, then the short name in comm. The
// result is empty when none can be read, for instance because the process has just ended.
QString processExecutable(const QString &pidDir)
{
    QString exe = QFileInfo(pidDir + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty()) {
        // Linux adds this suffix to the link when the file was removed while the program runs.
        exe.remove(QStringLiteral(" (deleted)"));
        return exe;
    }
    // Processes of other users hide their executable; their first argument still names it.
    QFile cmdline(pidDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray args = cmdline.read(4096);
        // Arguments are separated by NUL bytes, so "/usr/bin/foo\0-x\0" yields "/usr/bin/foo".
        const QByteArray first = args.left(args.indexOf('\0'));
        if (!first.isEmpty())
            return QFile::decodeName(first);
    }
    QFile comm(pidDir + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll().trimmed());
    return {};
}

class RealLauncher final : public ProcessLauncher
{
public:
    ProcessResult start(const QString &program, const QStringList &arguments, const QString &workingDir,
                        bool wait) override
    {
        ProcessResult result;
        if (!wait) {
            QProcess process;
            process.setProgram(program);
            process.setArguments(arguments);
            if (!workingDir.isEmpty())
                process.setWorkingDirectory(workingDir);
            result.started = process.startDetached();
            if (!result.started)
                result.errorText = process.errorString();
            return result;
        }
        QProcess process;
        if (!workingDir.isEmpty())
            process.setWorkingDirectory(workingDir);
        // The child's output goes straight to this program's own stdout and stderr.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        if (!process.waitForStarted(30000)) {
            result.errorText = process.errorString();
            return result;
        }
        result.started = true;
        while (!process.waitForFinished(50)) {
            // waitForFinished also returns false when the process is no longer running, so without
            // this check the loop might not end.
            if (process.state() == QProcess::NotRunning)
                break;
            if (!QCoreApplication::closingDown())
                pumpEvents();
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }

    QStringList runningExecutables() override
    {
        QStringList out;
        const QDir proc(QStringLiteral("/proc"));
        const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool isPid = false;
            entry.toLongLong(&isPid);
            if (!isPid)
                continue;
            const QString exe = processExecutable(proc.filePath(entry));
            if (!exe.isEmpty())
                out << exe;
        }
        return out;
    }
};

RealLauncher g_real;
} // namespace

ProcessLauncher &processLauncher()
{
    // Loaded once, so the test and the use see the same pointer.
    ProcessLauncher *l = g_launcher.load();
    return l ? *l : g_real;
}

void setProcessLauncher(ProcessLauncher *launcher)
{
    g_launcher = launcher;
}
} // namespace plat
