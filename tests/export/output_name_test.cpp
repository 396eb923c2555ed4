#include <gtest/gtest.h>

#include "export/output_name.h"

namespace {

struct NameCase {
    const char* pattern;
    unsigned number;
    const char* expected;
};

TEST(OutputName, FormatsPositionalAndSequentialConversions) {
    const NameCase cases[] = {
        {"%2$s-%1$04u.%3$s", 17, "tile-0017.gif"},
        {"%2$s-%1$04u.%3$s", 103, "tile-0103.gif"},
        {"merged.png", 5, "merged.png"},
        {"%u_%s.%s", 3, "3_tile.gif"},            // sequential: 1, 2, 3
        {"%3$s/%2$s/%1$x", 255, "gif/tile/ff"},
        {"%1$#X-%1$#o", 255, "0XFF-0377"},
        {"100%%-%1$-5u|", 42, "100%-42   |"},
        {"%1$+d %1$ d", 7, "+7  7"},
        {"%1$.3u|%1$.0u|", 0, "000||"},
        {"%1$hhu", 258, "2"},                     // narrowed like printf
        {"%2$.2s%2$6s", 0, "ti  tile"},
        {"%1$lu %1$llu %1$zu", 9, "9 9 9"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(IsValidOutputPattern(c.pattern)) << c.pattern;
        EXPECT_EQ(FormatOutputName(c.pattern, c.number, "tile", "gif"), c.expected) << c.pattern;
    }
}

TEST(OutputName, RefusesConversionsThatDoNotFitTheirArgument) {
    const char* refused[] = {
        "%1$s",        // the number as a string
        "%2$u",        // a name as a number
        "%4$s",        // no fourth argument
        "%0$u",
        "%s%s%s%s",    // a fourth sequential argument
        "%1$n",        // writes memory
        "%2$p", "%1$f", "%1$c",
        "%*d",         // width from an argument
        "%1$",         // unfinished
        "abc%",
        "%hs",
    };
    for (const char* p : refused) EXPECT_FALSE(IsValidOutputPattern(p)) << p;
}

TEST(OutputName, CutsNamesTo512Characters) {
    EXPECT_EQ(FormatOutputName("%1$999999999u", 1, "x", "y").size(), 512u);
    // A width just past the cut is all padding in the cut name, as printf
    // would give it (found by fuzzing: the digits used to show at the end).
    EXPECT_EQ(FormatOutputName("e-%1$1014u.", 1114112, "x", "y"), "e-" + std::string(510, ' '));
    EXPECT_EQ(FormatOutputName("%1$.600u", 7, "x", "y"), std::string(512, '0'));
    // Width and precision both far past the cut: what shows is decided by
    // their difference (found by fuzzing: both used to be clamped alike).
    EXPECT_EQ(FormatOutputName("%5464.4560o", 1865561398, "x", "y"), std::string(512, ' '));
    EXPECT_EQ(FormatOutputName("%-5464.4560o", 1865561398, "x", "y"), std::string(512, '0'));
    EXPECT_EQ(FormatOutputName("%4600.4560u", 7, "x", "y"), std::string(40, ' ') + std::string(472, '0'));
    EXPECT_EQ(FormatOutputName("%2$9000.8990s", 7, "tile", "y"), std::string(512, ' '));
    EXPECT_EQ(FormatOutputName("%2$-520s|", 7, "tile", "y"), "tile" + std::string(508, ' '));
    const std::string longText(600, 'a');
    EXPECT_EQ(FormatOutputName(longText, 1, "x", "y"), std::string(512, 'a'));
}

}  // namespace
