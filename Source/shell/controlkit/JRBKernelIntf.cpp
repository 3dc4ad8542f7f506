#include "JRBKernelIntf.h"

#include "JRBCaption.h"

#include <QWidget>

void RunKernelAction(IJRBKernel *kernel, TJRBActionType type)
{
    switch (type) {
    case cactAppend:
        kernel->DBAppend();
        break;
    case cactUpdate:
        kernel->DBUpdate();
        break;
    case cactDelete:
        kernel->DBDelete();
        break;
    case cactClearShow:
        kernel->DBClearShow();
        break;
    case cactQuery:
        kernel->SetInQuery(!kernel->InQuery());
        break;
    case cactFirst:
        kernel->DBFirst();
        break;
    case cactPrior:
        kernel->DBPrior();
        break;
    case cactNext:
        kernel->DBNext();
        break;
    case cactLast:
        kernel->DBLast();
        break;
    case cactQuit:
        break;
    }
}

IJRBKernel *FindKernel(const QWidget *control)
{
    for (QWidget *w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *kernel = dynamic_cast<IJRBKernel *>(w))
            return kernel;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool IsFormShowing(const QWidget *control)
{
    return control && control->window()->isVisible();
}

TJRBKernelLink::TJRBKernelLink(const QWidget *control)
{
    Attach(FindKernel(control));
}

bool TJRBKernelLink::Attach(IJRBKernel *kernel)
{
    if (kernel == Kernel())
        return false;
    FKernel = kernel;
    FKernelWidget = kernel ? kernel->KernelWidget() : nullptr;
    return true;
}

QString TJRBKernelLink::ResetValue(QObject *control, const QString &field, TJRBCaption *caption,
                                   const TJRBSetData &onReset) const
{
    QString value;
    if (IJRBKernel *kernel = Kernel()) {
        if (caption)
            caption->RefreshCaptionText();
        value = kernel->GetFieldText(field);
    }
    if (onReset)
        onReset(control, field, value);
    return value;
}

void TJRBKernelLink::Rewrite(QObject *control, const QString &field, QString value,
                             const TJRBSetData &onRewrite) const
{
    if (onRewrite)
        onRewrite(control, field, value);
    if (IJRBKernel *kernel = Kernel())
        kernel->SetFieldText(field, value);
}
