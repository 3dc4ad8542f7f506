// Times the format check on generated K01 files against `wc -l` of the same file in the same
// run, for the clean file and its two worst cases, with the peak memory against the file's
// size; then the same at growing sizes, per line and per byte. The files live in a temporary
// folder that is removed at the end.
//   bench_formatcheck [--runs N] [--lines N] [--growth 10000,100000,1000000,3000000] [--cases 0,1,2]
//   bench_formatcheck --file FILE.K01 [--runs N]   times the check of a file of one's own
#include "BenchSupport.h"
#include "Exceptions.h"
#include "LongText.h"
#include "MediaFormat.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct TMeasure
{
    qint64 Lines = 0;
    double Bytes = 0;
    double Check = 0;    // median seconds
    double Wc = 0;       // median seconds of wc -l
    double Ratio = 0;    // median of the runs' check / wc -l
    double PeakMiB = 0;  // largest peak of the runs
    double AboveMiB = 0; // that peak above the resident size before the check
    int Result = -1;
    qsizetype ReportLines = 0;
};

TMeasure Measure(const QString &path, qint64 lines, const nlohmann::ordered_json &defs, int runs)
{
    TMeasure m;
    m.Lines = lines;
    m.Bytes = double(QFileInfo(path).size());
    std::vector<double> ours, wc, ratios;
    for (int i = 0; i <= runs; ++i) { // the first run warms up and is not counted
        TFormatReport report;
        const double before = CurrentMiB();
        ResetPeak();
        const auto start = Clock::now();
        m.Result = CheckMediaFileFormat(path, defs, true, QStringLiteral("K01"),
                                        [&report](QObject *, const TFormatReport &r) { report = r; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double peak = PeakMiB();
        TJoinedLines lines;
        report.AppendTo(lines);
        m.ReportLines = lines.Count();
        const TCommandRun ref = RunWcL(path);
        if (i == 0)
            continue;
        ours.push_back(seconds);
        wc.push_back(ref.Seconds);
        ratios.push_back(seconds / ref.Seconds);
        if (peak > m.PeakMiB) {
            m.PeakMiB = peak;
            m.AboveMiB = peak - before;
        }
    }
    m.Check = Median(ours);
    m.Wc = Median(wc);
    m.Ratio = Median(ratios);
    return m;
}

void PrintRow(const char *label, const TMeasure &m)
{
    const double mb = m.Bytes / 1e6;
    const double fileMiB = m.Bytes / 1048576.0;
    std::printf(
        "%-34s %9lld %7.1f | check %7.3f s %7.1f MB/s | wc -l %6.3f s | check/wc %5.2f | peak %7.1f MiB "
        "= %5.2f x file, %5.2f x above the start | result %d, report %.3f M lines\n",
        label, static_cast<long long>(m.Lines), mb, m.Check, mb / m.Check, m.Wc, m.Ratio, m.PeakMiB,
        m.PeakMiB / fileMiB, m.AboveMiB / fileMiB, m.Result, double(m.ReportLines) / 1e6);
    std::fflush(stdout);
}

void PrintGrowthRow(const TMeasure &m)
{
    std::printf("%9lld %8.1f | %8.1f ns/line | wc -l %7.1f ns/line | check/wc %5.2f | %6.3f bytes above the "
                "start per byte of file\n",
                static_cast<long long>(m.Lines), m.Bytes / 1e6, m.Check * 1e9 / double(m.Lines),
                m.Wc * 1e9 / double(m.Lines), m.Ratio, m.AboveMiB * 1048576.0 / m.Bytes);
    std::fflush(stdout);
}

TMeasure MeasureCase(const QTemporaryDir &dir, qint64 lines, TBenchCase c, const nlohmann::ordered_json &defs,
                     int runs)
{
    const QString path = dir.filePath(QStringLiteral("bench_%1.K01").arg(lines));
    MakeBenchFile(path, lines, c);
    const TMeasure m = Measure(path, lines, defs, runs);
    QFile::remove(path);
    return m;
}
} // namespace

int main(int argc, char **argv)
{
    const int runs = int(std::max<long long>(1, ArgValue(argc, argv, "--runs", 5)));
    const qint64 lines = ArgValue(argc, argv, "--lines", 1'000'000);
    const std::vector<qint64> growth =
        ArgList(argc, argv, "--growth", {10'000, 100'000, 1'000'000, 3'000'000});
    const std::vector<TBenchCase> cases = ArgCases(argc, argv);
    try {
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        const nlohmann::ordered_json defs = LoadJsonDefs();
        if (!defs.is_object())
            throw std::runtime_error("the compiled-in definitions did not load");
        std::printf(
            "format check of generated K01 files against wc -l of the same file, run in turn: medians of "
            "%d runs each (after one warm-up), check/wc the median of the runs' ratios; peak memory: the "
            "largest of the runs\n",
            runs);
        std::printf("%-34s %9s %7s\n", "case", "investors", "MB");
        if (const char *file = ArgText(argc, argv, "--file")) {
            const QString path = QString::fromLocal8Bit(file);
            if (!QFileInfo(path).isFile())
                throw std::runtime_error(std::string("no such file: ") + file);
            PrintRow(file, Measure(path, CountLines(path), defs, runs));
            return 0;
        }
        for (TBenchCase c : cases)
            PrintRow(BenchCaseName(c), MeasureCase(dir, lines, c, defs, runs));
        for (TBenchCase c : cases) {
            std::printf("growth, %s:\n", BenchCaseName(c));
            for (qint64 n : growth)
                PrintGrowthRow(MeasureCase(dir, n, c, defs, runs));
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
