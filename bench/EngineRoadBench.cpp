// The whole engine road on generated K01 files: format check, key separator, loading into
// the record types, content rules and the composed error list, with the time, MB/s and peak
// memory of each stage. A second file of each size has an investment total (4) that does
// not add up on every investor line, so that rule 1310 lists every line.
//   bench_engineroad [lines ...]   (default 100000 1000000)
#include "BaseLib.h"
#include "ClassPage130.h"
#include "DmPage.h"
#include "Exceptions.h"
#include "GenK01.h"
#include "K01Verification.h"
#include "MediaFormat.h"
#include "StructFile.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Peak resident memory since the last reset, in MiB (VmHWM of /proc/self/status).
double PeakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

double CurrentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Starts a new peak from the current resident size.
void ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Rewrites every investor line so that its total (4), value 10, is 100 more than its parts.
void BreakEveryInvestor(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read ") + path);
    QByteArray out;
    out.reserve(in.size() + in.size() / 20);
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        QList<QByteArray> values = line.split('|');
        if (values.size() == 25 && values[1] >= "0000002")
            values[9] = QByteArray::number(values[9].toLongLong() + 100);
        out += values.join('|');
    }
    in.close();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size())
        throw Exception(QStringLiteral("cannot write ") + path);
}

struct Stage
{
    const char *name;
    double seconds = 0;
    double peakMiB = 0;
};

// Times the stages of the verification as it reports them, each from its beginning to the
// next one's; a new peak of memory starts with each.
class StageClock
{
public:
    void Begin(const char *name)
    {
        End();
        m_stages.push_back(Stage{name});
        ResetPeak();
        m_ended = false;
        m_start = Clock::now();
    }
    void End()
    {
        if (m_stages.empty() || m_ended)
            return;
        Stage &s = m_stages.back();
        s.seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        s.peakMiB = PeakMiB();
        m_ended = true;
    }
    std::vector<Stage> &Stages() { return m_stages; }

private:
    std::vector<Stage> m_stages;
    Clock::time_point m_start;
    bool m_ended = true;
};

const char *StageName(TK01VerifyStage stage)
{
    switch (stage) {
    case TK01VerifyStage::FormatCheck:
        return "format check";
    case TK01VerifyStage::KeySeparator:
        return "key separator";
    case TK01VerifyStage::Loading:
        return "loading";
    case TK01VerifyStage::ContentRules:
        return "content rules";
    case TK01VerifyStage::ErrorList:
        return "error list";
    }
    return "?";
}

void Road(const QString &source, const QString &workDir, const QString &label,
          const nlohmann::ordered_json &defs, const QString &ban)
{
    const QString work = workDir + QStringLiteral("/ZELK1");
    QFile::remove(work);
    if (!QFile::copy(source, work))
        throw Exception(QStringLiteral("cannot copy ") + source);
    const double mb = double(QFileInfo(work).size()) / 1e6;
    const double fileMiB = double(QFileInfo(work).size()) / 1048576.0;
    const double base = CurrentMiB();

    TdmAllPages &dm = *dmAllPages;
    TZEL_Page130 rules;
    TError errors;
    StageClock clock;
    TK01VerifyInput input;
    input.ChosenFile = source;
    input.WorkCopy = work;
    input.MainBAN = ban;
    input.VerifyType = QStringLiteral("1");
    input.Definitions = &defs;
    input.StageBegins = [&clock](TK01VerifyStage stage) { clock.Begin(StageName(stage)); };
    const TK01VerifyResult result = VerifyK01WorkCopy(input, dm, rules, errors);
    // The error list stage ends with the list composed, as the error list window takes it.
    const QString composed = errors.ComposeErrorStr();
    const int entries = errors.Count();
    clock.End();
    if (result.Outcome != TK01VerifyOutcome::Clean && result.Outcome != TK01VerifyOutcome::ContentErrors)
        throw Exception(QStringLiteral("the work copy did not load cleanly"));
    const std::vector<Stage> &stages = clock.Stages();
    const double roadPeak = [&] {
        double p = 0;
        for (const Stage &s : stages)
            p = std::max(p, s.peakMiB);
        return p;
    }();
    double total = 0;
    for (const Stage &s : stages)
        total += s.seconds;

    std::printf("%s: %.1f MB, %d investor lines, %d entries, error list %.1f M characters\n",
                label.toLocal8Bit().constData(), mb, dm.srPage13C3->Count(), entries, composed.size() / 1e6);
    for (const Stage &s : stages)
        std::printf("  %-14s %7.3f s %8.1f MB/s   peak %7.1f MiB (%.2f x file above the start)\n", s.name,
                    s.seconds, mb / s.seconds, s.peakMiB, (s.peakMiB - base) / fileMiB);
    std::printf(
        "  %-14s %7.3f s %8.1f MB/s   peak %7.1f MiB = %.2f x file (%.2f x above the start of %.1f MiB)\n",
        "whole road", total, mb / total, roadPeak, roadPeak / fileMiB, (roadPeak - base) / fileMiB, base);
    std::fflush(stdout);

    dm.Clear();
    rules.Clear();
    errors.Clear();
    QFile::remove(work);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        std::vector<qint64> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::atoll(argv[i]));
        if (sizes.empty())
            sizes = {100'000, 1'000'000};
        QTemporaryDir dir;
        if (!dir.isValid())
            throw Exception(QStringLiteral("no temporary folder"));
        const nlohmann::ordered_json defs = LoadJsonDefs();
        if (!defs.is_object())
            throw Exception(QStringLiteral("the compiled-in definitions did not load"));
        TdmAllPages dm;
        std::printf("engine road on generated K01 files (Release build expected)\n");
        for (qint64 lines : sizes) {
            TGenK01Options options;
            options.InvestorLines = lines;
            const QString clean = dir.filePath(QStringLiteral("clean_%1.K01").arg(lines));
            const QString ban = GenerateK01File(clean, options);
            Road(clean, dir.path(), QStringLiteral("%1 lines, clean").arg(lines), defs, ban);
            const QString broken = dir.filePath(QStringLiteral("broken_%1.K01").arg(lines));
            QFile::copy(clean, broken);
            QFile::remove(clean);
            BreakEveryInvestor(broken);
            Road(broken, dir.path(), QStringLiteral("%1 lines, every investor breaks rule 1310").arg(lines),
                 defs, ban);
            QFile::remove(broken);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
