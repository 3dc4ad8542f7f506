#pragma once

#include "Clock.h"
#include "TAXVar.h"

#include <QDateTime>
#include <QString>

#include <ostream>
#include <stdexcept>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A clock fixed at one moment for the scope.
class FixedClock final : public plat::Clock
{
public:
    explicit FixedClock(QDateTime when, quint32 ticks = 1000) : m_when(std::move(when)), m_ticks(ticks)
    {
        plat::setClock(this);
    }
    ~FixedClock() override { plat::setClock(nullptr); }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;
    QDateTime now() const override { return m_when; }
    quint32 tickCount() const override { return m_ticks; }
    void set(QDateTime when) { m_when = std::move(when); }

private:
    QDateTime m_when;
    quint32 m_ticks;
};

// What the program does when it must end: the test sees it as this exception.
struct ProgramEnded : std::runtime_error
{
    explicit ProgramEnded(int c) : std::runtime_error("program ended"), code(c) {}
    int code;
};

class ProgramEndScope
{
public:
    ProgramEndScope()
    {
        SetProgramEndHandler([](int code) { throw ProgramEnded(code); });
    }
    ~ProgramEndScope() { SetProgramEndHandler({}); }
    ProgramEndScope(const ProgramEndScope &) = delete;
    ProgramEndScope &operator=(const ProgramEndScope &) = delete;
};
