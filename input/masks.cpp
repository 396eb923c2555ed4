// Applies the masks of the settings to a frame, each with the configured method.
#include "input/masks.h"

#include <iterator>

#include "input/frame_buffer.h"
#include "input/mask_methods.h"

namespace {

using MarkStep = size_t (*)(uint32_t*, unsigned, const Mask&, MaskRect);
using FillStep = void (*)(uint32_t*, unsigned, unsigned, MaskRect, bool useYuv, MaskScratch&);

void BlurFill(uint32_t* frame, unsigned width, unsigned height, MaskRect rect, bool useYuv, MaskScratch& scratch) {
    BlurMaskedPixels(frame, width, height, rect, useYuv, scratch.frameCopy);
}

void PatternFill(uint32_t* frame, unsigned width, unsigned height, MaskRect rect, bool, MaskScratch&) {
    PeelMaskedPixels(frame, width, height, rect);
}

struct MaskMethodSteps {
    MarkStep mark;
    FillStep fill;  // null: the marks are the result
};

// Indexed by MaskMethod: hole, delogo, pattern, blank.
const MaskMethodSteps kMaskMethods[] = {
    {MarkMaskedPixels, nullptr},
    {MarkMaskedPixels, BlurFill},
    {MarkMaskedPixels, PatternFill},
    {BlankMaskedPixels, nullptr},
};

}  // namespace

void ApplyMasks(const InputSettings& settings, FrameBuffer& frame, unsigned width, unsigned height,
                MaskScratch& scratch) {
    if (settings.Masks.empty()) return;
    if (frame.size() < static_cast<size_t>(width) * height) return;  // inconsistent caller; touch nothing
    const int method = static_cast<int>(settings.MaskMethod);
    const MaskMethodSteps& steps =
        kMaskMethods[method >= 0 && method < static_cast<int>(std::size(kMaskMethods)) ? method : 0];

    // One after another: a later mask sees what the earlier ones left.
    for (const Mask& mask : settings.Masks) {
        const MaskRect rect = ClipMask(mask, width, height);
        if (rect.w == 0 || rect.h == 0) continue;
        const size_t marked = steps.mark(frame.data(), width, mask, rect);
        if (marked != 0 && steps.fill) steps.fill(frame.data(), width, height, rect, settings.UseYUV, scratch);
    }
}
