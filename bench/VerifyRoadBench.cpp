// Times the verify road in the program (the menu handler with the main window, the real wait
// form and the throttled event pump) against the engine road alone on the same generated
// K01 file, and reports how often the windows could repaint meanwhile.
#include "AppPaths.h"
#include "BaseLib.h"
#include "ClassPage130.h"
#include "DmPage.h"
#include "ErrorDia.h"
#include "Exceptions.h"
#include "GenK01.h"
#include "K01Verification.h"
#include "Presenter.h"
#include "Progress.h"
#include "Settings.h"
#include "TAXVar.h"
#include "VerifyRoad.h"
#include "ZELWSWait.h"
#include "ZelVerifyMenu.h"
#include "unitConfMsg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Answers the road's questions: verify type "2" (no upload), the generated file, and the
// closing button of every other box and dialog.
class BenchPresenter final : public plat::Presenter
{
public:
    explicit BenchPresenter(QString file) : m_file(std::move(file)) {}
    plat::MsgButton messageBox(const plat::MessageBoxRequest &request) override
    {
        std::printf("  box: %s\n", request.text.left(60).toLocal8Bit().constData());
        return plat::Ok;
    }
    std::optional<QString> fileDialog(const plat::FileDialogRequest &) override { return m_file; }
    bool printDialog(plat::PrinterChoice &) override { return false; }
    int execDialog(QObject *dialog) override
    {
        if (auto *box = qobject_cast<TfrmConfMsg *>(dialog)) {
            box->ConfType = 0;
            confirmed = true;
            return 0;
        }
        if (dialog->objectName().contains(QStringLiteral("VerifyType")))
            VerifyType = QStringLiteral("2");
        else
            std::printf("  dialog: %s\n", dialog->objectName().toLocal8Bit().constData());
        return 0;
    }
    void showWindow(QObject *) override {}
    bool confirmed = false;

private:
    QString m_file;
};

double EngineRoad(const QString &source, const QString &work, const QString &ban)
{
    QFile::remove(work);
    QFile::copy(source, work);
    TdmAllPages &dm = *dmAllPages;
    TZEL_Page130 rules;
    TError errors;
    TK01VerifyInput input;
    input.ChosenFile = source;
    input.WorkCopy = work;
    input.MainBAN = ban;
    input.VerifyType = QStringLiteral("2");
    input.Definitions = JsonDefsRoot;
    QElapsedTimer clock;
    clock.start();
    const TK01VerifyResult result = VerifyK01WorkCopy(input, dm, rules, errors);
    const double seconds = clock.elapsed() / 1000.0;
    if (result.Outcome != TK01VerifyOutcome::Clean)
        throw Exception(QStringLiteral("the generated file did not verify cleanly"));
    dm.Clear();
    CloseK01RecordFile(dm);
    QFile::remove(work);
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    try {
        const qint64 lines = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("ZEL/K01/Temp"));
        QDir(dir.path()).mkpath(QStringLiteral("ZEL/Temp"));
        plat::setProgramDirOverride(dir.filePath(QStringLiteral("ZEL/K01")));
        plat::setSettingsFileOverride(dir.filePath(QStringLiteral("settings.ini")));
        TaxYear = QStringLiteral("114");
        TempDir = dir.filePath(QStringLiteral("ZEL/Temp/"));

        TGenK01Options options;
        options.InvestorLines = lines;
        const QString generated = dir.filePath(QStringLiteral("generated.K01"));
        const QString ban = GenerateK01File(generated, options);
        const QString file = dir.filePath(QStringLiteral("ZEL/") + ban + QStringLiteral(".K01"));
        QFile::rename(generated, file);
        const double mb = double(QFileInfo(file).size()) / 1e6;

        BenchPresenter presenter(file);
        plat::setPresenter(&presenter);
        TfrmWait *wait = InstallWaitForm();
        (void)wait;
        int pumps = 0;
        qint64 longestGapMs = 0;
        QElapsedTimer sincePump;
        sincePump.start();
        plat::setEventPump(
            [&] {
                longestGapMs = std::max(longestGapMs, sincePump.elapsed());
                sincePump.restart();
                ++pumps;
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            },
            150);

        TdmAllPages dm;
        TZelVerifyForm form;
        CreateErrorDialog(&form);
        form.show();
        QCoreApplication::processEvents();

        const double engine = EngineRoad(file, dir.filePath(QStringLiteral("work.K01")), ban);
        std::printf("%lld investor lines, %.1f MB\n", static_cast<long long>(lines), mb);
        std::printf("  engine road:  %7.3f s  %6.1f MB/s\n", engine, mb / engine);

        QElapsedTimer clock;
        clock.start();
        sincePump.restart();
        form.N3Click();
        const double road = clock.elapsed() / 1000.0;
        std::printf("  program road: %7.3f s  %6.1f MB/s  ratio %.2f  (confirmation reached: %s)\n", road,
                    mb / road, road / engine, presenter.confirmed ? "yes" : "no");
        std::printf("  window updates: %d, longest time without one %lld ms\n", pumps,
                    static_cast<long long>(longestGapMs));
        std::printf("  peak memory %.1f MiB (%.2f x file)\n", PeakMiB(), PeakMiB() / (mb * 1e6 / 1048576.0));

        FreeErrorDialog();
        ReleaseWaitForm();
        plat::setEventPump({});
        plat::setPresenter(nullptr);
        plat::setProgramDirOverride(QString());
        plat::setSettingsFileOverride(QString());
        return presenter.confirmed && ExitCode == 1 ? 0 : 1;
    } catch (const Exception &e) {
        std::fprintf(stderr, "bench_verifyroad: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
