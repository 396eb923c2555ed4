// The lookups every named-choice table shares: letters before names, case
// only where a table ignores it, and no silent default for a value without
// a row.
#include <gtest/gtest.h>

#include "core/choice_table.h"

namespace {

// Checks the table lookups on a small fruit table, partly while compiling, through
// ListsEachValueOnce, and partly at run time, by word and by value. Word lookups are compared by
// row address, so a hit must be the table's own element, and a null pointer means no row matched.
enum class Fruit : int { Apple = 0, Pear = 1, Plum = 2 };

struct FruitRow : NamedChoice<Fruit> {
    int seeds;
};

// Apple lists "a" and Plum lists "A", so exact spellings have to be tried over the whole table
// first: ignoring case at once would stop "A" at Apple, the earlier row.
constexpr FruitRow kFruit[] = {
    {{Fruit::Apple, "Apple", {"a"}, {"Apple", "Pome"}}, 5},
    {{Fruit::Pear, "Pear", {"P", "p"}, {"Pear"}}, 3},
    {{Fruit::Plum, "Plum", {"A"}, {"Plum", "Prune"}}, 1},
};
static_assert(ListsEachValueOnce(kFruit, 0, 3), "");
static_assert(!ListsEachValueOnce(kFruit, 0, 4), "a missing row is caught");
static_assert(!ListsEachValueOnce(kFruit, 1, 3), "a wrong first value is caught");

// Three rows for three values, so the row count alone looks right while Pear is absent.
constexpr FruitRow kTwice[] = {
    {{Fruit::Apple, "Apple", {}, {}}, 0},
    {{Fruit::Apple, "Apple", {}, {}}, 0},
    {{Fruit::Plum, "Plum", {}, {}}, 0},
};
static_assert(!ListsEachValueOnce(kTwice, 0, 3), "a repeated value is caught");

TEST(ChoiceTable, ExactWordsBeforeAnyCaseWords) {
    struct Case {
        const char* word;
        const FruitRow* row;
    };
    const Case cases[] = {
        {"a", &kFruit[0]},     {"A", &kFruit[2]},   // letters keep their case
        {"pome", &kFruit[0]},  {"PRUNE", &kFruit[2]}, {"pear", &kFruit[1]},
        {"p", &kFruit[1]},     {"Plums", nullptr},  {"", nullptr}, {"b", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(FindChoice(kFruit, c.word), c.row) << c.word;
}

TEST(ChoiceTable, RowsAreFoundByValueInAnyOrder) {
    // Pear has value 1 but stands at index 2; using the value as an index would give Apple and 5
    // seeds.
    constexpr FruitRow reordered[] = {kFruit[2], kFruit[0], kFruit[1]};
    EXPECT_EQ(ChoiceRow(reordered, Fruit::Pear).seeds, 3);
    EXPECT_STREQ(ChoiceName(reordered, Fruit::Plum), "Plum");
}

TEST(ChoiceTableDeathTest, AValueWithoutARowIsAFault) {
    EXPECT_DEATH(ChoiceRow(kFruit, static_cast<Fruit>(7)), "value 7 of a named choice has no table row");
}

}  // namespace
