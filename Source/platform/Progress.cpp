#include "Progress.h"

#include <chrono>

namespace plat {
namespace {
std::function<void()> g_pump;
std::chrono::milliseconds g_interval{200};
std::chrono::steady_clock::time_point g_last{};
unsigned g_calls = 0;
} // namespace

void pumpEvents()
{
    if (!g_pump)
        return;
    // Look at the clock only every 64 calls, so a per-record call stays cheap.
    if ((++g_calls & 63u) != 0)
        return;
    pumpEventsAfterStep();
}

void pumpEventsAfterStep()
{
    if (!g_pump)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - g_last < g_interval)
        return;
    g_last = now;
    g_pump();
}

void setEventPump(std::function<void()> pump, int intervalMs)
{
    g_pump = std::move(pump);
    g_interval = std::chrono::milliseconds(intervalMs);
    g_last = {};
    g_calls = 0;
}
} // namespace plat
