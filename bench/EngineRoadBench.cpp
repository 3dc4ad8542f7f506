// The whole engine road on generated K01 files: format check, key separator, loading into
// the record types, content rules and the composed error list, against one awk pass over the
// same file (awk -F'|' 'NF != 25 {n++} END {print n+0}' in the C locale) in the same run, with
// the time of each stage and the peak memory against the file's size; for the clean file and
// its two worst cases (rule 1310 broken on every investor line; every investor line with 24
// values, where the road stops at the format check), then the same at growing sizes, per
// line and per byte.
//   bench_engineroad [--runs N] [--lines N] [--growth 10000,100000,1000000,3000000] [--cases 0,1,2]
#include "BaseLib.h"
#include "BenchSupport.h"
#include "ClassPage130.h"
#include "DmPage.h"
#include "Exceptions.h"
#include "K01Verification.h"
#include "MediaFormat.h"
#include "StructFile.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr size_t kStages = 5;

const char *StageName(size_t stage)
{
    static constexpr std::array<const char *, kStages> names{"format check", "key separator", "loading",
                                                             "content rules", "error list"};
    return names[stage];
}

// One road: the seconds and the peak memory of each stage, each from its beginning to the next
// one's; a new peak of memory starts with each.
struct TRoadRun
{
    std::array<double, kStages> Seconds{};
    std::array<double, kStages> PeakMiB{};
    std::array<bool, kStages> Ran{};
    double Total = 0;
    double Peak = 0;
    TK01VerifyOutcome Outcome = TK01VerifyOutcome::NoDefinitions;
    int Entries = 0;
    qsizetype ListLines = 0;
    qsizetype ReportLines = 0;
};

class TStageClock
{
public:
    explicit TStageClock(TRoadRun &run) : m_run(run) {}
    void Begin(size_t stage)
    {
        End();
        m_stage = stage;
        m_run.Ran[stage] = true;
        ResetPeak();
        m_start = Clock::now();
    }
    void End()
    {
        if (m_stage >= kStages)
            return;
        m_run.Seconds[m_stage] = std::chrono::duration<double>(Clock::now() - m_start).count();
        m_run.PeakMiB[m_stage] = PeakMiB();
        m_run.Total += m_run.Seconds[m_stage];
        m_run.Peak = std::max(m_run.Peak, m_run.PeakMiB[m_stage]);
        m_stage = kStages;
    }

private:
    TRoadRun &m_run;
    size_t m_stage = kStages;
    Clock::time_point m_start;
};

TRoadRun Road(const QString &source, const QString &work, const nlohmann::ordered_json &defs,
              const QString &ban)
{
    QFile::remove(work);
    if (!QFile::copy(source, work))
        throw Exception(QStringLiteral("cannot copy ") + source);
    TdmAllPages &dm = *dmAllPages;
    TZEL_Page130 rules;
    TError errors;
    TRoadRun run;
    TStageClock clock(run);
    TK01VerifyInput input;
    input.ChosenFile = source;
    input.WorkCopy = work;
    input.MainBAN = ban;
    input.VerifyType = QStringLiteral("1");
    input.Definitions = &defs;
    TFormatReport report;
    input.FormatReport = [&report](QObject *, const TFormatReport &r) { report = r; };
    input.StageBegins = [&clock](TK01VerifyStage stage) { clock.Begin(size_t(stage)); };
    const TK01VerifyResult result = VerifyK01WorkCopy(input, dm, rules, errors);
    // The error list stage ends with the list's lines ready to be read, as the error list
    // window takes them.
    if (result.Outcome == TK01VerifyOutcome::ContentErrors || result.Outcome == TK01VerifyOutcome::Clean) {
        TJoinedLines lines;
        errors.AppendComposed(lines);
        run.ListLines = lines.Count();
    }
    clock.End();
    {
        TJoinedLines lines;
        report.AppendTo(lines);
        run.ReportLines = lines.Count();
    }
    run.Outcome = result.Outcome;
    run.Entries = errors.Count();
    dm.Clear();
    CloseK01RecordFile(dm);
    rules.Clear();
    errors.Clear();
    QFile::remove(work);
    return run;
}

const char *OutcomeName(TK01VerifyOutcome outcome)
{
    switch (outcome) {
    case TK01VerifyOutcome::Clean:
        return "clean";
    case TK01VerifyOutcome::ContentErrors:
        return "content errors";
    case TK01VerifyOutcome::FormatFindings:
        return "format findings";
    default:
        return "stopped otherwise";
    }
}

struct TMeasure
{
    qint64 Lines = 0;
    double Bytes = 0;
    double Base = 0; // resident MiB before the road
    std::array<double, kStages> Stage{};
    std::array<double, kStages> StagePeak{};
    std::array<bool, kStages> Ran{};
    double Road = 0;  // median seconds
    double Awk = 0;   // median seconds
    double Ratio = 0; // median of the runs' road / awk
    double Peak = 0;  // largest of the runs
    TRoadRun Last;
};

TMeasure Measure(const QString &source, const QString &work, qint64 lines, const nlohmann::ordered_json &defs,
                 const QString &ban, int runs)
{
    TMeasure m;
    m.Lines = lines;
    m.Bytes = double(QFileInfo(source).size());
    std::vector<double> road, awk, ratios;
    std::array<std::vector<double>, kStages> stages;
    for (int i = 0; i <= runs; ++i) { // the first run warms up and is not counted
        const double base = CurrentMiB();
        const TRoadRun run = Road(source, work, defs, ban);
        const TCommandRun ref = RunAwk25(source);
        if (i == 0)
            continue;
        road.push_back(run.Total);
        awk.push_back(ref.Seconds);
        ratios.push_back(run.Total / ref.Seconds);
        for (size_t s = 0; s < kStages; ++s) {
            stages[s].push_back(run.Seconds[s]);
            m.StagePeak[s] = std::max(m.StagePeak[s], run.PeakMiB[s]);
        }
        if (run.Peak > m.Peak) {
            m.Peak = run.Peak;
            m.Base = base;
        }
        m.Last = run;
    }
    m.Road = Median(road);
    m.Awk = Median(awk);
    m.Ratio = Median(ratios);
    for (size_t s = 0; s < kStages; ++s)
        m.Stage[s] = Median(stages[s]);
    m.Ran = m.Last.Ran;
    return m;
}

void PrintCase(const char *label, const TMeasure &m)
{
    const double mb = m.Bytes / 1e6;
    const double fileMiB = m.Bytes / 1048576.0;
    const TRoadRun &r = m.Last;
    std::printf(
        "%s: %lld investor lines, %.1f MB; %s, %d entries, error list %.3f M lines, format report %.3f M "
        "lines\n",
        label, static_cast<long long>(m.Lines), mb, OutcomeName(r.Outcome), r.Entries,
        double(r.ListLines) / 1e6, double(r.ReportLines) / 1e6);
    for (size_t s = 0; s < kStages; ++s)
        if (m.Ran[s])
            std::printf("  %-14s %7.3f s %8.1f MB/s   peak %7.1f MiB\n", StageName(s), m.Stage[s],
                        mb / m.Stage[s], m.StagePeak[s]);
    std::printf(
        "  whole road     %7.3f s %8.1f MB/s | awk %6.3f s | road/awk %5.2f | peak %7.1f MiB = %5.2f x "
        "file, %5.2f x above the start of %.1f MiB\n",
        m.Road, mb / m.Road, m.Awk, m.Ratio, m.Peak, m.Peak / fileMiB, (m.Peak - m.Base) / fileMiB, m.Base);
    std::fflush(stdout);
}

void PrintGrowthRow(const TMeasure &m)
{
    std::printf(
        "%9lld %8.1f | road %8.1f ns/line | awk %7.1f ns/line | road/awk %5.2f | %6.3f bytes above the "
        "start per byte of file\n",
        static_cast<long long>(m.Lines), m.Bytes / 1e6, m.Road * 1e9 / double(m.Lines),
        m.Awk * 1e9 / double(m.Lines), m.Ratio, (m.Peak - m.Base) * 1048576.0 / m.Bytes);
    std::fflush(stdout);
}

TMeasure MeasureCase(const QTemporaryDir &dir, qint64 lines, TBenchCase c, const nlohmann::ordered_json &defs,
                     int runs)
{
    const QString source = dir.filePath(QStringLiteral("source_%1.K01").arg(lines));
    const QString ban = MakeBenchFile(source, lines, c);
    const TMeasure m = Measure(source, dir.filePath(QStringLiteral("ZELK1")), lines, defs, ban, runs);
    QFile::remove(source);
    return m;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = int(std::max<long long>(1, ArgValue(argc, argv, "--runs", 5)));
    const qint64 lines = ArgValue(argc, argv, "--lines", 1'000'000);
    const std::vector<qint64> growth =
        ArgList(argc, argv, "--growth", {10'000, 100'000, 1'000'000, 3'000'000});
    const std::vector<TBenchCase> cases = ArgCases(argc, argv);
    try {
        QTemporaryDir dir;
        if (!dir.isValid())
            throw Exception(QStringLiteral("no temporary folder"));
        const nlohmann::ordered_json defs = LoadJsonDefs();
        if (!defs.is_object())
            throw Exception(QStringLiteral("the compiled-in definitions did not load"));
        TdmAllPages dm;
        std::printf(
            "engine road on generated K01 files against one awk pass over the same file, median of %d "
            "runs each (after one warm-up); peak memory: the largest of the runs\n",
            runs);
        for (TBenchCase c : cases)
            PrintCase(BenchCaseName(c), MeasureCase(dir, lines, c, defs, runs));
        for (TBenchCase c : cases) {
            std::printf("growth, %s:\n", BenchCaseName(c));
            for (qint64 n : growth)
                PrintGrowthRow(MeasureCase(dir, n, c, defs, runs));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
