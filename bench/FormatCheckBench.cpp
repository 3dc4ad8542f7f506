// Times the format check on generated K01 files of 100,000 and 1,000,000 investor lines,
// against awk counting the lines that do not have 25 values, and reports MB/s and peak
// memory. The files live in a temporary folder that is removed at the end.
//   bench_formatcheck [runs] [file.K01 ...]   (given files are timed instead of generated ones)
#include "Exceptions.h"
#include "GenK01.h"
#include "MediaFormat.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp is handed this so that awk runs with the same environment as the bench, LANG and
// LC_ALL included; main prints those two because the locale can change how fast awk splits lines.
extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;

// Takes a copy, since sorting reorders it. The list must hold at least one value, which main
// ensures by never running fewer than one pass. {3, 1, 2} gives 2; {1, 2, 4, 9} gives (2 + 4) / 2
// = 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// This is a high-water mark of the whole process and never falls, so with several files a later
// one reports at least the peak of those before it. The awk children are not counted under
// RUSAGE_SELF.
double PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Runs awk with an argument list (no shell) and returns what it printed.
std::string RunAwk(const std::string &path)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output first; only then may both original
    // descriptors be closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    // n+0 makes awk print 0 instead of an empty line when every line has 25 values and n was never
    // set.
    const char *argv[] = {"awk", "-F|", "NF != 25 {n++} END {print n+0}", path.c_str(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "awk", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own write end has to go before the read loop: while any writer is open, read
    // waits for more and never reports the end.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("could not start awk");
    }
    std::string out;
    char buffer[256];
    // Reads until the end (0) or an error (-1). Draining the pipe before waitpid matters, because
    // a child blocked on a full pipe would never exit.
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(got));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("awk failed");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Returns wall-clock seconds from a steady clock, so an adjustment of the system time cannot
// distort a run. An exception from run passes through and no time is recorded.
template <typename F> double TimeIt(F &&run)
{
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A negative lines marks a file given on the command line, which is labelled by its name instead
// of a line count. The check and awk take turns within each pass, so both medians cover the same
// stretch of time.
void BenchOne(const QString &path, qint64 lines, const nlohmann::ordered_json &defs, int runs,
              double rssBefore)
{
    const double mb = double(QFileInfo(path).size()) / 1e6;
    std::vector<double> ours, awk;
    std::string awkOut;
    for (int i = 0; i < runs; ++i) {
        int result = -1;
        ours.push_back(
            TimeIt([&] { result = CheckMediaFileFormat(path, defs, true, QStringLiteral("K01"), {}); }));
        // Anything but 0 ends the whole bench through the catch in main, for given files as well
        // as generated ones.
        if (result != 0)
            throw std::runtime_error("the generated file did not pass the format check");
        awk.push_back(TimeIt([&] { awkOut = RunAwk(path.toStdString()); }));
    }
    const double oursS = Median(ours), awkS = Median(awk);
    const double peak = PeakRssMiB();
    // The speeds use decimal megabytes but the peak is in MiB, so the size is converted before the
    // two are divided: 100 MB is about 95.4 MiB.
    const double fileMiB = mb * 1e6 / 1048576.0;
    const QByteArray name =
        lines < 0 ? QFileInfo(path).fileName().toLocal8Bit() : QByteArray::number(lines) + " lines";
    std::printf(
        "%16s %7.1f MB | check %6.3f s %7.1f MB/s | awk %6.3f s %6.1f MB/s (printed %s) | ours/awk %.2f | "
        "peak RSS %.1f MiB = %.2f x file, %.2f x file above the start\n",
        name.constData(), mb, oursS, mb / oursS, awkS, mb / awkS, awkOut.c_str(), oursS / awkS, peak,
        peak / fileMiB, (peak - rssBefore) / fileMiB);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for text that is not a number, and max turns that, like a negative count, into
    // one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        const nlohmann::ordered_json defs = LoadJsonDefs();
        if (!defs.is_object())
            throw std::runtime_error("the compiled-in definitions did not load");
        // sizes and paths run in parallel: entry i of one belongs to entry i of the other, with -1
        // as the size of a given file.
        std::vector<qint64> sizes{100'000, 1'000'000};
        std::vector<QString> paths;
        if (argc > 2) {
            sizes.clear();
            for (int i = 2; i < argc; ++i) {
                paths.push_back(QString::fromLocal8Bit(argv[i]));
                sizes.push_back(-1);
            }
        }
        // Given files make this loop run over an empty list. The choice is made once, before the
        // first pass, so the push_back into paths below does not affect it.
        for (qint64 lines : paths.empty() ? sizes : std::vector<qint64>{}) {
            TGenK01Options options;
            options.InvestorLines = lines;
            const QString path = dir.filePath(QStringLiteral("bench_%1.K01").arg(lines));
            GenerateK01File(path, options);
            paths.push_back(path);
        }
        // Taken after the files are generated, so the generator's memory is already in the
        // baseline and the difference printed later shows only what the checks added to the peak.
        const double rssBefore = PeakRssMiB();
        const char *lang = std::getenv("LANG");
        const char *lcAll = std::getenv("LC_ALL");
        std::printf("format check of K01 files, median of %d runs; LANG=%s LC_ALL=%s; peak RSS at the start "
                    "%.1f MiB\n",
                    runs, lang ? lang : "", lcAll ? lcAll : "", rssBefore);
        for (size_t i = 0; i < sizes.size(); ++i)
            BenchOne(paths[i], sizes[i], defs, runs, rssBefore);
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
