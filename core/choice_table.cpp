/*
 * Ends a failed row lookup by printing the value, then aborting.
 */
#include "core/choice_table.h"

#include <cstdio>
#include <cstdlib>

void UnlistedChoice(int value) {
    std::fprintf(stderr, "framefuse: internal error: the value %d of a named choice has no table row\n", value);
    std::abort();
}
