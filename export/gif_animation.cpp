#include "export/gif_animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "export/changed_bounds.h"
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

// A frame made while the animation may still get one colour table for all
// its frames; its rectangle's indices in its own table wait in the held
// stream.
struct HeldFrame {
    ColourTable table;
    Rect rect;
    unsigned delay = 0;
    bool clearsAfter = false;
};

// The frames held back, as the images of a GIF stream in memory: giflib's
// LZW keeps them about as small as the file will be. Their indices are
// coded 8 bits wide whatever their tables, and read back in order.
class HeldStream {
public:
    HeldStream() = default;
    ~HeldStream() { Close(); }
    HeldStream(const HeldStream&) = delete;
    HeldStream& operator=(const HeldStream&) = delete;

    // The rectangle's rows of `out`, `stride` apart; false when giflib fails.
    bool Put(int width, int height, const Rect& rect, const uint8_t* out, size_t stride);
    // After the last Put: the images come back in order, a row at a time.
    bool StartReading();
    bool GetRow(uint8_t* row, int width);
    bool NextImage();
    void Close();
    // The bytes held so far.
    size_t size() const { return bytes_.size(); }

private:
    static int Append(GifFileType* gif, const GifByteType* data, int length);
    static int Read(GifFileType* gif, GifByteType* data, int length);

    std::vector<uint8_t> bytes_;
    size_t read_ = 0;
    GifFileType* writer_ = nullptr;
    GifFileType* reader_ = nullptr;
};

// The colours of all frames in the order they first appear, row by row and
// frame by frame: the order one scan of every picture would find them in.
// Holds at most 255 colours and the holes.
class SharedColours {
public:
    // Adds the colours of a frame's own table (in its order: the order they
    // appear in its picture); false once they no longer fit one table.
    bool Add(const gdImage& image);
    // The table of all colours, the holes' entry (or a last one for them)
    // transparent.
    ColourTable Table() const;
    // Index in Table() of what entry `i` of `table` shows.
    int IndexOf(const ColourTable& table, int i) const;

private:
    std::vector<uint32_t> keys_;  // in index order; Hole for the holes
    std::unordered_map<uint32_t, int> index_;
    int colours_ = 0;  // keys other than the holes
};

class GifAnimation : public AnimationEncoder {
public:
    GifAnimation(const std::string& fileName, unsigned delay, size_t mostHeld)
        : fileName_(fileName), delay_(delay), mostHeld_(mostHeld) {}
    ~GifAnimation() override {
        if (gif_) EGifCloseFile(gif_, nullptr);
    }

    bool Add(const gdImage& image, bool ownColours) override;
    bool Finish() override;

private:
    bool Start(const gdImage& image, const ColourTable& table);
    // Writes the screen with its global table and the loop extension.
    bool Describe(const ColourTable& global);
    bool WritePending();
    bool Hold();
    // Once one table can no longer serve: the held frames are written with
    // their own tables, and the next ones as they come.
    bool StopSharing();
    bool WriteShared();
    bool WriteHeld(bool shared);
    bool WriteHeldFrames(bool shared);
    bool WriteFrame(const ColourTable& table, const Rect& rect, unsigned delay, bool clearsAfter,
                    const uint8_t* out, size_t stride, const uint8_t* toGlobal);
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
    // While every frame so far holds its picture's own colours and all of
    // them fit one table, the frames are held back (nothing is written)
    // until the last one tells the table.
    bool sharing_ = true;
    SharedColours shared_;
    std::vector<HeldFrame> held_;
    HeldStream heldStream_;
    const size_t mostHeld_;
    size_t HeldBytes() const { return heldStream_.size() + held_.size() * sizeof(HeldFrame); }
    std::vector<uint8_t> line_;
};

int HeldStream::Append(GifFileType* gif, const GifByteType* data, int length) {
    auto* self = static_cast<HeldStream*>(gif->UserData);
    self->bytes_.insert(self->bytes_.end(), data, data + length);
    return length;
}

int HeldStream::Read(GifFileType* gif, GifByteType* data, int length) {
    auto* self = static_cast<HeldStream*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(length), self->bytes_.size() - self->read_);
    std::copy_n(self->bytes_.begin() + static_cast<std::ptrdiff_t>(self->read_), n, data);
    self->read_ += n;
    return static_cast<int>(n);
}

bool HeldStream::Put(int width, int height, const Rect& rect, const uint8_t* out, size_t stride) {
    if (!writer_) {
        int error = 0;
        writer_ = EGifOpen(this, Append, &error);
        if (!writer_) return false;
        ColorMapObject* map = GifMakeMapObject(256, nullptr);
        const bool described = map && EGifPutScreenDesc(writer_, width, height, 8, 0, map) == GIF_OK;
        GifFreeMapObject(map);
        if (!described) return false;
    }
    if (EGifPutImageDesc(writer_, rect.left, rect.top, rect.width, rect.height, false, nullptr) != GIF_OK)
        return false;
    std::vector<GifPixelType> line(static_cast<size_t>(rect.width));
    for (int y = 0; y < rect.height; ++y, out += stride) {
        std::copy(out, out + rect.width, line.begin());
        if (EGifPutLine(writer_, line.data(), rect.width) != GIF_OK) return false;
    }
    return true;
}

bool HeldStream::StartReading() {
    int error = 0;
    if (!writer_ || EGifCloseFile(writer_, &error) != GIF_OK) {
        writer_ = nullptr;
        return false;
    }
    writer_ = nullptr;
    read_ = 0;
    reader_ = DGifOpen(this, Read, &error);
    return reader_ && NextImage();
}

// Moves to the next image's rows.
bool HeldStream::NextImage() {
    GifRecordType type;
    do {
        if (DGifGetRecordType(reader_, &type) != GIF_OK) return false;
    } while (type != IMAGE_DESC_RECORD_TYPE && type != TERMINATE_RECORD_TYPE);
    return type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(reader_) == GIF_OK;
}

bool HeldStream::GetRow(uint8_t* row, int width) { return DGifGetLine(reader_, row, width) == GIF_OK; }

void HeldStream::Close() {
    int error = 0;
    if (writer_) EGifCloseFile(writer_, &error);
    if (reader_) DGifCloseFile(reader_, &error);
    writer_ = reader_ = nullptr;
    bytes_.clear();
    bytes_.shrink_to_fit();
}

bool SharedColours::Add(const gdImage& image) {
    const int count = std::min(image.colorsTotal, 256);
    for (int i = 0; i < count; ++i) {
        const uint32_t key = i == image.transparent ? Hole
                                                    : static_cast<uint32_t>(image.red[i]) << 16 |
                                                          static_cast<uint32_t>(image.green[i]) << 8 |
                                                          static_cast<uint32_t>(image.blue[i]);
        if (index_.count(key)) continue;
        // 255 colours and the transparent entry.
        if (key != Hole && colours_++ == 255) return false;
        index_.emplace(key, static_cast<int>(keys_.size()));
        keys_.push_back(key);
    }
    return true;
}

ColourTable SharedColours::Table() const {
    ColourTable t;
    for (uint32_t key : keys_) {
        if (key == Hole) t.transparent = t.count;
        t.rgb[t.count++] = key == Hole ? 0 : key;
    }
    if (t.transparent < 0) {
        t.transparent = t.count;
        t.rgb[t.count++] = 0;
    }
    return t;
}

int SharedColours::IndexOf(const ColourTable& table, int i) const {
    if (i == table.transparent) {
        const auto hole = index_.find(Hole);
        return hole != index_.end() ? hole->second : static_cast<int>(keys_.size());
    }
    return index_.at(table.rgb[i]);
}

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
    // Without one table for all frames, the first frame's is the global one.
    global_ = table;
    const size_t pixels = static_cast<size_t>(width_) * height_;
    shown_.assign(pixels, Hole);
    current_.resize(pixels);
    pending_.out.resize(pixels);
    return sharing_ || Describe(global_);
}

bool GifAnimation::Describe(const ColourTable& global) {
    global_ = global;
    ColorMapObject* map = MakeMap(global);
    const bool described = map && EGifPutScreenDesc(gif_, width_, height_, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described) return false;
    // Loop forever: the application extension that players read for it.
    static const GifByteType loop[3] = {1, 0, 0};
    return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif_, 3, loop) == GIF_OK &&
           EGifPutExtensionTrailer(gif_) == GIF_OK;
}

bool GifAnimation::Add(const gdImage& image, bool ownColours) {
    if (!ok_) return false;
    const ColourTable table = TableOf(image);
    if (sharing_ && (HeldBytes() > mostHeld_ || !(ownColours && !image.trueColor && shared_.Add(image)))) {
        sharing_ = false;
        if (gif_ && !StopSharing()) return ok_ = false;
    }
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
    const ChangedBounds changed = FindChangedBounds(current_.data(), shown_.data(), width_, height_);
    int left = changed.left, right = changed.right, top = changed.top, bottom = changed.bottom;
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
    if (sharing_) return Hold();
    return WriteFrame(p.table, p.rect, p.delay, p.clearsAfter,
                      p.out.data() + static_cast<size_t>(p.rect.top) * width_ + p.rect.left, width_, nullptr);
}

bool GifAnimation::Hold() {
    const Pending& p = pending_;
    if (!heldStream_.Put(width_, height_, p.rect,
                         p.out.data() + static_cast<size_t>(p.rect.top) * width_ + p.rect.left, width_))
        return false;
    held_.push_back({p.table, p.rect, p.delay, p.clearsAfter});
    return true;
}

bool GifAnimation::StopSharing() { return Describe(global_) && WriteHeld(false); }

// The held frames, each in its own table or, with `shared`, in the shared one.
bool GifAnimation::WriteHeld(bool shared) {
    const bool written = held_.empty() || WriteHeldFrames(shared);
    heldStream_.Close();
    held_.clear();
    held_.shrink_to_fit();
    return written;
}

bool GifAnimation::WriteHeldFrames(bool shared) {
    if (!heldStream_.StartReading()) return false;
    std::vector<uint8_t> rows;
    uint8_t toGlobal[256] = {};
    for (size_t k = 0; k < held_.size(); ++k) {
        const HeldFrame& f = held_[k];
        if (k > 0 && !heldStream_.NextImage()) return false;
        rows.resize(static_cast<size_t>(f.rect.width) * f.rect.height);
        for (int y = 0; y < f.rect.height; ++y)
            if (!heldStream_.GetRow(rows.data() + static_cast<size_t>(y) * f.rect.width, f.rect.width)) return false;
        if (shared)
            for (int i = 0; i < f.table.count; ++i) toGlobal[i] = static_cast<uint8_t>(shared_.IndexOf(f.table, i));
        if (!WriteFrame(f.table, f.rect, f.delay, f.clearsAfter, rows.data(), f.rect.width, shared ? toGlobal : nullptr))
            return false;
    }
    return true;
}

// `out` holds the rectangle's indices, `stride` apart; `toGlobal`, when
// given, maps them from the frame's table into the global one.
bool GifAnimation::WriteFrame(const ColourTable& table, const Rect& rect, unsigned delay, bool clearsAfter,
                              const uint8_t* out, size_t stride, const uint8_t* toGlobal) {
    GraphicsControlBlock control;
    control.DisposalMode = clearsAfter ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(delay);
    const int transparent = toGlobal ? global_.transparent : table.transparent;
    control.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) return false;
    ColorMapObject* local = toGlobal || table.SameColours(global_) ? nullptr : MakeMap(table);
    // giflib keeps a copy of the last local table and, when the next image
    // has none, drops its pointer without freeing it: free it here.
    if (!local && gif_->Image.ColorMap) {
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    const bool described = EGifPutImageDesc(gif_, rect.left, rect.top, rect.width, rect.height, false, local) == GIF_OK;
    GifFreeMapObject(local);
    if (!described) return false;
    line_.resize(static_cast<size_t>(rect.width));
    for (int y = 0; y < rect.height; ++y, out += stride) {
        if (toGlobal) {
            for (int x = 0; x < rect.width; ++x) line_[x] = toGlobal[out[x]];
        } else {
            std::copy(out, out + rect.width, line_.begin());
        }
        if (EGifPutLine(gif_, line_.data(), rect.width) != GIF_OK) return false;
    }
    return true;
}

// With one table for all frames: the screen gets it, and every held frame
// its indices in it.
bool GifAnimation::WriteShared() { return Describe(shared_.Table()) && WriteHeld(true); }

bool GifAnimation::Finish() {
    if (ok_ && gif_ && hasPending_) ok_ = WritePending();
    if (ok_ && gif_ && sharing_) ok_ = WriteShared();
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
    return MakeGifAnimation(fileName, delay, kMostHeldForOneTable);
}

std::unique_ptr<AnimationEncoder> MakeGifAnimation(const std::string& fileName, unsigned delay, size_t mostHeld) {
    return std::make_unique<GifAnimation>(fileName, delay, mostHeld);
}
