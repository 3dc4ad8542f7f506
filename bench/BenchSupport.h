#pragma once

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

// What the benchmarks of the format check and the engine road share: the files they time
// (a valid generated K01 file and its two worst cases), the reference commands timed in the
// same run, medians and the process's peak memory.

enum class TBenchCase
{
    Clean,
    // Every investor's total (4) is 100 more than its parts: rule 1310 lists every investor.
    EveryInvestorBreaksRule1310,
    // Every investor line lacks its last value: the format report lists every one of them.
    EveryInvestorWith24Values,
};

inline constexpr TBenchCase AllBenchCases[] = {TBenchCase::Clean, TBenchCase::EveryInvestorBreaksRule1310,
                                               TBenchCase::EveryInvestorWith24Values};

const char *BenchCaseName(TBenchCase c);

// Writes the K01 file of the case with that many investor lines; returns the filer's business number.
QString MakeBenchFile(const QString &path, qint64 investorLines, TBenchCase c);

double Median(std::vector<double> values);

// Resident memory of the process in MiB: now (what was freed given back first), and the peak
// since the last ResetPeak.
double CurrentMiB();
double PeakMiB();
void ResetPeak();

// Seconds of one run of the reference commands on the file, started without a shell in the
// C locale, and what they printed.
struct TCommandRun
{
    double Seconds = 0;
    std::string Output;
};
TCommandRun RunWcL(const QString &path);
// awk -F'|' 'NF != 25 {n++} END {print n+0}'
TCommandRun RunAwk25(const QString &path);

// "--name value" among the arguments, else the fallback.
long long ArgValue(int argc, char **argv, const char *name, long long fallback);
// "--name value" among the arguments, else nullptr.
const char *ArgText(int argc, char **argv, const char *name);
// The LF of a file.
qint64 CountLines(const QString &path);
// "--name a,b,c" among the arguments, else the fallback.
std::vector<qint64> ArgList(int argc, char **argv, const char *name, std::vector<qint64> fallback);
// "--cases 0,1,2": the cases by their place in AllBenchCases, else all of them.
std::vector<TBenchCase> ArgCases(int argc, char **argv);
