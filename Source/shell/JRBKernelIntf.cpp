/*
 * Finds a control's kernel by walking up its parents, no further than its own window.
 */
#include "JRBKernelIntf.h"

#include <QWidget>

IJRBKernel *FindKernel(const QWidget *control)
{
    for (QWidget *w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *kernel = dynamic_cast<IJRBKernel *>(w))
            return kernel;
        // Tested after the cast, so the window itself can be the kernel.
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool IsFormShowing(const QWidget *control)
{
    return control && control->window()->isVisible();
}
