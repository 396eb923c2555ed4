// Applies the masks of the settings to a frame, each with the configured method.
#include "input/masks.h"

#include "input/frame_buffer.h"
#include "input/mask_method_table.h"

void ApplyMasks(const InputSettings& settings, FrameBuffer& frame, unsigned width, unsigned height,
                MaskScratch& scratch) {
    if (settings.Masks.empty()) return;
    if (frame.size() < static_cast<size_t>(width) * height) return;  // inconsistent caller; touch nothing
    const MaskMethodRow& steps = ChoiceRow(MaskMethodTable, settings.MaskMethod);

    // One after another: a later mask sees what the earlier ones left.
    for (const Mask& mask : settings.Masks) {
        const MaskRect rect = ClipMask(mask, width, height);
        if (rect.w == 0 || rect.h == 0) continue;
        const size_t marked = steps.mark(frame.data(), width, mask, rect);
        if (marked != 0 && steps.fill) steps.fill(frame.data(), width, height, rect, settings.UseYUV, scratch);
    }
}
