#include "decode/gif_animation.h"

#include <algorithm>

#include <gif_lib.h>

#include "core/pixel_word.h"

namespace {

// Marks the transparent index in an image's colour lookup: no real colour
// word has bits above the alpha byte's low seven set.
constexpr uint32_t Leave = 0xFFFFFFFFu;

int ReadFromFile(GifFileType* gif, GifByteType* buffer, int length) {
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(length), static_cast<FILE*>(gif->UserData)));
}

// giflib's error codes in the words of the program's other messages about
// damaged files.
std::string Reason(int error) {
    switch (error) {
    case D_GIF_ERR_READ_FAILED: return "the file ends early";
    case D_GIF_ERR_EOF_TOO_SOON: return "image data ends early";
    case D_GIF_ERR_IMAGE_DEFECT: return "corrupt image data";
    case D_GIF_ERR_NO_COLOR_MAP: return "no colour table";
    default: {
        const char* text = GifErrorString(error);
        return text ? text : "cannot be decoded";
    }
    }
}

// The rows of an interlaced image in the order they are stored: every
// eighth from 0, every eighth from 4, every fourth from 2, every second
// from 1.
unsigned InterlacedRow(unsigned index, unsigned height) {
    static const unsigned start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const unsigned rows = start[pass] < height ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (index < rows) return start[pass] + index * step[pass];
        index -= rows;
    }
    return height;  // not reached for index < height
}

long FileSize(FILE* file) {
    const long at = std::ftell(file);
    if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    return size;
}

}  // namespace

GifAnimation::~GifAnimation() {
    if (gif_) DGifCloseFile(gif_, nullptr);
}

bool GifAnimation::Fail(StreamDamage& damage) {
    damage.outOfMemory = gif_->Error == D_GIF_ERR_NOT_ENOUGH_MEM;
    damage.reason = damage.outOfMemory ? "cannot allocate image data" : Reason(gif_->Error);
    return false;
}

bool GifAnimation::Open(FILE* file, StreamDamage& damage) {
    damage = StreamDamage{};
    const long size = FileSize(file);
    std::rewind(file);
    int error = 0;
    gif_ = DGifOpen(file, ReadFromFile, &error);
    if (!gif_) {
        damage.outOfMemory = error == D_GIF_ERR_NOT_ENOUGH_MEM;
        damage.reason = Reason(error);
        return false;
    }
    width_ = static_cast<unsigned>(std::max(0, gif_->SWidth));
    height_ = static_cast<unsigned>(std::max(0, gif_->SHeight));
    // One byte of image data stands for at most 4096 pixels (a 12-bit LZW
    // code repeating the longest string), so a screen beyond that for the
    // whole file could never be drawn: refused before it is allocated.
    const uint64_t pixels = static_cast<uint64_t>(width_) * height_;
    if (pixels == 0 || size < 0 || pixels > 4096u * static_cast<uint64_t>(size)) {
        damage.reason = "too little data for a " + std::to_string(width_) + "x" + std::to_string(height_) + " screen";
        return false;
    }
    screen_.assign(pixels, TransparentBlack);
    return true;
}

void GifAnimation::Dispose() {
    const Area& a = pendingArea_;
    const int disposal = pendingDisposal_;
    pendingDisposal_ = 0;
    if (a.width == 0 || a.height == 0) return;  // an image wholly off the screen
    uint32_t* screen = screen_.data() + static_cast<size_t>(a.top) * width_ + a.left;
    if (disposal == DISPOSE_BACKGROUND) {
        // Viewers clear to transparency rather than to the background colour
        // the header names, and so does this.
        for (unsigned y = 0; y < a.height; ++y)
            std::fill_n(screen + static_cast<size_t>(y) * width_, a.width, TransparentBlack);
    } else if (disposal == DISPOSE_PREVIOUS) {
        for (unsigned y = 0; y < a.height; ++y)
            std::copy_n(saved_.data() + static_cast<size_t>(y) * a.width, a.width,
                        screen + static_cast<size_t>(y) * width_);
    }
}

bool GifAnimation::Advance(StreamDamage& damage) {
    damage = StreamDamage{};
    if (!gif_) return false;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
            // A file that ends where the next block would begin has lost no
            // more than its trailer: every image before is whole.
            if (gif_->Error == D_GIF_ERR_READ_FAILED) return false;
            return Fail(damage);
        }
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return DrawImage(damage);
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* data = nullptr;
        if (DGifGetExtension(gif_, &code, &data) == GIF_ERROR) return Fail(damage);
        if (code == GRAPHICS_EXT_FUNC_CODE && data && data[0] >= 4) {
            GraphicsControlBlock control;
            DGifExtensionToGCB(data[0], data + 1, &control);
            disposal_ = control.DisposalMode;
            transparent_ = control.TransparentColor;
        }
        while (data)
            if (DGifGetExtensionNext(gif_, &data) == GIF_ERROR) return Fail(damage);
    }
}

bool GifAnimation::DrawImage(StreamDamage& damage) {
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return Fail(damage);
    const GifImageDesc& desc = gif_->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif_->SColorMap;
    if (!map) {
        damage.reason = "no colour table";
        return false;
    }
    uint32_t lookup[256];
    for (int i = 0; i < 256; ++i) {
        if (i < map->ColorCount) {
            const GifColorType& c = map->Colors[i];
            lookup[i] = (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
        } else {
            lookup[i] = 0;  // an index beyond the table: black, as the image library reads it
        }
    }
    if (transparent_ >= 0 && transparent_ < 256) lookup[transparent_] = Leave;

    Dispose();
    const unsigned imageWidth = static_cast<unsigned>(std::max(0, desc.Width));
    const unsigned imageHeight = static_cast<unsigned>(std::max(0, desc.Height));
    const unsigned left = static_cast<unsigned>(std::max(0, desc.Left));
    const unsigned top = static_cast<unsigned>(std::max(0, desc.Top));
    Area area;
    area.left = std::min(left, width_);
    area.top = std::min(top, height_);
    area.width = std::min(imageWidth, width_ - area.left);
    area.height = std::min(imageHeight, height_ - area.top);
    uint32_t* screen = screen_.data() + static_cast<size_t>(area.top) * width_ + area.left;
    if (disposal_ == DISPOSE_PREVIOUS) {
        saved_.resize(static_cast<size_t>(area.width) * area.height);
        for (unsigned y = 0; y < area.height; ++y)
            std::copy_n(screen + static_cast<size_t>(y) * width_, area.width,
                        saved_.data() + static_cast<size_t>(y) * area.width);
    }
    row_.resize(std::max(1u, imageWidth));
    for (unsigned i = 0; i < imageHeight; ++i) {
        if (DGifGetLine(gif_, row_.data(), static_cast<int>(imageWidth)) == GIF_ERROR) return Fail(damage);
        const unsigned y = desc.Interlace ? InterlacedRow(i, imageHeight) : i;
        if (y >= area.height) continue;
        uint32_t* out = screen + static_cast<size_t>(y) * width_;
        for (unsigned x = 0; x < area.width; ++x) {
            const uint32_t colour = lookup[row_[x]];
            if (colour != Leave) out[x] = colour;
        }
    }
    pendingDisposal_ = disposal_;
    pendingArea_ = area;
    disposal_ = 0;
    transparent_ = -1;
    // giflib keeps a record of every image read; only the current one is
    // wanted, so an animation of any length holds one.
    GifFreeSavedImages(gif_);
    gif_->ImageCount = 0;
    return true;
}

bool GifAnimation::CopyTo(uint32_t* out, StreamDamage&) const {
    std::copy(screen_.begin(), screen_.end(), out);
    return true;
}
