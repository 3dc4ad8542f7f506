#pragma once

#include <QString>

#include <optional>

namespace plat {
// The machine's own address as text: the first IPv4 address of an interface that is up and is
// not the loopback one, else such an IPv6 address outside the link-local range; empty when the
// machine has none.
QString localIpAddress();
// Tests fix the address; nullopt: ask the system again.
void setLocalIpAddressOverride(std::optional<QString> address);
} // namespace plat
