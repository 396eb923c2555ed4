// Exact GIF palettes for pictures of few colours, gd's reduction with a kept
// transparent entry for the rest.
//
// gd's own reduction (gdImageTrueColorToPalette) quantises through a coarse
// histogram even when a picture has far fewer than 256 colours, so such
// pictures would come out with shifted colours; and fully transparent pixels
// would become an opaque near-black entry. Both are handled here.

#include "output/gif_palette.h"

#include <array>
#include <cstdint>
#include <vector>

#include "core/pixel_word.h"

namespace {

constexpr uint32_t kHoleKey = 0x7F000000u;  // every fully transparent word
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;


// The colour a word stands for in a GIF: its RGB, or the one hole key.
uint32_t GifKey(uint32_t word) { return IsFullyTransparent(word) ? kHoleKey : (word & 0xFFFFFFu); }

// Colour key -> palette index for at most 256 colours, open addressing.
class SmallColorTable {
public:
    SmallColorTable() { keys_.fill(kEmptySlot); }
    // Index of key, or -1 with *slot set to where it would go.
    int Find(uint32_t key, unsigned* slot) const {
        unsigned s = (key * 2654435761u) >> (32 - kBits);
        while (keys_[s] != kEmptySlot) {
            if (keys_[s] == key) return index_[s];
            s = (s + 1) & (kSize - 1);
        }
        *slot = s;
        return -1;
    }
    void Insert(unsigned slot, uint32_t key, int index) {
        keys_[slot] = key;
        index_[slot] = static_cast<uint8_t>(index);
    }

private:
    static constexpr unsigned kBits = 9;  // 512 slots: never more than half full
    static constexpr unsigned kSize = 1u << kBits;
    std::array<uint32_t, kSize> keys_;
    std::array<uint8_t, kSize> index_;
};

// gd's reduction, in place. All holes are made one word that gd is told is
// the transparent colour, which keeps them out of the colour statistics and
// gives them their own entry (hence 255 colours when there are holes);
// partial alpha is dropped first so that it spends no palette entries.
gdImagePtr ReducedPalette(gdImagePtr image) {
    const int width = gdImageSX(image), height = gdImageSY(image);
    // Where the holes are, so that they end up transparent even if this gd
    // does not honour the transparent colour while reducing.
    std::vector<uint64_t> holes((static_cast<size_t>(width) * height + 63) / 64);
    bool anyHole = false;
    for (int y = 0; y < height; ++y) {
        int* row = image->tpixels[y];
        for (int x = 0; x < width; ++x) {
            const uint32_t w = static_cast<uint32_t>(row[x]);
            if (IsFullyTransparent(w)) {
                row[x] = static_cast<int>(kHoleKey);
                const size_t i = static_cast<size_t>(y) * width + x;
                holes[i / 64] |= uint64_t{1} << (i % 64);
                anyHole = true;
            } else {
                row[x] = static_cast<int>(w & 0xFFFFFFu);
            }
        }
    }
    if (anyHole) gdImageColorTransparent(image, static_cast<int>(kHoleKey));
    if (!gdImageTrueColorToPalette(image, 0, anyHole ? gdMaxColors - 1 : gdMaxColors) ||
        gdImageTrueColor(image))
        return image;
    if (!anyHole) return image;

    int transparent = gdImageGetTransparent(image);
    if (transparent < 0 || transparent >= gdImageColorsTotal(image)) {
        transparent = gdImageColorAllocateAlpha(image, 0, 0, 0, gdAlphaTransparent);
        if (transparent < 0) return image;  // cannot happen: at most 255 entries were used
        gdImageColorTransparent(image, transparent);
    }
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image->pixels[y];
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            if (holes[i / 64] >> (i % 64) & 1) row[x] = static_cast<unsigned char>(transparent);
        }
    }
    return image;
}

// Writes the palette index of every pixel of the rows into the palette
// image, asking `indexOf` once per run of equal keys; null (the image
// destroyed) as soon as it answers -1.
template <class IndexOf>
gdImagePtr FillIndices(gdImagePtr palette, int width, int height, const GifWordRows& rows, IndexOf indexOf) {
    uint32_t lastKey = kEmptySlot;
    int lastIndex = 0;
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = rows(y);
        unsigned char* out = palette->pixels[y];
        for (int x = 0; x < width; ++x) {
            const uint32_t key = GifKey(in[x]);
            if (key != lastKey) {
                lastIndex = indexOf(key);
                if (lastIndex < 0) {
                    gdImageDestroy(palette);
                    return nullptr;
                }
                lastKey = key;
            }
            out[x] = static_cast<unsigned char>(lastIndex);
        }
    }
    return palette;
}

}  // namespace

// The holes count as one colour.
gdImagePtr ExactGifPaletteImage(int width, int height, const GifWordRows& rows) {
    gdImagePtr palette = gdImageCreate(width, height);
    if (!palette) return nullptr;
    SmallColorTable table;
    int colours = 0;
    return FillIndices(palette, width, height, rows, [&](uint32_t key) {
        unsigned slot = 0;
        int index = table.Find(key, &slot);
        if (index >= 0) return index;
        if (colours == gdMaxColors) return -1;
        const bool hole = key == kHoleKey;
        index = hole ? gdImageColorAllocateAlpha(palette, 0, 0, 0, gdAlphaTransparent)
                     : gdImageColorAllocateAlpha(palette, (key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF,
                                                 gdAlphaOpaque);
        if (hole) gdImageColorTransparent(palette, index);
        table.Insert(slot, key, index);
        ++colours;
        return index;
    });
}

gdImagePtr ToGifPaletteImage(gdImagePtr image) {
    if (!image || !gdImageTrueColor(image)) return image;
    // gd keeps a truecolour pixel as the int of its word.
    const GifWordRows rows = [image](int y) { return reinterpret_cast<const uint32_t*>(image->tpixels[y]); };
    if (gdImagePtr exact = ExactGifPaletteImage(gdImageSX(image), gdImageSY(image), rows)) {
        gdImageDestroy(image);
        return exact;
    }
    return ReducedPalette(image);
}
