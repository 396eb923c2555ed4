// The modes of --gif and the words that name them.
#pragma once

#include "core/choice_table.h"
#include "core/gif_mode.h"

// In the order the refusal message lists the names; spellings are exact.
extern const NamedChoice<GifMode> GifModeTable[GifModeCount];
