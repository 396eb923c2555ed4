/*
 * Bounds the process's memory from system limits and formats byte counts for messages.
 */
#include "core/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

double AvailableMemory() {
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    double available = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * page;
    struct rlimit limit;
    // An unlimited or unreadable limit leaves the physical figure as it is.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        available = std::min(available, static_cast<double>(limit.rlim_cur));
    return available;
}

std::string MemoryAmount(double bytes) {
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    int unit = 0;
    // Units are decimal: 17,600,000,000 is divided three times, giving 17.6 and index 3, GB. The
    // index stops at 6, the last unit.
    while (bytes >= 1000 && unit < 6) {
        bytes /= 1000;
        ++unit;
    }
    char text[64];
    if (unit == 0 || bytes >= 100)
        std::snprintf(text, sizeof text, "%.0f %s", bytes, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
    return text;
}
