#include <gtest/gtest.h>

#include <vector>

#include "align/features.h"
#include "core/pixel_word.h"
#include "tests/align/world.h"

namespace {

using aligntest::Grey;

Signature Sig(std::initializer_list<unsigned> bytes) {
    Signature s;
    unsigned i = 0;
    for (unsigned b : bytes) {
        (i < 8 ? s.lo : s.hi) |= static_cast<uint64_t>(b) << (8 * (i % 8));
        ++i;
    }
    return s;
}

// A picture of uniform grey rows: row r has luma rows[r] across the width.
std::vector<uint32_t> Rows(unsigned w, std::initializer_list<unsigned> rows) {
    std::vector<uint32_t> v;
    for (unsigned level : rows) v.insert(v.end(), w, Grey(level));
    return v;
}

TEST(Luma, WeightsRedGreenBlueAndRounds) {
    struct Case { uint32_t word; unsigned luma; };
    const Case cases[] = {
        {0x000000, 0},   {0xFFFFFF, 255}, {0xFF0000, 76}, {0x00FF00, 151},
        {0x0000FF, 28},  {0x808080, 128}, {0x010101, 1},  {0x000001, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Luma(c.word), c.luma) << std::hex << c.word;
}

TEST(SignatureOrder, ComparesEachHalfAsALittleEndianNumber) {
    Signature byte0 = Sig({1}), byte7 = Sig({0, 0, 0, 0, 0, 0, 0, 1}), byte8 = Sig({0, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_TRUE(byte0 < byte7);   // byte 7 is the most significant of the first half
    EXPECT_TRUE(byte8 < byte0);   // the first half decides before the second
    EXPECT_TRUE(Sig({200}) < Sig({0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(byte0 < byte0);
    EXPECT_EQ(byte7.Byte(7), 1u);
    EXPECT_EQ(byte8.Byte(8), 1u);
}

TEST(ExtractFeatures, EveryValidWindowInRowOrderWithItsLumaRows) {
    // 5 x 4 picture: two windows per row of windows, one row of windows.
    std::vector<uint32_t> pic(5 * 4);
    for (unsigned i = 0; i < pic.size(); ++i) pic[i] = Grey(10 + i);
    const auto features = ExtractFeatures(pic.data(), 100, -7, 5, 4, 1, 1);
    ASSERT_EQ(features.size(), 2u);
    EXPECT_EQ(features[0].x, 100);
    EXPECT_EQ(features[0].y, -7);
    EXPECT_EQ(features[1].x, 101);
    EXPECT_EQ(features[1].y, -7);
    for (unsigned k = 0; k < 2; ++k)
        for (unsigned b = 0; b < 16; ++b)
            EXPECT_EQ(features[k].signature.Byte(b), 10 + (b / 4) * 5 + b % 4 + k) << k << " byte " << b;
}

TEST(ExtractFeatures, AnyNonOpaqueWordInvalidatesTheWindowsThatHoldIt) {
    const uint32_t spoilers[] = {TransparentBlack, 0x01000000, 0x7EFFFFFF, 0xFF123456, NoPixel};
    for (uint32_t bad : spoilers) {
        // 6 x 4: windows at x = 0, 1, 2; a bad pixel at x = 1 spoils the first two.
        auto pic = aligntest::View(0, 0, 6, 4);
        pic[2 * 6 + 1] = bad;
        const auto features = ExtractFeatures(pic.data(), 0, 0, 6, 4, 1, 1);
        ASSERT_EQ(features.size(), 1u) << std::hex << bad;
        EXPECT_EQ(features[0].x, 2);
    }
}

TEST(ExtractFeatures, PicturesNarrowerOrLowerThanAWindowHaveNone) {
    const auto pic = aligntest::View(0, 0, 8, 8);
    const unsigned sizes[][2] = {{3, 8}, {8, 3}, {0, 0}, {3, 3}};
    for (const auto& s : sizes) {
        EXPECT_TRUE(ExtractFeatures(pic.data(), 0, 0, s[0], s[1], 1, 1).empty());
        EXPECT_TRUE(ExtractFeatures(pic.data(), 0, 0, s[0], s[1], 32, 32).empty());
    }
}

// One cell spanning the picture: the rarest signature, the lower one among
// equally rare ones, at its first row-major position.
TEST(ExtractFeatures, CellKeepsItsRarestSignature) {
    struct Case {
        const char* what;
        std::initializer_list<unsigned> rows;
        int y;  // row of the expected window (x is 0: the pictures are 4 wide)
    };
    const Case cases[] = {
        // Windows at y = 0 and 1 occur once each. Byte 7 (row 1) decides:
        // 10 < 20 so the window at 0 is lower, though its byte 0 is higher.
        {"lower by byte 7", {200, 10, 20, 30, 40}, 0},
        {"lower by byte 7, second", {10, 20, 10, 30, 40}, 1},
        // a,b,a,b,a,b: windows 0 and 2 are equal, window 1 occurs once and
        // wins although its signature is the higher one.
        {"rarest beats lower", {100, 50, 100, 50, 100, 50}, 1},
        // All windows equal: the first position.
        {"all equal", {7, 7, 7, 7, 7, 7}, 0},
    };
    for (const Case& c : cases) {
        const auto pic = Rows(4, c.rows);
        const unsigned h = static_cast<unsigned>(c.rows.size());
        const auto features = ExtractFeatures(pic.data(), 0, 0, 4, h, 64, 64);
        ASSERT_EQ(features.size(), 1u) << c.what;
        EXPECT_EQ(features[0].x, 0) << c.what;
        EXPECT_EQ(features[0].y, c.y) << c.what;
        EXPECT_EQ(features[0].signature.Byte(0), *(c.rows.begin() + c.y)) << c.what;
        EXPECT_EQ(features[0].signature.Byte(12), *(c.rows.begin() + c.y + 3)) << c.what;
    }
}

// A row of flat colour repeats one signature window after window, and
// each of them counts: the flat windows of the top row (five of them) lose
// to the once-seen windows below, though their signature is the lowest.
TEST(ExtractFeatures, EveryWindowOfARunCounts) {
    std::vector<uint32_t> pic(8 * 5, Grey(100));
    for (unsigned x = 0; x < 8; ++x) pic[4 * 8 + x] = Grey(200 + 5 * x);
    const auto features = ExtractFeatures(pic.data(), 0, 0, 8, 5, 64, 64);
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].x, 0);
    EXPECT_EQ(features[0].y, 1);
    EXPECT_EQ(features[0].signature.Byte(12), 200u);
}

TEST(ExtractFeatures, InvalidWindowsCountAsTheZeroSignature) {
    // Flat grey 8 x 8 with NoPixel in the bottom-right corner: only the
    // window at (4, 4) holds it, so the zero signature is the rarest.
    std::vector<uint32_t> pic(64, Grey(90));
    pic[63] = NoPixel;
    auto features = ExtractFeatures(pic.data(), 0, 0, 8, 8, 16, 16);
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].x, 4);
    EXPECT_EQ(features[0].y, 4);
    EXPECT_EQ(features[0].signature, Signature{});

    // Nothing valid at all: the zero signature at the cell's first window.
    std::vector<uint32_t> empty(64, NoPixel);
    features = ExtractFeatures(empty.data(), 10, 20, 8, 8, 2, 3);
    ASSERT_FALSE(features.empty());
    EXPECT_EQ(features[0].x, 10);
    EXPECT_EQ(features[0].y, 20);
    EXPECT_EQ(features[0].signature, Signature{});
}

TEST(ExtractFeatures, OneFeaturePerCellOfWindowPositions) {
    const auto block = aligntest::View(3, 5, 256, 256);
    struct Case { unsigned cw, ch; size_t count; };
    // 253 window positions per side: 8 cells of 32 (the last holds 29),
    // 4 of 64, one of 1024, 253 of 1.
    const Case cases[] = {{32, 32, 64}, {64, 32, 32}, {1024, 1024, 1}, {1024, 1, 253}, {0, 1024, 253}};
    for (const Case& c : cases) {
        const auto features = ExtractFeatures(block.data(), 256, 512, 256, 256, c.cw, c.ch);
        ASSERT_EQ(features.size(), c.count) << c.cw << "x" << c.ch;
        for (const Feature& f : features) {
            ASSERT_GE(f.x, 256);
            ASSERT_LE(f.x, 256 + 252);
            ASSERT_GE(f.y, 512);
            ASSERT_LE(f.y, 512 + 252);
        }
    }
    // Every window of this world is unique, so a cell's pick is the lowest
    // signature of the cell: check the first cell by brute force.
    const auto all = ExtractFeatures(block.data(), 0, 0, 256, 256, 1, 1);
    const Feature* lowest = nullptr;
    for (const Feature& f : all)
        if (f.x < 32 && f.y < 32 && (!lowest || f.signature < lowest->signature)) lowest = &f;
    const auto cells = ExtractFeatures(block.data(), 0, 0, 256, 256, 32, 32);
    ASSERT_NE(lowest, nullptr);
    EXPECT_EQ(cells[0].x, lowest->x);
    EXPECT_EQ(cells[0].y, lowest->y);
    EXPECT_EQ(cells[0].signature, lowest->signature);
}

}  // namespace
