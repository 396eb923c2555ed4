/*
 * Pairs each mask method with its marking step and optional fill step; the two adapters give both
 * fills one signature, so ApplyMasks can call either through the row it picks.
 */
#include "input/mask_method_table.h"

#include "input/masks.h"

namespace {

void BlurFill(uint32_t* frame, unsigned width, unsigned height, MaskRect rect, bool useYuv, MaskScratch& scratch) {
    BlurMaskedPixels(frame, width, height, rect, useYuv, scratch.frameCopy);
}

// Peeling works in place, so the YUV flag and the scratch memory go unused here.
void PatternFill(uint32_t* frame, unsigned width, unsigned height, MaskRect rect, bool, MaskScratch&) {
    PeelMaskedPixels(frame, width, height, rect);
}

}  // namespace

constexpr MaskMethodRow MaskMethodTable[MaskMethodCount] = {
    {{MaskMethod::Hole, "hole", {}, {"hole", "alpha", "transparent"}}, MarkMaskedPixels, nullptr},
    {{MaskMethod::Delogo, "delogo", {}, {"delogo", "blur", "interpolate"}}, MarkMaskedPixels, BlurFill},
    {{MaskMethod::Pattern, "pattern", {}, {"pattern", "extrapolate"}}, MarkMaskedPixels, PatternFill},
    {{MaskMethod::Blank, "blank", {}, {"blank", "black", "censor"}}, BlankMaskedPixels, nullptr},
};
static_assert(ListsEachValueOnce(MaskMethodTable, 0, MaskMethodCount), "one row per MaskMethod");
