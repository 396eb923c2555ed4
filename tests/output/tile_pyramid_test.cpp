// The tile pyramid against a plain model: every tile of every level equals
// the crop of that level's picture, each level is the 2x2 vote of the one
// below, and exactly the tiles that hold a covered pixel are made, whatever
// the number of rows handed in at a time.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "core/pixel_word.h"
#include "output/tile_pyramid.h"
#include "tests/support/vote_model.h"

namespace {

// Checks TilePyramid against a slow, plain model. Build hands a picture over in batches of rows
// and collects the tiles from the callback in a map keyed by level, column and row.
// ExpectMatchesModel then walks from the deepest level, which is the picture itself, up to level
// 0, cuts each tile out of the model's picture and halves that picture by vote between levels. The
// vote and the stop after a failed tile have tests of their own.
constexpr unsigned T = TilePyramid::TileSize;

using Picture = testsupport::VotePicture;

// The level above by the rule, one pixel at a time.
Picture Halve(const Picture& p) {
    // The predicate tells the model which words have no vote.
    return testsupport::HalveByVote(p, [](uint32_t c) { return c == NoPixel; });
}

using Tiles = std::map<std::tuple<unsigned, unsigned, unsigned>, std::vector<uint32_t>>;

Tiles Build(const Picture& p, unsigned rowsAtATime) {
    Tiles tiles;
    TilePyramid pyramid(p.width, p.height, NoPixel, [&](unsigned z, unsigned x, unsigned y, const uint32_t* px) {
        // emplace reports false for a key already present, which catches a tile delivered twice.
        // The pixels are copied, so nothing depends on the pointer after the callback returns.
        EXPECT_TRUE(tiles.emplace(std::make_tuple(z, x, y), std::vector<uint32_t>(px, px + T * T)).second)
            << "tile made twice: " << z << "/" << y << "/" << x;
        return true;
    });
    // The last batch is cut to the rows that remain: a picture one row high, fed 7 at a time,
    // hands over min(7, 1) = 1 row.
    for (unsigned y = 0; y < p.height; y += rowsAtATime)
        EXPECT_TRUE(pyramid.AddRows(&p.words[static_cast<size_t>(y) * p.width], std::min(rowsAtATime, p.height - y),
                                    p.width));
    // Comes after the last row and before the map is read, as tiles may still be delivered here.
    EXPECT_TRUE(pyramid.Finish());
    return tiles;
}

void ExpectMatchesModel(const Picture& picture, unsigned rowsAtATime) {
    const Tiles tiles = Build(picture, rowsAtATime);
    const unsigned levels = TilePyramid::LevelCount(picture.width, picture.height);
    Picture level = picture;
    size_t expected = 0;
    // Tests z before decrementing it, so the unsigned counter runs from levels - 1 down to 0 and
    // stops without wrapping.
    for (unsigned z = levels; z-- > 0;) {
        // Counts a partly filled tile at the edge too: a height of T + 1 gives ty = 0 and 1.
        for (unsigned ty = 0; ty * T < level.height; ++ty)
            for (unsigned tx = 0; tx * T < level.width; ++tx) {
                std::vector<uint32_t> crop(T * T);
                bool covered = false;
                for (unsigned y = 0; y < T; ++y)
                    for (unsigned x = 0; x < T; ++x) {
                        // Tiles at the right and bottom edges can reach past the picture, so at is
                        // also asked for positions outside it.
                        crop[y * T + x] = level.at(tx * T + x, ty * T + y);
                        covered |= crop[y * T + x] != NoPixel;
                    }
                const auto found = tiles.find({z, tx, ty});
                // A tile without a single covered pixel must be absent, not delivered blank.
                if (!covered) {
                    EXPECT_EQ(found, tiles.end()) << "empty tile made: " << z << "/" << ty << "/" << tx;
                    continue;
                }
                ++expected;
                ASSERT_NE(found, tiles.end()) << "missing tile " << z << "/" << ty << "/" << tx;
                EXPECT_EQ(found->second, crop) << "tile " << z << "/" << ty << "/" << tx;
            }
        if (z == 0) {
            EXPECT_LE(std::max(level.width, level.height), T) << "level 0 is one tile";
        }
        level = Halve(level);
    }
    // The loops only look up tiles the model knows; the total also catches extra ones at other
    // levels or positions.
    EXPECT_EQ(tiles.size(), expected);
}

// A picture of a few colours (so that votes have majorities and ties), with
// the pixels `hole` says are uncovered.
template <typename Hole>
Picture Make(unsigned width, unsigned height, Hole hole, unsigned seed = 1) {
    // Seeded by the caller, so a failing picture comes out the same on the next run.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, 3);
    const uint32_t colours[4] = {0x102030, 0xA0B0C0, 0x00FF00, 0x7F000000};
    Picture p{width, height, {}, NoPixel};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) p.words.push_back(hole(x, y) ? NoPixel : colours[pick(random)]);
    return p;
}

TEST(TilePyramid, TilesFollowThePictureAndTheVote) {
    const auto none = [](unsigned, unsigned) { return false; };
    struct Case {
        const char* name;
        Picture picture;
    } cases[] = {
        {"one pixel", Make(1, 1, none)},
        {"exactly one tile", Make(T, T, none)},
        {"one pixel wider than a tile", Make(T + 1, T, none)},
        {"one pixel taller than a tile", Make(T, T + 1, none)},
        {"odd sizes over three levels", Make(3 * T + 7, 2 * T - 3, none, 2)},
        // Covered only along the left and bottom edges: most tiles are empty.
        {"sparse L shape", Make(5 * T + 10, 4 * T + 3, [](unsigned x, unsigned y) { return x >= 40 && y < 4 * T - 20; })},
        {"holes", Make(2 * T + 50, T + 70, [](unsigned x, unsigned y) { return (x / 37 + y / 23) % 3 == 0; }, 3)},
    };
    // The batch size must not change the result, so every picture is fed in single rows, in small
    // batches, in whole tile heights and in batches taller than a tile.
    for (const Case& c : cases)
        for (unsigned rows : {1u, 7u, T, 3 * T}) {
            SCOPED_TRACE(std::string(c.name) + ", rows at a time " + std::to_string(rows));
            ExpectMatchesModel(c.picture, rows);
        }
}

TEST(TilePyramid, VoteIgnoresUncoveredAndTakesTheFirstOfATie) {
    const uint32_t a = 0x111111, b = 0x222222, u = NoPixel;
    struct Case {
        uint32_t p[4];
        uint32_t expected;
    } cases[] = {{{a, b, b, a}, a}, {{b, a, a, b}, b}, {{a, b, b, u}, b}, {{u, u, u, u}, u},
                 {{u, u, u, b}, b}, {{a, u, b, u}, a}, {{u, b, a, a}, a}};
    // The array order decides ties: b, a, a, b has two of each, and b comes first. In a, u, b, u
    // the two uncovered words do not count, so a and b tie at one vote and a wins.
    for (const Case& c : cases)
        EXPECT_EQ(TilePyramid::Vote(c.p[0], c.p[1], c.p[2], c.p[3], u), c.expected)
            << std::hex << c.p[0] << " " << c.p[1] << " " << c.p[2] << " " << c.p[3];
}

TEST(TilePyramid, AFailedTileStopsThePyramid) {
    const Picture p = Make(3 * T, 3 * T, [](unsigned, unsigned) { return false; });
    unsigned made = 0;
    TilePyramid pyramid(p.width, p.height, NoPixel, [&](unsigned, unsigned, unsigned, const uint32_t*) {
        // Accepts the first tile and refuses the second. The picture has nine tiles at its deepest
        // level alone, so a count that stays at 2 shows that nothing was delivered after the
        // refusal, not even by Finish.
        return ++made < 2;
    });
    EXPECT_FALSE(pyramid.AddRows(p.words.data(), p.height, p.width));
    EXPECT_FALSE(pyramid.Finish());
    EXPECT_EQ(made, 2u);
}

}  // namespace
