/*
 * Holds one process-wide Presenter pointer, not owned here; setPresenter must install it before
 * presenter() is called, which otherwise throws.
 */
#include "Presenter.h"

#include "Exceptions.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<Presenter *> g_presenter{nullptr};
}

Presenter &presenter()
{
    Presenter *p = g_presenter.load();
    if (!p)
        throw Exception(QStringLiteral("No presenter installed"));
    return *p;
}

void setPresenter(Presenter *p)
{
    g_presenter = p;
}
} // namespace plat
