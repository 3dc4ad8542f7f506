#include "DesktopShellOpener.h"
#include "Fonts.h"
#include "QtPresenter.h"
#include "TAXVar.h"
#include "WarningWindow.h"
#include "ZELWSWait.h"
#include "ZelVerifyMenu.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    plat::installFontSubstitutions();
    plat::QtPresenter presenter;
    plat::setPresenter(&presenter);
    plat::DesktopShellOpener opener;
    plat::setShellOpener(&opener);

    TfrmWait *wait = InstallWaitForm();
    wait->WriteActionLog = [](const QString &text) { WriteActionLog(text); };
    CreateWarningWindow();

    TZelVerifyForm form;
    form.show();
    const int loopResult = app.exec();

    FreeWarningWindow();
    ReleaseWaitForm();
    plat::setShellOpener(nullptr);
    plat::setPresenter(nullptr);
    return loopResult;
}
