#pragma once

#include <QString>
#include <QUrl>

// "Open this file or page" with the desktop's own program for it. The program installs the
// desktop's opener at start-up (DesktopShellOpener, in the window library); tests a fake.
namespace plat {

class ShellOpener
{
public:
    virtual ~ShellOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

ShellOpener &shellOpener();               // raises Exception when none is installed
void setShellOpener(ShellOpener *opener); // not owned; nullptr: none

// A web address as it stands, anything else as a local file.
QUrl urlForTarget(const QString &target);

} // namespace plat
