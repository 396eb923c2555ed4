#include "export/gif_animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "output/atomic_file.h"

namespace {

// What a GIF pixel shows: an RGB colour, or nothing (the transparent index).
constexpr uint32_t Hole = 0xFF000000u;

// A frame's colour table as the numbered GIF file of its image has it.
struct ColourTable {
    int count = 0;
    std::array<uint32_t, 256> rgb{};
    int transparent = -1;  // -1: none

    bool SameColours(const ColourTable& other) const {
        return count == other.count && std::equal(rgb.begin(), rgb.begin() + count, other.rgb.begin());
    }
};

ColourTable TableOf(const gdImage& image) {
    ColourTable t;
    t.count = std::min(image.colorsTotal, 256);
    for (int i = 0; i < t.count; ++i)
        t.rgb[i] = static_cast<uint32_t>(image.red[i]) << 16 | static_cast<uint32_t>(image.green[i]) << 8 |
                   static_cast<uint32_t>(image.blue[i]);
    t.transparent = image.transparent >= 0 && image.transparent < t.count ? image.transparent : -1;
    // Unchanged pixels are stored as the transparent index: a table without
    // one gets it in an entry of its own where there is room.
    if (t.transparent < 0 && t.count < 256) {
        t.transparent = t.count;
        t.rgb[t.count++] = 0;
    }
    return t;
}

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The frame written last, held back until the next one tells how long it
// stays and whether it must clear the screen after itself.
struct Pending {
    ColourTable table;
    std::vector<uint8_t> out;  // every pixel as the frame stores it: changed ones their index, others transparent
    Rect rect;
    unsigned delay = 0;
    bool clearsAfter = false;
};

class GifAnimation : public AnimationEncoder {
public:
    GifAnimation(const std::string& fileName, unsigned delay) : fileName_(fileName), delay_(delay) {}
    ~GifAnimation() override {
        if (gif_) EGifCloseFile(gif_, nullptr);
    }

    bool Add(const gdImage& image) override;
    bool Finish() override;

private:
    bool Start(const gdImage& image, const ColourTable& table);
    bool WritePending();
    static int WriteBytes(GifFileType* gif, const GifByteType* data, int length);

    std::string fileName_;
    unsigned delay_;
    AtomicFile file_;
    GifFileType* gif_ = nullptr;
    bool ok_ = true;
    bool openFailed_ = false;      // reported when it happened
    const char* reason_ = nullptr;  // why the file could not be encoded, when not for a failed write
    int width_ = 0, height_ = 0;
    ColourTable global_;
    std::vector<uint32_t> shown_, current_;  // what the screen shows, what the new frame shows
    Pending pending_;
    bool hasPending_ = false;
};

int GifAnimation::WriteBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* self = static_cast<GifAnimation*>(gif->UserData);
    return self->file_.Write(data, static_cast<size_t>(length)) ? length : 0;
}

ColorMapObject* MakeMap(const ColourTable& table) {
    int bits = 1;
    while ((1 << bits) < table.count) ++bits;
    std::array<GifColorType, 256> colours{};
    for (int i = 0; i < table.count; ++i)
        colours[i] = {static_cast<GifByteType>(table.rgb[i] >> 16), static_cast<GifByteType>(table.rgb[i] >> 8),
                      static_cast<GifByteType>(table.rgb[i])};
    return GifMakeMapObject(1 << bits, colours.data());
}

bool GifAnimation::Start(const gdImage& image, const ColourTable& table) {
    width_ = image.sx;
    height_ = image.sy;
    if (!file_.Open(fileName_)) {
        openFailed_ = true;
        return false;
    }
    int error = 0;
    gif_ = EGifOpen(this, WriteBytes, &error);
    if (!gif_) {
        reason_ = GifErrorString(error);
        return false;
    }
    EGifSetGifVersion(gif_, true);
    global_ = table;
    ColorMapObject* map = MakeMap(table);
    const bool described = map && EGifPutScreenDesc(gif_, width_, height_, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described) return false;
    // Loop forever: the application extension that players read for it.
    static const GifByteType loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK || EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK)
        return false;
    const size_t pixels = static_cast<size_t>(width_) * height_;
    shown_.assign(pixels, Hole);
    current_.resize(pixels);
    pending_.out.resize(pixels);
    return true;
}

bool GifAnimation::Add(const gdImage& image) {
    if (!ok_) return false;
    const ColourTable table = TableOf(image);
    if (!gif_ && !Start(image, table)) return ok_ = false;
    if (image.sx != width_ || image.sy != height_ || image.trueColor) {
        reason_ = "a frame of another size or kind";
        return ok_ = false;
    }

    uint32_t key[256];
    for (int i = 0; i < 256; ++i) key[i] = i == table.transparent ? Hole : i < table.count ? table.rgb[i] : 0;
    bool hides = false;  // shows nothing where the screen shows a colour
    for (int y = 0; y < height_; ++y) {
        const unsigned char* in = image.pixels[y];
        uint32_t* now = current_.data() + static_cast<size_t>(y) * width_;
        const uint32_t* before = shown_.data() + static_cast<size_t>(y) * width_;
        for (int x = 0; x < width_; ++x) {
            now[x] = key[in[x]];
            hides |= now[x] == Hole && before[x] != Hole;
        }
    }
    if (hides && hasPending_) {
        // Only clearing takes colour off the screen: the frame before clears
        // the whole screen after itself, and this one is drawn on the empty one.
        pending_.clearsAfter = true;
        pending_.rect = {0, 0, width_, height_};
        std::fill(shown_.begin(), shown_.end(), Hole);
    }

    // The rectangle that changed; the first frame covers the screen.
    int left = width_, right = -1, top = height_, bottom = -1;
    for (int y = 0; y < height_; ++y) {
        const uint32_t* now = current_.data() + static_cast<size_t>(y) * width_;
        const uint32_t* before = shown_.data() + static_cast<size_t>(y) * width_;
        int first = 0;
        while (first < width_ && now[first] == before[first]) ++first;
        if (first == width_) continue;
        int last = width_ - 1;
        while (now[last] == before[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (!hasPending_) left = 0, right = width_ - 1, top = 0, bottom = height_ - 1;
    // A screen just cleared must stay so for this frame's time: one
    // unchanged pixel carries it.
    if (right < 0 && hides) left = right = top = bottom = 0;
    if (right < 0) {
        // The same picture again: the frame before stays on for longer.
        if (pending_.delay + delay_ > 65535u) {
            // The delay field holds 16 bits: one unchanged pixel continues it.
            if (!WritePending()) return ok_ = false;
            pending_.rect = {0, 0, 1, 1};
            pending_.clearsAfter = false;
            pending_.delay = 0;
            hasPending_ = true;
        }
        pending_.delay += delay_;
        return true;
    }
    if (hasPending_ && !WritePending()) return ok_ = false;

    pending_.table = table;
    pending_.rect = {left, top, right - left + 1, bottom - top + 1};
    pending_.delay = delay_;
    pending_.clearsAfter = false;
    const int unchanged = table.transparent;
    for (int y = 0; y < height_; ++y) {
        const unsigned char* in = image.pixels[y];
        const size_t row = static_cast<size_t>(y) * width_;
        const uint32_t* now = current_.data() + row;
        const uint32_t* before = shown_.data() + row;
        uint8_t* out = pending_.out.data() + row;
        for (int x = 0; x < width_; ++x)
            out[x] = unchanged >= 0 && now[x] == before[x] ? static_cast<uint8_t>(unchanged) : in[x];
    }
    hasPending_ = true;
    shown_.swap(current_);
    return true;
}

bool GifAnimation::WritePending() {
    const Pending& p = pending_;
    GraphicsControlBlock control;
    control.DisposalMode = p.clearsAfter ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(p.delay);
    control.TransparentColor = p.table.transparent >= 0 ? p.table.transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) return false;
    ColorMapObject* local = p.table.SameColours(global_) ? nullptr : MakeMap(p.table);
    const bool described =
        EGifPutImageDesc(gif_, p.rect.left, p.rect.top, p.rect.width, p.rect.height, false, local) == GIF_OK;
    GifFreeMapObject(local);
    if (!described) return false;
    std::vector<GifPixelType> line(static_cast<size_t>(p.rect.width));
    for (int y = p.rect.top; y < p.rect.top + p.rect.height; ++y) {
        const uint8_t* out = p.out.data() + static_cast<size_t>(y) * width_ + p.rect.left;
        std::copy(out, out + p.rect.width, line.begin());
        if (EGifPutLine(gif_, line.data(), p.rect.width) != GIF_OK) return false;
    }
    return true;
}

bool GifAnimation::Finish() {
    if (ok_ && gif_ && hasPending_) ok_ = WritePending();
    if (!ok_ && !reason_ && gif_) reason_ = GifErrorString(gif_->Error);
    int error = 0;
    const bool closed = gif_ && EGifCloseFile(gif_, &error) == GIF_OK;
    gif_ = nullptr;
    if (!closed && !reason_) reason_ = GifErrorString(error);
    if (ok_ && closed) return file_.Commit();
    if (openFailed_) return false;
    // A failed write is reported as such by the commit, which then fails;
    // otherwise the reason is given.
    if (file_.WriteFailed()) return file_.Commit();
    file_.Abandon();
    std::fprintf(stderr, "framefuse: %s: the GIF could not be encoded (%s)\n", fileName_.c_str(),
                 reason_ ? reason_ : "giflib failed");
    return false;
}

}  // namespace

std::unique_ptr<AnimationEncoder> MakeGifAnimation(const std::string& fileName, unsigned delay) {
    return std::make_unique<GifAnimation>(fileName, delay);
}
