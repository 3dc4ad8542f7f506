#pragma once

#include <QString>

// Stand-in for the debugger output string: silent unless switched on.
namespace plat {
void setDebugOutputEnabled(bool enabled);
bool debugOutputEnabled();
void debugOutput(const QString &text);
} // namespace plat
