/*
 * Finds the factory of a format's animation encoder by searching a small table in order; a format
 * without a row gives a null pointer.
 */
#include "export/animation_formats.h"

#include "export/gif_animation.h"
#include "export/webp_animation.h"

namespace {

struct AnimationFormat {
    FileFormat format;
    AnimationEncoderFactory encoder;
};

const AnimationFormat AnimationFormats[] = {
    {FileFormat::Gif, MakeGifAnimation},
    {FileFormat::Webp, MakeWebpAnimation},
};

}  // namespace

AnimationEncoderFactory AnimationEncoderOf(FileFormat format) {
    for (const AnimationFormat& row : AnimationFormats)
        if (row.format == format) return row.encoder;
    return nullptr;
}
