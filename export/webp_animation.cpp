#include "export/webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "export/changed_bounds.h"
#include "output/atomic_file.h"
#include "output/webp_encoder.h"

namespace {

// The first frame holds the whole picture and costs as much as dozens of
// the frames after it. In at most 256 colours (libwebp then codes palette
// indices) level 6 makes it a tenth to a third smaller than level 2, the
// level of the other files (and up to a tenth smaller than level 4); in
// more colours it keeps some 60 bytes a pixel more, and such a first frame
// takes the setting of frames of many colours (below).
constexpr int FirstFrameLevel = 6;
constexpr int PaletteColours = 256;

// The frames after the first hold only what moved, scattered over a mostly
// transparent rectangle: in at most ManyColours colours level 3 codes them
// 2 to 5 per cent smaller than level 2 in about a third more time, small
// beside the rendering; the levels above it gain no more.
constexpr int ChangeLevel = 3;

// A frame of many colours is coded at a quality above 50, where libwebp's
// lossless coder codes it far smaller in about the same time; levels 2 and
// 3 stay at quality 30 at most. Measured on 200 frames of large wesnoth
// sprites moving over pingus art: in truecolour the changed frames are 14
// per cent smaller than at level 3, in 96 to 256 colours 8 to 9 per cent;
// and the first frame of a truecolour wesnoth canvas of 1389x6628 pixels is
// 18 times smaller than at level 2 (levels 6 and up, method 4 and above,
// are slower and no smaller). Frames of at most ManyColours colours (game
// art of few colours, small sprites) come out a few bytes larger at that
// quality and stay at level 3; a first frame of at most PaletteColours
// colours is coded at level 6, already above 50.
constexpr int ManyColours = 64;
constexpr int RichMethod = 3;
constexpr int RichQuality = 60;

// An unchanged pixel between two changed ones of a row, at most this many
// apart, keeps its colour (opaque, it blends to itself) instead of turning
// transparent: a sprite that moves over itself keeps its inside in one
// piece, which the coder's copies and colour cache take for less than the
// breaks in it. Over longer gaps the colours of the ground cost more than
// the break.
constexpr int KeptGap = 8;

// The number of different values among the words, counted up to `limit`
// (at most PaletteColours): limit + 1 means more.
int CountColours(const uint32_t* words, size_t count, int limit) {
    constexpr size_t Slots = 2 * PaletteColours;  // never more than half full
    static_assert(Slots == 512, "the hash below gives 9 bits");
    uint32_t keys[Slots];
    bool used[Slots] = {};
    int colours = 0;
    uint32_t last = 0;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t w = words[i];
        if (any && w == last) continue;
        any = true;
        last = w;
        size_t slot = (w * 2654435761u) >> (32 - 9);  // 9 bits: 512 slots
        while (used[slot] && keys[slot] != w) slot = (slot + 1) % Slots;
        if (used[slot]) continue;
        if (++colours > limit) return colours;
        used[slot] = true;
        keys[slot] = w;
    }
    return colours;
}

// In at most 16 colours libwebp packs two or more palette indices into one
// coded pixel. On a frame of a few moving sprites that mostly costs: their
// shapes no longer repeat at whole pixels, and the same frame in 17 colours
// is often a fifth smaller. Such a frame is encoded both ways and the smaller
// kept; the 17 colours come from giving some of its fully transparent
// (unchanged) pixels colours of their own, which a blended frame never
// shows.
constexpr int PackedColours = 16;

// A frame's duration field holds 24 bits of milliseconds.
constexpr int MaxDuration = (1 << 24) - 1;

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The frame encoded last, held until the next one tells how long it stays.
struct Pending {
    WebPMemoryWriter bits;
    Rect rect;
    bool blends = false;
    int duration = 0;
};

class WebpAnimation : public AnimationEncoder {
public:
    WebpAnimation(const std::string& fileName, unsigned delay) : fileName_(fileName), delayMs_(delay * 10) {
        WebPMemoryWriterInit(&pending_.bits);
        WebPMemoryWriterInit(&candidate_);
    }
    ~WebpAnimation() override {
        WebPMemoryWriterClear(&pending_.bits);
        WebPMemoryWriterClear(&candidate_);
        if (mux_) WebPMuxDelete(mux_);
    }

    bool Add(const gdImage& image, bool ownColours) override;
    bool Finish() override;

private:
    bool Encode(const uint32_t* argb, int stride, const Rect& rect, bool blends, const WebPConfig& config);
    bool EncodeUnpacked(const Rect& rect, int colours);
    bool EncodeInto(WebPMemoryWriter& bits, const uint32_t* argb, int stride, int width, int height,
                    const WebPConfig& config);
    bool PushPending();
    bool Fail(const char* reason) {
        if (!reason_) reason_ = reason;
        return ok_ = false;
    }

    std::string fileName_;
    int delayMs_;
    WebPMux* mux_ = nullptr;
    WebPConfig first_, config_, change_, rich_;
    int width_ = 0, height_ = 0;
    long long time_ = 0;  // of the next frame, in milliseconds
    bool ok_ = true;
    const char* reason_ = nullptr;
    std::vector<uint32_t> shown_, current_, rect_;  // what the canvas shows, the new picture, the frame's pixels
    Pending pending_;
    bool hasPending_ = false;
    WebPMemoryWriter candidate_;  // another encoding of the pending frame
};

bool WebpAnimation::EncodeInto(WebPMemoryWriter& bits, const uint32_t* argb, int stride, int width, int height,
                              const WebPConfig& config) {
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return Fail("libwebp failed");
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    picture.argb = const_cast<uint32_t*>(argb);
    picture.argb_stride = stride;
    WebPMemoryWriterClear(&bits);
    WebPMemoryWriterInit(&bits);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &bits;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    picture.argb = nullptr;  // ours; only what the encoder allocated is freed
    WebPPictureFree(&picture);
    if (!encoded) return Fail(picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ? "out of memory" : "libwebp failed");
    return true;
}

bool WebpAnimation::Encode(const uint32_t* argb, int stride, const Rect& rect, bool blends, const WebPConfig& config) {
    if (!EncodeInto(pending_.bits, argb, stride, rect.width, rect.height, config)) return false;
    pending_.rect = rect;
    pending_.blends = blends;
    pending_.duration = delayMs_;
    hasPending_ = true;
    return true;
}

// The pending frame, blended and in `colours` (at most PackedColours), once
// more in PackedColours + 1 colours: the last of its fully transparent pixels
// (transparent only where unchanged) take the transparent colours 1, 2, ...
// The smaller of the two is kept. rect_ keeps the new colours.
bool WebpAnimation::EncodeUnpacked(const Rect& rect, int colours) {
    int missing = PackedColours + 1 - colours;
    for (size_t i = rect_.size(); i-- > 0 && missing > 0;)
        if (rect_[i] == 0) rect_[i] = static_cast<uint32_t>(missing--);
    if (missing > 0) return true;  // too few transparent pixels: packing it is
    if (!EncodeInto(candidate_, rect_.data(), rect.width, rect.width, rect.height, change_)) return false;
    if (candidate_.size < pending_.bits.size) std::swap(candidate_, pending_.bits);
    return true;
}

bool WebpAnimation::PushPending() {
    WebPMuxFrameInfo frame;
    frame.bitstream.bytes = pending_.bits.mem;
    frame.bitstream.size = pending_.bits.size;
    frame.x_offset = pending_.rect.left;
    frame.y_offset = pending_.rect.top;
    frame.duration = pending_.duration;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = pending_.blends ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
    if (WebPMuxPushFrame(mux_, &frame, 1) != WEBP_MUX_OK) return Fail("libwebp failed");
    hasPending_ = false;
    return true;
}

bool WebpAnimation::Add(const gdImage& image, bool /*ownColours*/) {
    if (!ok_) return false;
    if (!mux_) {
        width_ = image.sx;
        height_ = image.sy;
        if (!LosslessWebpConfig(config_) || !LosslessWebpConfig(first_) ||
            !WebPConfigLosslessPreset(&first_, FirstFrameLevel) || !LosslessWebpConfig(change_) ||
            !WebPConfigLosslessPreset(&change_, ChangeLevel) || !LosslessWebpConfig(rich_))
            return Fail("libwebp failed");
        rich_.method = RichMethod;
        rich_.quality = RichQuality;
        mux_ = WebPMuxNew();
        if (!mux_) return Fail("out of memory");
    }
    if (image.sx != width_ || image.sy != height_) return Fail("a frame of another size");
    // Timestamps are ints of milliseconds in players: about 24 days of animation.
    if (time_ > INT_MAX - delayMs_) return Fail("the animation is too long");
    time_ += delayMs_;
    ImageToArgb(image, current_);
    if (shown_.empty()) {
        shown_.swap(current_);
        const bool few = CountColours(shown_.data(), shown_.size(), PaletteColours) <= PaletteColours;
        return Encode(shown_.data(), width_, {0, 0, width_, height_}, false, few ? first_ : rich_);
    }

    // The rectangle that changed.
    const ChangedBounds changed = FindChangedBounds(current_.data(), shown_.data(), width_, height_);
    int left = changed.left, right = changed.right, top = changed.top, bottom = changed.bottom;
    if (right < 0) {
        // The same picture again: the frame before stays on for longer.
        if (pending_.duration <= MaxDuration - delayMs_) {
            pending_.duration += delayMs_;
            return true;
        }
        // Beyond the duration field: one transparent pixel drawn over the
        // canvas continues it.
        if (!PushPending()) return false;
        const uint32_t nothing = 0;
        return Encode(&nothing, 1, {0, 0, 1, 1}, true, config_);
    }
    if (!PushPending()) return false;
    // Frames start at even offsets.
    left &= ~1;
    top &= ~1;
    const Rect rect{left, top, right - left + 1, bottom - top + 1};

    // Pixels that stay as they were are made fully transparent and the frame
    // drawn over the canvas, so that only what changed is coded; short gaps
    // of opaque ones keep their colour (KeptGap). That cannot show a pixel
    // that turns (partly) transparent: such a frame replaces its rectangle
    // instead.
    bool blends = true;
    rect_.resize(static_cast<size_t>(rect.width) * rect.height);
    for (int y = 0; y < rect.height; ++y) {
        const size_t row = static_cast<size_t>(rect.top + y) * width_ + rect.left;
        const uint32_t* now = current_.data() + row;
        const uint32_t* before = shown_.data() + row;
        uint32_t* out = rect_.data() + static_cast<size_t>(y) * rect.width;
        int lastChanged = -1;
        for (int x = 0; x < rect.width; ++x) {
            if (now[x] == before[x]) {
                out[x] = 0;
                continue;
            }
            blends &= now[x] >> 24 == 0xFF;
            out[x] = now[x];
            if (lastChanged >= 0 && x - lastChanged - 1 <= KeptGap)
                for (int k = lastChanged + 1; k < x; ++k)
                    if (now[k] >> 24 == 0xFF) out[k] = now[k];
            lastChanged = x;
        }
    }
    if (!blends)
        for (int y = 0; y < rect.height; ++y) {
            const uint32_t* now = current_.data() + static_cast<size_t>(rect.top + y) * width_ + rect.left;
            std::copy(now, now + rect.width, rect_.begin() + static_cast<size_t>(y) * rect.width);
        }
    shown_.swap(current_);
    const int colours = CountColours(rect_.data(), rect_.size(), ManyColours);
    if (!Encode(rect_.data(), rect.width, rect, blends, colours > ManyColours ? rich_ : change_)) return false;
    return !blends || colours > PackedColours || EncodeUnpacked(rect, colours);
}

bool WebpAnimation::Finish() {
    WebPData data;
    WebPDataInit(&data);
    WebPMuxAnimParams animation;
    animation.bgcolor = 0x00000000u;  // what a player shows before the first frame: nothing
    animation.loop_count = 0;         // forever
    const bool assembled = ok_ && mux_ && hasPending_ && PushPending() &&
                           WebPMuxSetAnimationParams(mux_, &animation) == WEBP_MUX_OK &&
                           WebPMuxAssemble(mux_, &data) == WEBP_MUX_OK;
    if (!assembled) {
        std::fprintf(stderr, "framefuse: %s: the WebP animation could not be encoded%s%s\n", fileName_.c_str(),
                     reason_ ? ": " : "", reason_ ? reason_ : "");
        WebPDataClear(&data);
        return false;
    }
    WebPMuxDelete(mux_);
    mux_ = nullptr;
    const bool written = WriteFileAtomically(fileName_, data.bytes, data.size);
    WebPDataClear(&data);
    return written;
}

}  // namespace

std::unique_ptr<AnimationEncoder> MakeWebpAnimation(const std::string& fileName, unsigned delay) {
    return std::make_unique<WebpAnimation>(fileName, delay);
}
