// The main of every test binary: offscreen widgets, one QApplication, a presenter that fails
// the test on any box nobody expected, and settings kept in a temporary folder.
#include "ScriptedPresenter.h"

#include "Settings.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);

    QTemporaryDir settingsDir;
    if (!settingsDir.isValid())
        return 2;
    plat::setSettingsFileOverride(settingsDir.filePath(QStringLiteral("settings.ini")));

    ScriptedPresenter strict;
    plat::setPresenter(&strict);
    const int rc = RUN_ALL_TESTS();
    plat::setPresenter(nullptr);
    plat::setSettingsFileOverride(QString());
    return rc;
}
