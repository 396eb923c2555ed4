// The mask methods of --maskmethod: per method its names and the two steps
// that hide a mask's pixels with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/choice_table.h"
#include "core/mask.h"
#include "core/mask_method.h"
#include "input/mask_methods.h"

struct MaskScratch;

// Selects the mask's pixels of the rectangle and marks or paints them;
// returns how many are left for the fill step.
using MaskMarkStep = size_t (*)(uint32_t* frame, unsigned width, const Mask& mask, MaskRect rect);
// Fills the marked pixels of the rectangle.
using MaskFillStep = void (*)(uint32_t* frame, unsigned width, unsigned height, MaskRect rect, bool useYuv,
                              MaskScratch& scratch);

// The words are matched ignoring case; the help lists them as aliases.
struct MaskMethodRow : NamedChoice<MaskMethod> {
    MaskMarkStep mark;
    MaskFillStep fill;  // null: the marks are the result
};

// In value order.
extern const MaskMethodRow MaskMethodTable[MaskMethodCount];
