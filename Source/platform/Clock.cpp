/*
 * Hands out time, ticks and random numbers from the system unless a replacement is installed. The
 * clock pointer is swapped atomically and not owned; the random source is guarded by a mutex.
 */
#include "Clock.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>

namespace plat {
namespace {
class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    quint32 tickCount() const override
    {
        using namespace std::chrono;
        // The cast keeps the low 32 bits, so the count starts again from 0 about every 49.7 days.
        return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

SystemClock g_system;
std::atomic<const Clock *> g_clock{nullptr};
std::mutex g_randomMutex;
std::function<int(int)> g_randomSource;
} // namespace

const Clock &clock()
{
    const Clock *c = g_clock.load();
    return c ? *c : g_system;
}

void setClock(const Clock *c)
{
    g_clock = c;
}

int randomInt(int range)
{
    if (range <= 0)
        return 0;
    // Held while the source runs, so a source must not call randomInt itself.
    std::lock_guard lock(g_randomMutex);
    if (g_randomSource)
        return g_randomSource(range);
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, range - 1)(engine);
}

void setRandomSource(std::function<int(int)> source)
{
    std::lock_guard lock(g_randomMutex);
    g_randomSource = std::move(source);
}
} // namespace plat
