// Times the verify road in the program (the menu handler with the main window, the real wait
// form and the throttled event pump) against the engine road alone on the same generated K01
// file, for a clean file and the two worst cases: every investor breaking rule 1310 (the
// error list lists every line) and every investor line with 24 values (the format report
// lists every line). Each figure is printed with its reference from the same run and the
// ratio: program road against engine road, peak memory against the file's size, and the
// longest stretch without a chance to repaint, opening the error window or the message list,
// scrolling it to its end, selecting all and copying included.
//   bench_verifyroad [lines] [runs]   (default 1000000 3)
#include "AppPaths.h"
#include "BaseLib.h"
#include "ClassPage130.h"
#include "DmPage.h"
#include "ErrorDia.h"
#include "Exceptions.h"
#include "GenK01.h"
#include "K01Verification.h"
#include "LineListView.h"
#include "LongText.h"
#include "Presenter.h"
#include "Progress.h"
#include "Settings.h"
#include "TAXVar.h"
#include "VerifyRoad.h"
#include "ZELWSWait.h"
#include "ZelVerifyMenu.h"
#include "unitConfMsg.h"
#include "unitMsgDia.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

// Takes the first line that begins with key, which must include the colon. atof skips the padding
// and stops at the unit, so "VmRSS:   204800 kB" gives 204800 / 1024 = 200.0. A missing key or an
// unreadable status file gives 0.
double StatusMiB(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = key;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return 0;
}

// Starts a new peak of resident memory from the current resident size, after handing back to
// the system what the heap holds unused (what an earlier road freed).
void ResetPeak()
{
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    // The text sits in the stream's buffer until the stream is destroyed on return, so the peak
    // starts anew before the caller's next statement.
    clear << "5";
}

// Takes its values by copy, because sorting must not disturb the order of runs in the caller's
// vector.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorted 1, 2, 3 gives 2; sorted 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5. No values give 0.
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The longest time between two chances the windows had to repaint.
class RepaintGaps
{
public:
    void Start()
    {
        m_longest = 0;
        m_since.start();
    }
    // Closes the current stretch and opens the next. Started at 0 and marked at 100, 350 and 400
    // ms, the stretches are 100, 250 and 50, and Longest() gives 250.
    void Mark()
    {
        m_longest = std::max(m_longest, m_since.elapsed());
        m_since.restart();
    }
    // Leaves out the time since the last Mark(), so a measurement has to end with one.
    qint64 Longest() const { return m_longest; }

private:
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// One shared meter: main starts it and marks the end, while the event pump and UseList mark it in
// between, during the same menu call.
RepaintGaps g_gaps;

// What the user does in the error window or the message list, timed: opening it (shown and
// drawn), scrolling to its end, selecting all and copying.
struct ListTimes
{
    // Times are in seconds; PrintCase turns them into milliseconds.
    double open = 0, scroll = 0, select = 0, copy = 0;
    qsizetype lines = 0;
};

// Each step changes the view, draws it, handles the pending events and only then reads the clock,
// so the drawing a step causes is charged to that step. The g_gaps marks make every step a stretch
// of its own in the repaint figure.
ListTimes UseList(QWidget *window, TLineListView *view)
{
    ListTimes t;
    QElapsedTimer clock;
    clock.start();
    window->show();
    // repaint() draws at once, whereas update() would only queue the drawing.
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    g_gaps.Mark();
    // restart() returns the milliseconds elapsed and begins the next step's time in one call.
    t.open = clock.restart() / 1000.0;
    t.lines = view->LineCount();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    g_gaps.Mark();
    t.scroll = clock.restart() / 1000.0;
    view->selectAll();
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    g_gaps.Mark();
    t.select = clock.restart() / 1000.0;
    view->copy();
    QCoreApplication::processEvents();
    g_gaps.Mark();
    t.copy = clock.restart() / 1000.0;
    window->hide();
    return t;
}

// Answers the road's questions: verify type "2" (no upload), the generated file, and the
// closing button of every other box and dialog; the lists are used as a user would.
class BenchPresenter final : public plat::Presenter
{
public:
    plat::MsgButton messageBox(const plat::MessageBoxRequest &request) override
    {
        // Kept so that main can name the last box when a run ends in an unexpected way.
        lastBox = request.text.left(40);
        return plat::Ok;
    }
    std::optional<QString> fileDialog(const plat::FileDialogRequest &) override { return file; }
    bool printDialog(plat::PrinterChoice &) override { return false; }
    // Stands in for the modal loop: the dialog is used and answered inside this call, so UseList
    // runs within the time and memory that main measures around N3Click. Answers travel through
    // the dialog's fields or the global VerifyType, since the result is 0 for every dialog.
    int execDialog(QObject *dialog) override
    {
        if (auto *box = qobject_cast<TfrmConfMsg *>(dialog)) {
            box->ConfType = 0;
            // main requires this flag for the clean case.
            confirmed = true;
        } else if (dialog->objectName().contains(QStringLiteral("VerifyType"))) {
            VerifyType = QStringLiteral("2");
        } else if (auto *errors = qobject_cast<TfrmErrorDialog *>(dialog)) {
            list = UseList(errors, errors->Memo1());
            listName = "error list";
        } else if (auto *messages = qobject_cast<TfrmMsgDialog *>(dialog)) {
            list = UseList(messages, messages->Memo1());
            listName = "message list";
        }
        return 0;
    }
    void showWindow(QObject *) override {}

    QString file;
    bool confirmed = false;
    QString lastBox;
    ListTimes list;
    const char *listName = nullptr;
};

// Rewrites every investor line: its total (4), value 10, 100 more than its parts, or its last
// value dropped.
enum class TBreak
{
    None,
    Rule1310,
    ValueCount
};

// Builds the whole changed text in memory before it truncates the same path. Raises Exception when
// the file cannot be read or completely written.
void BreakEveryInvestor(const QString &path, TBreak how)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read ") + path);
    QByteArray out;
    // The spare twentieth leaves room for totals that gain a digit, as 950 + 100 = 1050 does,
    // without growing the buffer again.
    out.reserve(in.size() + in.size() / 20);
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        QList<QByteArray> values = line.split('|');
        // Only lines with 25 values and a serial from "0000002" up are changed; the others are
        // copied as they are. The serials are zero-padded to one width, so comparing bytes orders
        // them as numbers.
        if (values.size() == 25 && values[1] >= "0000002") {
            // readLine keeps the line end, so the last value carries the CR LF. Dropping that
            // value drops the line end too, and it must be put back on the value that is now last,
            // or two records would run together.
            if (how == TBreak::Rule1310)
                values[9] = QByteArray::number(values[9].toLongLong() + 100);
            else
                values.removeLast(), values.last() += "\r\n";
        }
        out += values.join('|');
    }
    // Closed first, because the same path is opened again below for truncation.
    in.close();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size())
        throw Exception(QStringLiteral("cannot write ") + path);
}

struct RoadFigures
{
    double seconds = 0;
    double peakMiB = 0;
    double startMiB = 0;
};

// Runs the verification without windows on a copy of the source, using the data module that the
// program road uses as well. The module is cleared before returning so that the records do not
// stay for the next road.
RoadFigures EngineRoad(const QString &source, const QString &work, const QString &ban)
{
    // QFile::copy does not overwrite, so a copy left at this path would otherwise be verified in
    // place of the new one.
    QFile::remove(work);
    QFile::copy(source, work);
    TdmAllPages &dm = *dmAllPages;
    RoadFigures f;
    f.startMiB = StatusMiB("VmRSS:");
    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    {
        TZEL_Page130 rules;
        TError errors;
        TK01VerifyInput input;
        input.ChosenFile = source;
        input.WorkCopy = work;
        input.MainBAN = ban;
        input.VerifyType = QStringLiteral("2");
        input.Definitions = JsonDefsRoot;
        // Format findings are dropped here, so showing them costs time in the program road only.
        input.FormatReport = [](QObject *, const TFormatReport &) {};
        const TK01VerifyResult result = VerifyK01WorkCopy(input, dm, rules, errors);
        // Time and peak are read before the clean-up below, which belongs to neither figure.
        f.seconds = clock.elapsed() / 1000.0;
        f.peakMiB = StatusMiB("VmHWM:");
        // These outcomes suit the three cases of main. Any other one means the figures would
        // describe a road cut short, so the exception ends the benchmark.
        if (result.Outcome != TK01VerifyOutcome::Clean &&
            result.Outcome != TK01VerifyOutcome::ContentErrors &&
            result.Outcome != TK01VerifyOutcome::FormatFindings)
            throw Exception(QStringLiteral("the generated file did not reach the content rules"));
        dm.Clear();
        CloseK01RecordFile(dm);
    }
    QFile::remove(work);
    return f;
}

// Each vector gains one entry per run; lines and listName keep those of the last run.
struct CaseFigures
{
    std::vector<double> engine, program, engineMiB, programMiB, startMiB, gap, open, scroll, select, copy;
    qsizetype lines = 0;
    const char *listName = nullptr;
};

void PrintCase(const char *name, const CaseFigures &c, double fileMiB, double mb)
{
    const double engine = Median(c.engine), program = Median(c.program);
    std::printf("%s (%.1f MB), medians of %zu runs:\n", name, mb, c.engine.size());
    // The ratio is taken between the two medians, not as the median of each run's ratio: 2.6 s
    // against 2.0 s prints 1.30.
    std::printf("  program road %7.3f s, engine road %7.3f s: ratio %.2f (goal at most 1.50)\n", program,
                engine, program / engine);
    std::printf(
        "  peak memory: engine %7.1f MiB = %.2f x file, program %7.1f MiB = %.2f x file (goal at most "
        "3.00; file %.1f MiB)\n",
        Median(c.engineMiB), Median(c.engineMiB) / fileMiB, Median(c.programMiB),
        Median(c.programMiB) / fileMiB, fileMiB);
    std::printf("  (the program's resident size before the road: %.1f MiB = %.2f x file)\n",
                Median(c.startMiB), Median(c.startMiB) / fileMiB);
    std::printf("  longest stretch without a repaint %6.0f ms (goal at most 250)\n", Median(c.gap));
    if (c.listName)
        std::printf("  %s of %lld lines: opened %.0f ms, scrolled to the end %.0f ms, all selected %.0f ms, "
                    "copied %.0f ms\n",
                    c.listName, static_cast<long long>(c.lines), Median(c.open) * 1000,
                    Median(c.scroll) * 1000, Median(c.select) * 1000, Median(c.copy) * 1000);
    // Shows each case as soon as it is done, even when the output goes to a pipe or file.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while being constructed. A
    // platform already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    try {
        const qint64 lines = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
        // At least one run, so no median is taken of an empty vector.
        const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("ZEL/K01/Temp"));
        QDir(dir.path()).mkpath(QStringLiteral("ZEL/Temp"));
        plat::setProgramDirOverride(dir.filePath(QStringLiteral("ZEL/K01")));
        plat::setSettingsFileOverride(dir.filePath(QStringLiteral("settings.ini")));
        TaxYear = QStringLiteral("114");
        TempDir = dir.filePath(QStringLiteral("ZEL/Temp/"));

        BenchPresenter presenter;
        plat::setPresenter(&presenter);
        InstallWaitForm();
        plat::setEventPump(
            [] {
                // The mark comes before the events are handled: a stretch ends when the windows
                // get their chance, and the handling itself counts towards the next stretch.
                g_gaps.Mark();
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            },
            150);

        TdmAllPages dm;
        TZelVerifyForm form;
        CreateErrorDialog(&form);
        // Showing the main window and handling its events here keeps its first drawing out of the
        // measured runs.
        form.show();
        QCoreApplication::processEvents();
        std::printf("verify road on generated K01 files of %lld investor lines (Release build expected)\n",
                    static_cast<long long>(lines));

        const struct
        {
            const char *name;
            TBreak how;
        } cases[] = {{"clean", TBreak::None},
                     {"every investor breaks rule 1310", TBreak::Rule1310},
                     {"every investor line has 24 values", TBreak::ValueCount}};
        bool ok = true;
        for (const auto &c : cases) {
            // The file is generated anew for each case because BreakEveryInvestor changes it in
            // place. Equal options give equal content, so all cases start from the same records.
            TGenK01Options options;
            options.InvestorLines = lines;
            const QString generated = dir.filePath(QStringLiteral("generated.K01"));
            const QString ban = GenerateK01File(generated, options);
            if (c.how != TBreak::None)
                BreakEveryInvestor(generated, c.how);
            const QString file = dir.filePath(QStringLiteral("ZEL/") + ban + QStringLiteral(".K01"));
            // QFile::rename fails when the target exists.
            QFile::remove(file);
            QFile::rename(generated, file);
            const double mb = double(QFileInfo(file).size()) / 1e6;
            const double fileMiB = double(QFileInfo(file).size()) / 1048576.0;
            presenter.file = file;

            CaseFigures figures;
            for (int run = 0; run < runs; ++run) {
                // The two roads take turns within a run, so a slow spell of the machine tends to
                // touch both sides of the ratio.
                const RoadFigures engine = EngineRoad(file, dir.filePath(QStringLiteral("work.K01")), ban);
                figures.engine.push_back(engine.seconds);
                figures.engineMiB.push_back(engine.peakMiB);

                presenter.confirmed = false;
                presenter.list = {};
                presenter.listName = nullptr;
                // A marker to tell whether the menu handler set the code; the check below expects
                // it still untouched in the case of 24 values.
                ExitCode = -1;
                ResetPeak();
                figures.startMiB.push_back(StatusMiB("VmRSS:"));
                QElapsedTimer clock;
                clock.start();
                g_gaps.Start();
                form.N3Click();
                // Closes the stretch between the last pump call or list step and the handler's
                // return, which would otherwise go unmeasured.
                g_gaps.Mark();
                // Opening the list stays in the program's time. A call of 5.0 s with 0.2 s
                // scrolling, 0.1 s selecting and 0.3 s copying counts as 4.4 s.
                const ListTimes &t = presenter.list;
                // Scrolling, selecting and copying are the user's doing, not the road's.
                figures.program.push_back(clock.elapsed() / 1000.0 - t.scroll - t.select - t.copy);
                // Unlike the time, the peak includes selecting and copying, which happened inside
                // the call.
                figures.programMiB.push_back(StatusMiB("VmHWM:"));
                figures.gap.push_back(double(g_gaps.Longest()));
                figures.open.push_back(t.open);
                figures.scroll.push_back(t.scroll);
                figures.select.push_back(t.select);
                figures.copy.push_back(t.copy);
                figures.lines = t.lines;
                figures.listName = presenter.listName;
                // Clean needs the confirmation dialog and code 1, rule 1310 a list and code 0, and
                // the value count a list with the code left at -1.
                const bool expected = c.how == TBreak::None ? presenter.confirmed && ExitCode == 1
                                      : c.how == TBreak::Rule1310
                                          ? ExitCode == 0 && figures.listName != nullptr
                                          : figures.listName != nullptr && ExitCode == -1;
                // The run's figures stay in the medians and the benchmark goes on, but the process
                // ends with 1.
                if (!expected) {
                    std::printf("  run %d did not end as expected (last box: %s)\n", run + 1,
                                presenter.lastBox.toLocal8Bit().constData());
                    ok = false;
                }
                // Empties the windows and tables the run filled, so its results do not weigh on
                // the start size and peak of the next run.
                frmErrorDialog->Memo1()->clear();
                FreeMsgList();
                dmAllPages->Clear();
                form.Errors->Clear();
                form.ZEL_PAGE130->Clear();
            }
            PrintCase(c.name, figures, fileMiB, mb);
            QFile::remove(file);
        }

        FreeErrorDialog();
        ReleaseWaitForm();
        // The pump and the presenter are withdrawn before main's locals are destroyed, because the
        // presenter was handed over as a pointer to one of them.
        plat::setEventPump({});
        plat::setPresenter(nullptr);
        plat::setProgramDirOverride(QString());
        plat::setSettingsFileOverride(QString());
        return ok ? 0 : 1;
    } catch (const Exception &e) {
        std::fprintf(stderr, "bench_verifyroad: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
