#include "Fonts.h"
#include "QtPresenter.h"
#include "ZelVerifyMenu.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    plat::installFontSubstitutions();
    plat::QtPresenter presenter;
    plat::setPresenter(&presenter);

    TZelVerifyForm form;
    form.show();
    const int loopResult = app.exec();
    plat::setPresenter(nullptr);
    return loopResult;
}
