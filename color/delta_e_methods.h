// The colour-difference methods of --deltae and the words that name them.
#pragma once

#include "core/choice_table.h"
#include "core/delta_e_method.h"

// In value order; spellings are exact (case matters). Formula has none: it
// is what any other text selects.
extern const NamedChoice<DeltaEMethod> DeltaEMethodTable[DeltaEMethodCount];
