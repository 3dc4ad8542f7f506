#pragma once

#include <functional>

// Progress display and window-message pumping during long work. Headless both do nothing;
// the program installs a pump that runs at most a few times a second.
namespace plat {

class ProgressSink
{
public:
    virtual ~ProgressSink() = default;
    virtual void setMaximum(int maximum) = 0;
    virtual void setPosition(int position) = 0;
    virtual void step() = 0;
};

// Lets the user interface breathe; cheap to call per record (throttled).
void pumpEvents();
// The same after a step that takes a while (a page drawn): looks at the clock every time.
void pumpEventsAfterStep();
// Installs the function pumpEvents runs at most once per interval (milliseconds).
void setEventPump(std::function<void()> pump, int intervalMs = 200);

} // namespace plat
