// The storage classes and the choice among them: each class against its
// listed size, allowance and methods, the choice for every mask against a
// brute-force search over the listing, and the classes' answers against the
// pixel types that provide each method.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "pixels/array256.h"
#include "pixels/average.h"
#include "pixels/first_last.h"
#include "pixels/implementations.h"
#include "pixels/most_used.h"
#include "pixels/solid.h"
#include "pixels/tiny_average.h"
#include "pixels/pixel_methods.h"

namespace {

// The groups these tests hand to the code under test, reset by each fixture.
Settings testSettings;

// One expected row per storage class. The cost the tests compare is size plus dynamicSize, and
// provided holds one bit per PixelMethod, bit n for the method with value n.
struct Listed {
    const char* name;
    unsigned size, dynamicSize, provided;
};

// A combined class is the sum of its parts: TinyAverage+Solid+Last has size 8 + 12 + 4 = 24 and
// mask 0x040 | 0x004 | 0x002 = 0x046. Rows run in ascending cost, which is why MostUsed, at 12 +
// 16 = 28, follows the plain classes of size 28. ChangeLog, at 44, is the dearest row and the one
// whose mask has all thirteen bits, so a request that nothing cheaper covers ends there.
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

// testSettings is shared by the whole test program, so it goes back to defaults on both sides of
// each test; otherwise methods or backgrounds set by one test would widen the mask seen by the
// next.
class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override { testSettings = Settings{}; }
    void TearDown() override { testSettings = Settings{}; }

    // Settings whose run mask is exactly `mask` (the background methods take
    // its lowest method).
    static void RequestMask(unsigned mask) {
        // The backgrounds count towards the run mask too, so they have to name a method already in
        // it: for 0x044 the lowest set bit is 2, Solid, and nothing is added. The mask must not be
        // zero, because __builtin_ctz(0) is undefined.
        const PixelMethod low = static_cast<PixelMethod>(__builtin_ctz(mask));
        testSettings.pixels.BgMethod = testSettings.pixels.BgMethod0 = testSettings.pixels.BgMethod1 = low;
        testSettings.pixels.PixelMethods = mask;
    }
};

// Unique names, equal counts and a lookup of every row together pair classes and rows one to one,
// so a class added without a row fails here as surely as a changed size.
TEST_F(SelectionTest, ClassesMatchTheirListing) {
    std::map<std::string, const PixelImplementation*> byName;
    // The map keeps the address of each entry, so the loop has to bind by reference; a copy would
    // leave dangling pointers for the lookups below.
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

// Any change to a size or to the set of classes can shift the choice for some masks, so every
// non-empty mask is tried. For 0x044 the covering rows start with TinyAverage+Solid at 20, while
// MostUsed+Solid costs 24 + 16 = 40; for 0x105 ChangeLog is the only one that covers.
TEST_F(SelectionTest, ChoiceIsTheUniqueCheapestCoveringClassForEveryMask) {
    for (unsigned mask = 1; mask <= 0x1FFF; ++mask) {
        const Listed* best = nullptr;
        bool tie = false;
        for (const Listed& row : kListing) {
            if ((row.provided & mask) != mask) continue;
            unsigned cost = row.size + row.dynamicSize;
            // With no candidate yet the cost is the largest unsigned value, so the first covering
            // row is taken.
            unsigned bestCost = best ? best->size + best->dynamicSize : ~0u;
            if (cost < bestCost) {
                best = &row;
                // A tie counts only at the lowest cost, so a cheaper row clears one noted at a
                // higher cost.
                tie = false;
            } else if (cost == bestCost) {
                tie = true;
            }
        }
        ASSERT_NE(best, nullptr);
        // With two cheapest rows the expected name would depend on the order of the table, and the
        // comparison below would prove nothing.
        ASSERT_FALSE(tie) << std::hex << mask;
        RequestMask(mask);
        // Checks the setup first, so that a wrong mask is not mistaken for a wrong choice.
        ASSERT_EQ(RunMethodMask(testSettings.pixels), mask);
        ASSERT_STREQ(PixelImplementationFor(testSettings.pixels).Name(), best->name) << std::hex << mask;
    }
}

// Requests with separate backgrounds, which RequestMask cannot express. A background widens the
// mask even when the method is a plain one: Average (0x020) with MostUsed backgrounds gives 0x120,
// so MostUsed is expected and not the cheaper Average.
TEST_F(SelectionTest, ExampleRequests) {
    struct Case {
        unsigned methods;
        PixelMethod bg, bg0, bg1;
        const char* expected;
    };
    const Case cases[] = {
        {0x100, PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::MostUsed, "MostUsed"},
        {0x020, PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::MostUsed, "MostUsed"},
        {0x020, PixelMethod::Average, PixelMethod::Average, PixelMethod::Average, "Average"},
        {0x002, PixelMethod::Last, PixelMethod::Last, PixelMethod::Last, "Last"},
        {0x003, PixelMethod::First, PixelMethod::First, PixelMethod::First, "First+Last"},
        {0x044, PixelMethod::Solid, PixelMethod::Solid, PixelMethod::Solid, "TinyAverage+Solid"},
        {0x027, PixelMethod::First, PixelMethod::First, PixelMethod::First, "Average+Solid+First+Last"},
        {0x067, PixelMethod::First, PixelMethod::First, PixelMethod::First, "ChangeLog"},
        {0x060, PixelMethod::Average, PixelMethod::Average, PixelMethod::Average, "Average+TinyAverage"},
        {0x065, PixelMethod::First, PixelMethod::First, PixelMethod::First, "Average+TinyAverage+Solid+First"},
        {0x001, PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::MostUsed, "MostUsed+First"},
        {0x003, PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::MostUsed, "MostUsed+First+Last"},
        {0x004, PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::MostUsed, "MostUsed+Solid"},
        {0x005, PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::MostUsed, "ChangeLog"},
        {0x008, PixelMethod::First, PixelMethod::First, PixelMethod::First, "ChangeLog"},
        {0x400, PixelMethod::MostUsed, PixelMethod::MostUsed, PixelMethod::MostUsed, "ChangeLog"},
        {0x400, PixelMethod::MostUsed, PixelMethod::Last, PixelMethod::MostUsed, "ChangeLog"},  // mask 0x502
        // No class combines MostUsed with Solid and First or Last.
        {0x001, PixelMethod::MostUsed, PixelMethod::Last, PixelMethod::Solid, "ChangeLog"},
    };
    for (const Case& c : cases) {
        testSettings.pixels.PixelMethods = c.methods;
        testSettings.pixels.BgMethod = c.bg;
        testSettings.pixels.BgMethod0 = c.bg0;
        testSettings.pixels.BgMethod1 = c.bg1;
        EXPECT_STREQ(PixelImplementationFor(testSettings.pixels).Name(), c.expected) << std::hex << RunMethodMask(testSettings.pixels);
    }
}

TEST_F(SelectionTest, BlocksAreMadeByTheChosenClass) {
    testSettings.pixels.PixelMethods = MethodBit(PixelMethod::Average) | MethodBit(PixelMethod::TinyAverage);
    // A background outside the pair would widen the mask beyond 0x060 and could bring in another
    // class.
    testSettings.pixels.BgMethod = testSettings.pixels.BgMethod0 = testSettings.pixels.BgMethod1 = PixelMethod::Average;
    PixelBlockPtr block;
    block.EnsureCreated(testSettings.pixels);
    // The mean of 0xFF and 0 is 127.5, which Average gives as 0x80 and TinyAverage as 0x7F, so the
    // two expectations also show that each method gets its own answer.
    const uint32_t colours[] = {0x0000FF, 0x000000};
    for (unsigned f = 0; f < 2; ++f) block->PutPixel(5, colours[f], f);
    EXPECT_EQ(block->GetPixel(PixelMethod::Average, 5, 0), 0x000080u);
    EXPECT_EQ(block->GetPixel(PixelMethod::TinyAverage, 5, 0), 0x00007Fu);
}

// Every class answers each method it provides like the pixel type that
// provides it, fed the same colours one frame apart.
TEST_F(SelectionTest, EveryClassAnswersItsMethodsLikeTheProvidingType) {
    // The words 0x102030 and 0x0000FF come in three frames each, so the MostUsed answer asserted
    // below also pins which of two equal totals wins.
    const std::vector<uint32_t> colours = {0x102030, 0x102030, 0x00FF00, 0x102030, 0x0000FF,
                                           0x0000FF, 0x0000FF, 0x00FF00, 0x40102030};
    // MostUsedPixel keeps its entries in a pool, so its Set and Get calls must share this one. The
    // other types take a pool of NoEntry to fit the same call shape.
    EntryPool<MostUsedEntry> listPool;
    EntryPool<NoEntry> pool;
    FirstPixel first;
    LastPixel last;
    SolidPixel solid;
    AveragePixel average;
    TinyAveragePixel tiny;
    MostUsedPixel most;
    for (unsigned f = 0; f < colours.size(); ++f) {
        first.Set(colours[f], f, pool, testSettings.pixels);
        last.Set(colours[f], f, pool, testSettings.pixels);
        solid.Set(colours[f], f, pool, testSettings.pixels);
        average.Set(colours[f], f, pool, testSettings.pixels);
        tiny.Set(colours[f], f, pool, testSettings.pixels);
        most.Set(colours[f], f, listPool, testSettings.pixels);
    }
    std::map<PixelMethod, uint32_t> plain = {
        {PixelMethod::First, first.Get(PixelMethod::First, 0, pool, testSettings.pixels)},        {PixelMethod::Last, last.Get(PixelMethod::Last, 0, pool, testSettings.pixels)},
        {PixelMethod::Solid, solid.Get(PixelMethod::Solid, 0, pool, testSettings.pixels)},        {PixelMethod::Average, average.Get(PixelMethod::Average, 0, pool, testSettings.pixels)},
        {PixelMethod::TinyAverage, tiny.Get(PixelMethod::TinyAverage, 0, pool, testSettings.pixels)}};
    // Average and TinyAverage are in both maps, since a list can answer them as well as the
    // dedicated types; keeping the maps apart lets the two answers differ.
    std::map<PixelMethod, uint32_t> fromList = {
        {PixelMethod::Average, most.Get(PixelMethod::Average, 0, listPool, testSettings.pixels)},     {PixelMethod::TinyAverage, most.Get(PixelMethod::TinyAverage, 0, listPool, testSettings.pixels)},
        {PixelMethod::ActionAvg, most.Get(PixelMethod::ActionAvg, 0, listPool, testSettings.pixels)}, {PixelMethod::MostUsed, most.Get(PixelMethod::MostUsed, 0, listPool, testSettings.pixels)},
        {PixelMethod::LeastUsed, most.Get(PixelMethod::LeastUsed, 0, listPool, testSettings.pixels)}};
    ASSERT_EQ(fromList[PixelMethod::MostUsed], 0x0000FFu);
    ASSERT_EQ(plain[PixelMethod::Solid], 0x102030u);  // its run of two was not beaten: the blue run was broken

    for (const PixelImplementation& impl : AllPixelImplementations()) {
        std::unique_ptr<Array256x256of_Base> block(impl.Create(testSettings.pixels));
        for (unsigned f = 0; f < colours.size(); ++f) block->PutPixel(300, colours[f], f);
        // True for the MostUsed classes and for ChangeLog, whose mask includes that bit.
        bool hasList = impl.Provided & MethodBit(PixelMethod::MostUsed);
        bool isLog = impl.Provided == AllMethodsMask;
        for (PixelMethod method : AllPixelMethods) {
            if (IsAnimatedMethod(method) || !(impl.Provided & MethodBit(method))) continue;
            // Neither map holds these two. A method missing from both would reach
            // fromList[method], which inserts 0 and compares against that, so a new method needs
            // an entry above or a skip here.
            if (method == PixelMethod::FirstNMost || method == PixelMethod::LastNMost) continue;
            // The log's TinyAverage weighs by run length, so it has no plain twin.
            if (isLog && method == PixelMethod::TinyAverage) continue;
            // The list answers first where the class has one: MostUsed+First takes Average from
            // fromList but First from plain, while Average+First takes both from plain.
            uint32_t expected = (hasList && fromList.count(method)) ? fromList[method]
                                : plain.count(method)              ? plain[method]
                                                                   : fromList[method];
            EXPECT_EQ(block->GetPixel(method, 300, 0), expected) << impl.Name() << " method " << PixelMethodName(method);
        }
        // An untouched pixel of any class is empty.
        EXPECT_EQ(block->GetPixel(static_cast<PixelMethod>(__builtin_ctz(impl.Provided)), 301, 0), NoPixel) << impl.Name();
    }
}

}  // namespace
