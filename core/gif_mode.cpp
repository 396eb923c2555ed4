/*
 * Pairs each GIF mode with a name and its words; "1" goes with Always.
 */
#include "core/gif_mode.h"

const NamedChoice<GifMode> GifModeTable[3] = {
    {GifMode::Auto, "auto", {"auto"}},
    {GifMode::Always, "always", {"always", "yes", "1"}},
    {GifMode::Never, "never", {"never", "none", "no", "0"}},
};
