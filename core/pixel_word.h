// The 32-bit pixel word shared by the whole program: 0xAARRGGBB with blue in
// bits 0-7, green 8-15, red 16-23 and a 7-bit alpha byte (0 opaque ...
// 127 fully transparent, as gd's truecolour pixels have it). A mask marks a
// hidden pixel by setting the top byte to 0xFF.
#pragma once

#include <cstdint>

// The canvas's word for "no colour recorded here". It is also a legal input
// colour (alpha 31); such an input reads back as no colour afterwards.
constexpr uint32_t NoPixel = 0x1FF307FEu;

// Fully transparent black: what the writers put where nothing is known.
constexpr uint32_t TransparentBlack = 0x7F000000u;

// Words at or above 0x7F000000 (fully transparent, or masked with top byte
// 0xFF) carry no data and are never recorded on the canvas.
constexpr bool IsRecordable(uint32_t word) { return word <= 0x7EFFFFFFu; }

// Only fully opaque words count as evidence for alignment and as sources for
// the mask fills; a partly transparent pixel shows a mix of unknown colours.
constexpr bool IsOpaque(uint32_t word) { return (word >> 24) == 0; }

// Alpha 127: nothing of the pixel shows (what GIF stores as its transparent
// entry).
constexpr bool IsFullyTransparent(uint32_t word) { return (word >> 24) == 127; }

// The 8-bit alpha (255 opaque) that image files store for a 7-bit one:
// repeating the top bit as the lowest maps 0 to 255 and 127 to 0 exactly,
// and reading the file back with gd gives the 7-bit value again.
constexpr uint8_t EightBitAlpha(unsigned alpha7) { return static_cast<uint8_t>(255 - ((alpha7 << 1) + (alpha7 >> 6))); }
// The 7-bit transparency of an 8-bit opacity, as the image library makes it
// from a PNG's alpha.
constexpr unsigned SevenBitAlpha(unsigned opacity8) { return 127u - (opacity8 >> 1); }

constexpr unsigned RedOf(uint32_t w) { return (w >> 16) & 0xFF; }
constexpr unsigned GreenOf(uint32_t w) { return (w >> 8) & 0xFF; }
constexpr unsigned BlueOf(uint32_t w) { return w & 0xFF; }
constexpr unsigned AlphaOf(uint32_t w) { return w >> 24; }
