/*
 * Prints diagnostic lines to stderr as UTF-8, but only while an atomic flag, off at start, is
 * switched on.
 */
#include "DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace plat {
namespace {
std::atomic<bool> g_enabled{false};
}

void setDebugOutputEnabled(bool enabled)
{
    g_enabled = enabled;
}
bool debugOutputEnabled()
{
    return g_enabled;
}

void debugOutput(const QString &text)
{
    if (!g_enabled)
        return;
    const QByteArray utf8 = text.toUtf8();
    std::fprintf(stderr, "%s\n", utf8.constData());
}
} // namespace plat
