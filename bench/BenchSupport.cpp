/*
 * Makes the benchmarks' input files, times reference commands, reads this process's memory from
 * Linux's /proc and picks options from the command line. MakeBenchFile generates a valid file,
 * lets RewriteInvestors spoil it for the two bad cases, and syncs it to disk before the caller
 * starts its clock. For a peak, call ResetPeak, do the work, then read PeakMiB. Trouble with
 * making a file or running a command throws, while the memory and argument readers return a
 * default.
 */
#include "BenchSupport.h"

#include "Exceptions.h"
#include "GenK01.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool IsInvestorLine(const QList<QByteArray> &values)
{
    // The size test comes first, so values[1] exists. The comparison is by bytes and relies on
    // zero-padded numbers of equal width: "0000010" passes, "0000001" does not.
    return values.size() == 25 && values[1] >= "0000002";
}

// The investor lines of the file rewritten by fault, line by line; the other lines as they are.
void RewriteInvestors(const QString &path, TBenchCase c)
{
    const QString target = path + QStringLiteral(".part");
    QFile in(path);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("cannot rewrite ") + path);
    QByteArray buffer;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine();
        QList<QByteArray> values = line.split('|');
        if (!IsInvestorLine(values)) {
            buffer += line;
        } else if (c == TBenchCase::EveryInvestorBreaksRule1310) {
            // "5000" becomes "5100", so the total no longer matches its parts.
            values[9] = QByteArray::number(values[9].toLongLong() + 100);
            buffer += values.join('|');
        } else {
            // Cutting at the last separator also drops the line end, which is put back:
            // "a|b|c\r\n" becomes "a|b\r\n".
            buffer += line.left(line.lastIndexOf('|')) + "\r\n";
        }
        if (buffer.size() >= (1 << 20)) {
            if (out.write(buffer) != buffer.size())
                throw Exception(QStringLiteral("cannot write ") + target);
            buffer.clear();
        }
    }
    // Writes the rest below 1 MiB; the flush brings out a failed write while the source file still
    // exists.
    if (out.write(buffer) != buffer.size() || !out.flush())
        throw Exception(QStringLiteral("cannot write ") + target);
    in.close();
    out.close();
    // QFile::rename does not overwrite, so the old file has to go first.
    if (!QFile::remove(path) || !QFile::rename(target, path))
        throw Exception(QStringLiteral("cannot replace ") + path);
}

double StatusMiB(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(key);
    // For "VmRSS:   20480 kB" atof skips the blanks and stops at the unit: 20480 / 1024 = 20 MiB.
    // A key that is not found gives 0.
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0)
            return std::atof(line.c_str() + length) / 1024.0;
    return 0;
}

// Runs the command (argv[0] found on PATH) in the C locale, its output read to the end.
TCommandRun RunCommand(std::vector<const char *> argv)
{
    argv.push_back(nullptr);
    const char *path = std::getenv("PATH");
    const std::string pathEntry = std::string("PATH=") + (path ? path : "/usr/bin:/bin");
    // The child sees just these two variables, so the user's other settings do not affect its
    // speed or output.
    const char *envp[] = {pathEntry.c_str(), "LC_ALL=C", nullptr};
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char **>(argv.data()),
                                const_cast<char **>(envp));
    posix_spawn_file_actions_destroy(&actions);
    // read() reports the end only once no writer is left; with this copy open the loop below would
    // never finish.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error(std::string("could not start ") + argv[0]);
    }
    TCommandRun run;
    char buffer[256];
    // Reading comes before waitpid: a child that fills the pipe blocks until someone reads, and
    // waiting first would hang both.
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        run.Output.append(buffer, size_t(got));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(argv[0]) + " failed");
    // The time spans the start of the process, its whole output and its exit.
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    while (!run.Output.empty() && (run.Output.back() == '\n' || run.Output.back() == '\r'))
        run.Output.pop_back();
    return run;
}

} // namespace

const char *BenchCaseName(TBenchCase c)
{
    switch (c) {
    case TBenchCase::Clean:
        return "clean";
    case TBenchCase::EveryInvestorBreaksRule1310:
        return "(a) rule 1310 on every investor";
    case TBenchCase::EveryInvestorWith24Values:
        return "(b) 24 values on every investor";
    }
    return "?";
}

QString MakeBenchFile(const QString &path, qint64 investorLines, TBenchCase c)
{
    TGenK01Options options;
    options.InvestorLines = investorLines;
    const QString ban = GenerateK01File(path, options);
    if (c != TBenchCase::Clean)
        RewriteInvestors(path, c);
    // On disk before it is timed: the write-back of a file just written does not fall into the runs.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || ::fsync(file.handle()) != 0)
        throw Exception(QStringLiteral("cannot flush ") + path);
    return ban;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double CurrentMiB()
{
    malloc_trim(0); // what earlier runs freed is not counted as in use now
    return StatusMiB("VmRSS:");
}

double PeakMiB()
{
    return StatusMiB("VmHWM:");
}

void ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 sets VmHWM back to the present resident size, so the next peak still includes
    // memory already in use.
    clear << "5";
}

TCommandRun RunWcL(const QString &path)
{
    // The named array keeps the bytes alive while the command uses the pointer to them.
    const QByteArray file = QFile::encodeName(path);
    return RunCommand({"wc", "-l", file.constData()});
}

TCommandRun RunAwk25(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    // n stays unset when every line has 25 values; n+0 then prints 0 instead of an empty line.
    return RunCommand({"awk", "-F|", "NF != 25 {n++} END {print n+0}", file.constData()});
}

long long ArgValue(int argc, char **argv, const char *name, long long fallback)
{
    // The first match wins. A name in the last place has no value and yields the fallback, whereas
    // a value that is not a number yields 0.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoll(argv[i + 1]);
    return fallback;
}

const char *ArgText(int argc, char **argv, const char *name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}

qint64 CountLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 lines = 0;
    QByteArray block;
    // A last line without LF is not counted, as with wc -l: "a\nb" gives 1.
    while (!(block = file.read(1 << 20)).isEmpty())
        lines += block.count('\n');
    return lines;
}

std::vector<qint64> ArgList(int argc, char **argv, const char *name, std::vector<qint64> fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0)
            continue;
        std::vector<qint64> out;
        // Empty items are skipped, so "10,,20" gives 10 and 20; an empty value gives an empty
        // list, not the fallback.
        for (const QByteArray &item : QByteArray(argv[i + 1]).split(','))
            if (!item.isEmpty())
                out.push_back(item.toLongLong());
        return out;
    }
    return fallback;
}

std::vector<TBenchCase> ArgCases(int argc, char **argv)
{
    std::vector<TBenchCase> cases;
    // Places out of range are dropped, order and repeats are kept: "2,7,0" gives the third case,
    // then the first.
    for (qint64 k : ArgList(argc, argv, "--cases", {0, 1, 2}))
        if (k >= 0 && k < qint64(std::size(AllBenchCases)))
            cases.push_back(AllBenchCases[k]);
    return cases;
}
