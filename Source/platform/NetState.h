#pragma once

// The machine's own view of its network, without sending anything.
namespace plat {
// Whether an interface other than loopback is up and running.
bool hasLanConnection();
} // namespace plat
