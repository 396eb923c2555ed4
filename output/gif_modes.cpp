/*
 * Ties the --gif spellings to their modes in one table checked at compile time.
 */
#include "output/gif_modes.h"

// The header's extern declaration gives this constexpr array external linkage.
constexpr NamedChoice<GifMode> GifModeTable[GifModeCount] = {
    {GifMode::Auto, "auto", {"auto"}, {}},
    {GifMode::Always, "always", {"always", "yes", "1"}, {}},
    {GifMode::Never, "never", {"never", "none", "no", "0"}, {}},
};
static_assert(ListsEachValueOnce(GifModeTable, -1, GifModeCount), "one row per GifMode");
