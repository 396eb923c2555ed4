/*
 * Pairs each mask method with its name and synonyms, so "blur" stands beside Delogo and "censor"
 * beside Blank.
 */
#include "core/mask_method.h"

const NamedChoice<MaskMethod> MaskMethodTable[4] = {
    {MaskMethod::Hole, "hole", {"hole", "alpha", "transparent"}},
    {MaskMethod::Delogo, "delogo", {"delogo", "blur", "interpolate"}},
    {MaskMethod::Pattern, "pattern", {"pattern", "extrapolate"}},
    {MaskMethod::Blank, "blank", {"blank", "black", "censor"}},
};
