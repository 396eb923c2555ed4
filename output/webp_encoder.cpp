#include "output/webp_encoder.h"

#include "core/pixel_word.h"

namespace {

// Lossless level 0..9 (speed against size). Game art compresses well even
// at the fast levels; the higher ones cost several times the time.
constexpr int LosslessLevel = 2;

int AppendBytes(const uint8_t* data, size_t size, const WebPPicture* picture) {
    auto* out = static_cast<std::vector<unsigned char>*>(picture->custom_ptr);
    out->insert(out->end(), data, data + size);
    return 1;
}

}  // namespace

void ImageToArgb(const gdImage& image, std::vector<uint32_t>& out) {
    const unsigned width = static_cast<unsigned>(image.sx), height = static_cast<unsigned>(image.sy);
    out.resize(static_cast<size_t>(width) * height);
    uint32_t palette[gdMaxColors] = {};
    if (!image.trueColor)
        for (int i = 0; i < image.colorsTotal && i < gdMaxColors; ++i)
            palette[i] = static_cast<uint32_t>(EightBitAlpha(static_cast<unsigned>(image.alpha[i]))) << 24 |
                         static_cast<uint32_t>(image.red[i]) << 16 | static_cast<uint32_t>(image.green[i]) << 8 |
                         static_cast<uint32_t>(image.blue[i]);
    // On the encoder's own thread: a pass over the words costs little
    // beside the encoding.
    for (unsigned y = 0; y < height; ++y) {
        uint32_t* row = out.data() + static_cast<size_t>(y) * width;
        if (image.trueColor) {
            const int* in = image.tpixels[y];
            for (unsigned x = 0; x < width; ++x) {
                const uint32_t w = static_cast<uint32_t>(in[x]);
                // Without saved alpha a PNG is opaque; every image here saves it.
                const uint32_t alpha = image.saveAlphaFlag ? EightBitAlpha(AlphaOf(w) & 0x7F) : 255u;
                row[x] = alpha << 24 | (w & 0xFFFFFFu);
            }
        } else {
            const unsigned char* in = image.pixels[y];
            for (unsigned x = 0; x < width; ++x) row[x] = palette[in[x]];
        }
    }
}

bool LosslessWebpConfig(WebPConfig& config) {
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, LosslessLevel)) return false;
    config.exact = 1;
    config.thread_level = 1;
    return true;
}

bool EncodeWebp(const gdImage& image, std::vector<unsigned char>& out) {
    if (image.sx <= 0 || image.sy <= 0 || image.sx > WEBP_MAX_DIMENSION || image.sy > WEBP_MAX_DIMENSION)
        return false;
    WebPConfig config;
    if (!LosslessWebpConfig(config)) return false;
    std::vector<uint32_t> argb;
    ImageToArgb(image, argb);
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return false;
    picture.use_argb = 1;
    picture.width = image.sx;
    picture.height = image.sy;
    picture.argb = argb.data();
    picture.argb_stride = image.sx;
    picture.writer = AppendBytes;
    picture.custom_ptr = &out;
    const size_t start = out.size();
    const bool ok = WebPEncode(&config, &picture) != 0;
    // The pixels are ours; only what the encoder allocated is freed.
    picture.argb = nullptr;
    WebPPictureFree(&picture);
    if (!ok) out.resize(start);
    return ok;
}
