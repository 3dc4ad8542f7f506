#include "AppPaths.h"
#include "BuildInfo.h"
#include "DesktopShellOpener.h"
#include "DmPage.h"
#include "ErrorDia.h"
#include "Exceptions.h"
#include "Fonts.h"
#include "Progress.h"
#include "QtPresenter.h"
#include "RptVeriErrLst.h"
#include "StartUp.h"
#include "TAXCom.h"
#include "TAXVar.h"
#include "TAXXSTarvel.h"
#include "VerifyPrint.h"
#include "VerifyRoad.h"
#include "WaitIndicator.h"
#include "WarningWindow.h"
#include "WorkFolders.h"
#include "ZELWSWait.h"
#include "ZelVerifyMenu.h"
#include "dmUpLoad.h"
#include "unitGetQob.h"
#include "unitMsgDia.h"
#include "unitVeriVersion.h"

#include <QApplication>
#include <QFile>

#include <memory>

namespace {
// Frees the windows that are kept for the whole run and puts the seams back.
struct RunEnd
{
    ~RunEnd()
    {
        FreeErrorDialog();
        FreeQobForm();
        FreeMsgList();
        FreeVeriErrLstReport();
        FreeWarningWindow();
        ReleaseWaitForm();
        TAXVarFinalization();
        plat::setEventPump({});
        plat::setShellOpener(nullptr);
        plat::setPresenter(nullptr);
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    plat::installFontSubstitutions();
    plat::QtPresenter presenter;
    plat::setPresenter(&presenter);
    plat::DesktopShellOpener opener;
    plat::setShellOpener(&opener);
    TAXVarInitialization();
    RunEnd runEnd;
    // Long steps let the windows repaint a few times a second; the wait form keeps input away.
    plat::setEventPump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }, 150);

    try {
        // Shared libraries beside the program must be the shipped ones.
        const QString dir = plat::programDir();
        if (!CheckInstalledDlls(dir, plat::findFileCaseInsensitive(dir, QStringLiteral("Dlist.dat"))))
            return 0;
        FilingPeriodEnd = QStringLiteral("1150601");
        if (!LoadProxySettings())
            return 0;
        QApplication::setApplicationDisplayName(ProgramTitle());

        TfrmWait *wait = InstallWaitForm();
        wait->WriteActionLog = [](const QString &text) { WriteActionLog(text); };
        CreateWarningWindow();

        TdmAllPages allPages;
        CreateVeriErrLstReport();
        TdmTAXCom taxCom;
        TdmUploadCtrls uploadCtrls;

        // Held to the end of the run: it marks this run's work files as in use.
        const auto runLock = PrepareWorkFolders();
        DebugFlag = false;
        InitSystemGlobals();

        // A start that is not the updater's restart hands over to the updater and ends. When
        // the updater cannot be started the user has been told, and the program opens anyway.
        if (!IsTarvelRestart(QCoreApplication::arguments()) && StartTarvelCheck())
            return 0;
        TZelVerifyForm form;
        TfrmVeriVersion version(&form);
        frmVeriVersion = &version;
        TVerifyPrinter printer(&form);
        VerifyPrinter = &printer;
        CreateErrorDialog(&form);
        DeleteTarvelCopy();
        form.showMaximized();
        app.exec();
        VerifyPrinter = nullptr;
        frmVeriVersion = nullptr;
        return ExitCode;
    } catch (const Exception &e) {
        ShowErrorMsg(e.message());
        return 0;
    }
}
