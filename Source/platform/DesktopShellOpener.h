#pragma once

#include "ShellOpen.h"

namespace plat {
// Opens files and pages with the desktop's programs (QDesktopServices).
class DesktopShellOpener final : public ShellOpener
{
public:
    bool openUrl(const QUrl &url) override;
};
} // namespace plat
