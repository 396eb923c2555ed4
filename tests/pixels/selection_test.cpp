// The storage classes and the choice among them: each class against its
// listed size, allowance and methods, the choice for every mask against a
// brute-force search over the listing, and the classes' answers against the
// pixel types that provide each method.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "pixels/array256.h"
#include "pixels/average.h"
#include "pixels/first_last.h"
#include "pixels/implementations.h"
#include "pixels/most_used.h"
#include "pixels/solid.h"
#include "pixels/tiny_average.h"

namespace {

struct Listed {
    const char* name;
    unsigned size, dynamicSize, provided;
};

const Listed kListing[] = {
    {"Last", 4, 0, 0x002},
    {"First", 4, 0, 0x001},
    {"First+Last", 8, 0, 0x003},
    {"TinyAverage", 8, 0, 0x040},
    {"Solid", 12, 0, 0x004},
    {"TinyAverage+Last", 12, 0, 0x042},
    {"TinyAverage+First", 12, 0, 0x041},
    {"Solid+Last", 16, 0, 0x006},
    {"Solid+First", 16, 0, 0x005},
    {"TinyAverage+First+Last", 16, 0, 0x043},
    {"Average", 16, 0, 0x020},
    {"Solid+First+Last", 20, 0, 0x007},
    {"TinyAverage+Solid", 20, 0, 0x044},
    {"Average+Last", 20, 0, 0x022},
    {"Average+First", 20, 0, 0x021},
    {"TinyAverage+Solid+Last", 24, 0, 0x046},
    {"TinyAverage+Solid+First", 24, 0, 0x045},
    {"Average+First+Last", 24, 0, 0x023},
    {"Average+TinyAverage", 24, 0, 0x060},
    {"TinyAverage+Solid+First+Last", 28, 0, 0x047},
    {"Average+Solid", 28, 0, 0x024},
    {"Average+TinyAverage+Last", 28, 0, 0x062},
    {"Average+TinyAverage+First", 28, 0, 0x061},
    {"MostUsed", 12, 16, 0x3E0},
    {"Average+Solid+Last", 32, 0, 0x026},
    {"Average+Solid+First", 32, 0, 0x025},
    {"Average+TinyAverage+First+Last", 32, 0, 0x063},
    {"MostUsed+Last", 16, 16, 0x3E2},
    {"MostUsed+First", 16, 16, 0x3E1},
    {"Average+Solid+First+Last", 36, 0, 0x027},
    {"Average+TinyAverage+Solid", 36, 0, 0x064},
    {"MostUsed+First+Last", 20, 16, 0x3E3},
    {"Average+TinyAverage+Solid+Last", 40, 0, 0x066},
    {"Average+TinyAverage+Solid+First", 40, 0, 0x065},
    {"MostUsed+Solid", 24, 16, 0x3E4},
    {"ChangeLog", 12, 32, 0x1FFF},
};

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override { gSettings = Settings{}; }
    void TearDown() override { gSettings = Settings{}; }

    // Settings whose run mask is exactly `mask` (the background methods take
    // its lowest method).
    static void RequestMask(unsigned mask) {
        int low = __builtin_ctz(mask);
        gSettings.pixels.BgMethod = gSettings.pixels.BgMethod0 = gSettings.pixels.BgMethod1 = low;
        gSettings.pixels.PixelMethods = mask;
    }
};

TEST_F(SelectionTest, ClassesMatchTheirListing) {
    std::map<std::string, const PixelImplementation*> byName;
    for (const PixelImplementation& impl : AllPixelImplementations()) {
        ASSERT_TRUE(byName.emplace(impl.Name(), &impl).second) << impl.Name();
        // The name text is built once and kept.
        EXPECT_EQ(impl.Name(), impl.Name());
    }
    ASSERT_EQ(byName.size(), std::size(kListing));
    for (const Listed& row : kListing) {
        auto it = byName.find(row.name);
        ASSERT_NE(it, byName.end()) << row.name;
        EXPECT_EQ(it->second->Size, row.size) << row.name;
        EXPECT_EQ(it->second->DynamicSize, row.dynamicSize) << row.name;
        EXPECT_EQ(it->second->Provided, row.provided) << row.name;
    }
}

TEST_F(SelectionTest, ChoiceIsTheUniqueCheapestCoveringClassForEveryMask) {
    for (unsigned mask = 1; mask <= 0x1FFF; ++mask) {
        const Listed* best = nullptr;
        bool tie = false;
        for (const Listed& row : kListing) {
            if ((row.provided & mask) != mask) continue;
            unsigned cost = row.size + row.dynamicSize;
            unsigned bestCost = best ? best->size + best->dynamicSize : ~0u;
            if (cost < bestCost) {
                best = &row;
                tie = false;
            } else if (cost == bestCost) {
                tie = true;
            }
        }
        ASSERT_NE(best, nullptr);
        ASSERT_FALSE(tie) << std::hex << mask;
        RequestMask(mask);
        ASSERT_EQ(RunMethodMask(gSettings.pixels), mask);
        ASSERT_STREQ(PixelImplementationFor(gSettings.pixels).Name(), best->name) << std::hex << mask;
    }
}

TEST_F(SelectionTest, ExampleRequests) {
    struct Case {
        unsigned methods;
        int bg, bg0, bg1;
        const char* expected;
    };
    const Case cases[] = {
        {0x100, MostUsed, MostUsed, MostUsed, "MostUsed"},
        {0x020, MostUsed, MostUsed, MostUsed, "MostUsed"},
        {0x020, Average, Average, Average, "Average"},
        {0x002, Last, Last, Last, "Last"},
        {0x003, First, First, First, "First+Last"},
        {0x044, Solid, Solid, Solid, "TinyAverage+Solid"},
        {0x027, First, First, First, "Average+Solid+First+Last"},
        {0x067, First, First, First, "ChangeLog"},
        {0x060, Average, Average, Average, "Average+TinyAverage"},
        {0x065, First, First, First, "Average+TinyAverage+Solid+First"},
        {0x001, MostUsed, MostUsed, MostUsed, "MostUsed+First"},
        {0x003, MostUsed, MostUsed, MostUsed, "MostUsed+First+Last"},
        {0x004, MostUsed, MostUsed, MostUsed, "MostUsed+Solid"},
        {0x005, MostUsed, MostUsed, MostUsed, "ChangeLog"},
        {0x008, First, First, First, "ChangeLog"},
        {0x400, MostUsed, MostUsed, MostUsed, "ChangeLog"},
        {0x400, MostUsed, Last, MostUsed, "ChangeLog"},  // mask 0x502
        // No class combines MostUsed with Solid and First or Last.
        {0x001, MostUsed, Last, Solid, "ChangeLog"},
        // A shift count taken modulo 32: method 40 is bit 8.
        {0x001, 40, 40, 40, "MostUsed+First"},
    };
    for (const Case& c : cases) {
        gSettings.pixels.PixelMethods = c.methods;
        gSettings.pixels.BgMethod = c.bg;
        gSettings.pixels.BgMethod0 = c.bg0;
        gSettings.pixels.BgMethod1 = c.bg1;
        EXPECT_STREQ(PixelImplementationFor(gSettings.pixels).Name(), c.expected) << std::hex << RunMethodMask(gSettings.pixels);
    }
}

TEST_F(SelectionTest, MasksNoClassCoversFallBackToTheChangeLog) {
    gSettings.pixels.BgMethod = 20;  // out of range: bit 20, provided by nobody
    EXPECT_STREQ(PixelImplementationFor(gSettings.pixels).Name(), "ChangeLog");
    gSettings.pixels.BgMethod = -1;
    EXPECT_STREQ(PixelImplementationFor(gSettings.pixels).Name(), "ChangeLog");
}

TEST_F(SelectionTest, BlocksAreMadeByTheChosenClass) {
    gSettings.pixels.PixelMethods = MethodBit(Average) | MethodBit(TinyAverage);
    gSettings.pixels.BgMethod = gSettings.pixels.BgMethod0 = gSettings.pixels.BgMethod1 = Average;
    PixelBlockPtr block;
    block.EnsureCreated(gSettings.pixels);
    const uint32_t colours[] = {0x0000FF, 0x000000};
    for (unsigned f = 0; f < 2; ++f) block->PutPixel(5, colours[f], f);
    EXPECT_EQ(block->GetPixel(Average, 5, 0), 0x000080u);
    EXPECT_EQ(block->GetPixel(TinyAverage, 5, 0), 0x00007Fu);
}

// Every class answers each method it provides like the pixel type that
// provides it, fed the same colours one frame apart.
TEST_F(SelectionTest, EveryClassAnswersItsMethodsLikeTheProvidingType) {
    const std::vector<uint32_t> colours = {0x102030, 0x102030, 0x00FF00, 0x102030, 0x0000FF,
                                           0x0000FF, 0x0000FF, 0x00FF00, 0x40102030};
    EntryPool<MostUsedEntry> listPool;
    EntryPool<NoEntry> pool;
    FirstPixel first;
    LastPixel last;
    SolidPixel solid;
    AveragePixel average;
    TinyAveragePixel tiny;
    MostUsedPixel most;
    for (unsigned f = 0; f < colours.size(); ++f) {
        first.Set(colours[f], f, pool, gSettings.pixels);
        last.Set(colours[f], f, pool, gSettings.pixels);
        solid.Set(colours[f], f, pool, gSettings.pixels);
        average.Set(colours[f], f, pool, gSettings.pixels);
        tiny.Set(colours[f], f, pool, gSettings.pixels);
        most.Set(colours[f], f, listPool, gSettings.pixels);
    }
    std::map<int, uint32_t> plain = {
        {First, first.Get(First, 0, pool, gSettings.pixels)},        {Last, last.Get(Last, 0, pool, gSettings.pixels)},
        {Solid, solid.Get(Solid, 0, pool, gSettings.pixels)},        {Average, average.Get(Average, 0, pool, gSettings.pixels)},
        {TinyAverage, tiny.Get(TinyAverage, 0, pool, gSettings.pixels)}};
    std::map<int, uint32_t> fromList = {
        {Average, most.Get(Average, 0, listPool, gSettings.pixels)},     {TinyAverage, most.Get(TinyAverage, 0, listPool, gSettings.pixels)},
        {ActionAvg, most.Get(ActionAvg, 0, listPool, gSettings.pixels)}, {MostUsed, most.Get(MostUsed, 0, listPool, gSettings.pixels)},
        {LeastUsed, most.Get(LeastUsed, 0, listPool, gSettings.pixels)}};
    ASSERT_EQ(fromList[MostUsed], 0x0000FFu);
    ASSERT_EQ(plain[Solid], 0x102030u);  // its run of two was not beaten: the blue run was broken

    for (const PixelImplementation& impl : AllPixelImplementations()) {
        std::unique_ptr<Array256x256of_Base> block(impl.Create(gSettings.pixels));
        for (unsigned f = 0; f < colours.size(); ++f) block->PutPixel(300, colours[f], f);
        bool hasList = impl.Provided & MethodBit(MostUsed);
        bool isLog = impl.Provided == AllMethodsMask;
        for (int method = 0; method <= LeastUsed; ++method) {
            if (!(impl.Provided & MethodBit(method))) continue;
            if (method == FirstNMost || method == LastNMost) continue;
            // The log's TinyAverage weighs by run length, so it has no plain twin.
            if (isLog && method == TinyAverage) continue;
            uint32_t expected = (hasList && fromList.count(method)) ? fromList[method]
                                : plain.count(method)              ? plain[method]
                                                                   : fromList[method];
            EXPECT_EQ(block->GetPixel(method, 300, 0), expected) << impl.Name() << " method " << method;
        }
        // An untouched pixel of any class is empty.
        EXPECT_EQ(block->GetPixel(__builtin_ctz(impl.Provided), 301, 0), NoPixel) << impl.Name();
    }
}

}  // namespace
