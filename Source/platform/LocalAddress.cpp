/*
 * Picks one address of the machine by walking the interface list from getifaddrs and turns it into
 * text with inet_ntop. An override kept in a function-local static is looked at first and, while
 * set, answers in place of the system. Nothing else is remembered, so a call without override
 * reads the interfaces anew.
 */
#include "LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace plat {

namespace {
std::optional<QString> &addressOverride()
{
    static std::optional<QString> value;
    return value;
}

// Reads any family but AF_INET as sockaddr_in6, so only those two may be passed in.
QString textOf(const sockaddr *address)
{
    char buffer[INET6_ADDRSTRLEN] = {};
    const void *raw =
        address->sa_family == AF_INET
            ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(address)->sin_addr)
            : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr);
    if (!inet_ntop(address->sa_family, raw, buffer, sizeof buffer))
        return {};
    return QString::fromLatin1(buffer);
}
} // namespace

QString localIpAddress()
{
    if (addressOverride())
        return *addressOverride();
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    QString v4;
    QString v6;
    for (const ifaddrs *i = list; i && v4.isEmpty(); i = i->ifa_next) {
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        if (i->ifa_addr->sa_family == AF_INET) {
            v4 = textOf(i->ifa_addr);
        } else if (i->ifa_addr->sa_family == AF_INET6 && v6.isEmpty()) {
            const auto *a6 = reinterpret_cast<const sockaddr_in6 *>(i->ifa_addr);
            if (!IN6_IS_ADDR_LINKLOCAL(&a6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&a6->sin6_addr))
                v6 = textOf(i->ifa_addr);
        }
    }
    freeifaddrs(list);
    return v4.isEmpty() ? v6 : v4;
}

void setLocalIpAddressOverride(std::optional<QString> address)
{
    addressOverride() = std::move(address);
}

} // namespace plat
