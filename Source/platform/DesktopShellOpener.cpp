/*
 * Hands valid addresses to the desktop and answers false for invalid ones without asking it.
 */
#include "DesktopShellOpener.h"

#include <QDesktopServices>

namespace plat {
bool DesktopShellOpener::openUrl(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}
} // namespace plat
