#include "export/webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "output/atomic_file.h"
#include "output/webp_encoder.h"

namespace {

class WebpAnimation : public AnimationEncoder {
public:
    WebpAnimation(const std::string& fileName, unsigned delay) : fileName_(fileName), delayMs_(delay * 10) {}
    ~WebpAnimation() override {
        if (encoder_) WebPAnimEncoderDelete(encoder_);
    }

    bool Add(const gdImage& image, bool ownColours) override;
    bool Finish() override;

private:
    std::string fileName_;
    int delayMs_;
    WebPAnimEncoder* encoder_ = nullptr;
    WebPConfig config_;
    int width_ = 0, height_ = 0;
    int timestamp_ = 0;  // of the next frame, in milliseconds
    bool ok_ = true;
    std::vector<uint32_t> argb_;
};

bool WebpAnimation::Add(const gdImage& image, bool /*ownColours*/) {
    if (!ok_) return false;
    if (!encoder_) {
        width_ = image.sx;
        height_ = image.sy;
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options) || !LosslessWebpConfig(config_)) return ok_ = false;
        options.anim_params.loop_count = 0;  // forever
        options.anim_params.bgcolor = 0x00000000u;  // what a player shows before the first frame: nothing
        encoder_ = WebPAnimEncoderNew(width_, height_, &options);
        if (!encoder_) return ok_ = false;
    }
    if (image.sx != width_ || image.sy != height_) return ok_ = false;
    ImageToArgb(image, argb_);
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return ok_ = false;
    picture.use_argb = 1;
    picture.width = width_;
    picture.height = height_;
    picture.argb = argb_.data();
    picture.argb_stride = width_;
    ok_ = WebPAnimEncoderAdd(encoder_, &picture, timestamp_, &config_) != 0;
    picture.argb = nullptr;  // ours; only what the encoder allocated is freed
    WebPPictureFree(&picture);
    // Timestamps are ints of milliseconds: about 24 days of animation.
    if (timestamp_ > INT_MAX - delayMs_) return ok_ = false;
    timestamp_ += delayMs_;
    return ok_;
}

bool WebpAnimation::Finish() {
    WebPData data;
    WebPDataInit(&data);
    // The end time gives the last frame its duration.
    const bool assembled = ok_ && encoder_ && WebPAnimEncoderAdd(encoder_, nullptr, timestamp_, nullptr) &&
                           WebPAnimEncoderAssemble(encoder_, &data);
    if (!assembled) {
        const char* reason = encoder_ ? WebPAnimEncoderGetError(encoder_) : "";
        std::fprintf(stderr, "framefuse: %s: the WebP animation could not be encoded%s%s\n", fileName_.c_str(),
                     reason && *reason ? ": " : "", reason ? reason : "");
        return false;
    }
    const bool written = WriteFileAtomically(fileName_, data.bytes, data.size);
    WebPDataClear(&data);
    return written;
}

}  // namespace

std::unique_ptr<AnimationEncoder> MakeWebpAnimation(const std::string& fileName, unsigned delay) {
    return std::make_unique<WebpAnimation>(fileName, delay);
}
