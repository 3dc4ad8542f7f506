#pragma once

#include <QString>
#include <QStringList>

// Starting other programs: always a program and an argument list, never a shell command
// line. Tests install a fake.
namespace plat {

struct ProcessResult
{
    bool started = false;
    int exitCode = -1; // with wait: the exit code, -1 when it crashed or never ran
    QString errorText; // why it did not start
};

class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // Without wait: starts the program detached and returns. With wait: returns when it has
    // ended, pumping the program's events (plat::pumpEvents) meanwhile.
    virtual ProcessResult start(const QString &program, const QStringList &arguments,
                                const QString &workingDir, bool wait) = 0;
    // The executables of the running processes: full paths where the system tells them, else names.
    virtual QStringList runningExecutables() = 0;
};

ProcessLauncher &processLauncher();                 // the installed launcher, else the real one
void setProcessLauncher(ProcessLauncher *launcher); // not owned; nullptr: the real one

} // namespace plat
