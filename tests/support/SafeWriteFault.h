#pragma once

#include "SafeFile.h"

#include <QString>

#include <cerrno>
#include <cstring>

// Makes one step of every safe write fail with an error number (a full disk unless told
// otherwise) while the scope lives. Tests run as root, where permissions cannot make a write
// fail; the seam can.
class SafeWriteFaultScope
{
public:
    explicit SafeWriteFaultScope(plat::SafeWriteStep step, int err = ENOSPC)
    {
        plat::setSafeWriteFault([step, err](plat::SafeWriteStep at) { return at == step ? err : 0; });
    }
    ~SafeWriteFaultScope() { plat::setSafeWriteFault({}); }
    SafeWriteFaultScope(const SafeWriteFaultScope &) = delete;
    SafeWriteFaultScope &operator=(const SafeWriteFaultScope &) = delete;
};

// The system's text for an error number, as the messages quote it.
inline QString systemErrorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}
