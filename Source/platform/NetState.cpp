/*
 * Scans the interface list until one entry is up, running and not loopback; a failed getifaddrs
 * counts as no connection.
 */
#include "NetState.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace plat {

bool hasLanConnection()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs *i = list; i && !found; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        found = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return found;
}

} // namespace plat
