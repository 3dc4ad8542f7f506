#pragma once

#include <QDateTime>

#include <functional>

// The one source of the current time, tick counts and random numbers, so tests can fix them.
namespace plat {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual quint32 tickCount() const = 0; // milliseconds, wrapping like the original's
};

const Clock &clock();
void setClock(const Clock *clock); // nullptr: the system clock

// A number in [0, range), like the runtime's Random(range).
int randomInt(int range);
void setRandomSource(std::function<int(int)> source); // empty: the real generator

} // namespace plat
