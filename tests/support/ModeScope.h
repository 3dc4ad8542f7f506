#pragma once

#include "EngineModes.h"

// Sets the storage mode of the code tables and record streams (ParsingMode) for a scope and
// puts the old one back at its end.
class ModeScope
{
public:
    explicit ModeScope(int mode) : m_old(ParsingMode) { ParsingMode = mode; }
    ~ModeScope() { ParsingMode = m_old; }
    ModeScope(const ModeScope &) = delete;
    ModeScope &operator=(const ModeScope &) = delete;

private:
    int m_old;
};
