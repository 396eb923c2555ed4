// The help texts: each level against its checked-in text, and the layout
// rules that the checked-in text must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "dither/dither_methods.h"
#include "dither/error_diffusion.h"
#include "driver/help.h"
#include "driver/option_row.h"
#include "driver/presets.h"
#include "tests/driver/parse_helper.h"
#include "tests/support/test_support.h"

namespace {

std::string Expected(const std::string& name) {
    // The text files are looked up beside this source: "tests/driver/help_test.cpp" is cut after
    // its last slash to "tests/driver/". If the path has no slash, npos + 1 wraps to 0 and the
    // name is used relative to the working directory.
    const std::string here = __FILE__;
    return testsupport::ReadFile(here.substr(0, here.rfind('/') + 1) + name);
}

std::string Help(int level) {
    // gtest allows one stdout capture at a time, so Help must not be called while another capture
    // is open.
    testing::internal::CaptureStdout();
    PrintHelp(level);
    // Moves what stdio still buffers to the redirected stdout before the capture is read.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline, keeps blank lines as empty strings and adds no extra line for a
    // final newline.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// `count` lines, starting with the one equal to `first`.
std::vector<std::string> Block(const std::string& text, const std::string& first, size_t count) {
    // The block is cut short where the text ends before `count` lines. Callers therefore assert
    // the size before they index into the result.
    const std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == first)
            return std::vector<std::string>(lines.begin() + i, lines.begin() + std::min(lines.size(), i + count));
    // A missing first line gives an empty block, which fails the caller's size assertion.
    return {};
}

TEST(Help, EachLevelMatchesItsText) {
    EXPECT_EQ(Help(0), Expected("help_short.txt"));
    EXPECT_EQ(Help(1), Expected("help_long.txt"));
    EXPECT_EQ(Help(2), Expected("help_full.txt"));
}

// What keeps a new option row from breaking the layout: the full help lists
// every option under its own name, and each group's rows stand together in
// the order of the groups, so no header is printed twice.
TEST(Help, EveryOptionRowIsListedOnceUnderItsGroup) {
    const std::string full = Help(2);
    // Starts below group 0, so the first row passes the order check.
    int lastGroup = -1;
    for (const OptionRow& row : AllOptionRows()) {
        const std::string name = row.names[0];
        const OptionHelp* fullText = nullptr;
        for (const OptionHelp& help : row.help)
            if (help.text && (help.levels & FullHelp) && !fullText) fullText = &help;
        ASSERT_NE(fullText, nullptr) << name;
        // rfind from position 0 can match only at the start, so this tests a prefix: the row for
        // "gif" must begin with " --gif".
        EXPECT_EQ(std::string(fullText->text).rfind(" --" + name, 0), 0u) << name;
        EXPECT_NE(full.find(fullText->text), std::string::npos) << name;
        unsigned seen = 0;  // a level shows at most one text of a row
        for (const OptionHelp& help : row.help) {
            // The bits of the texts already visited must not overlap this one's. Levels 3 and then
            // 2 would give 3 & 2 = 2 and fail. Entries without a text count too, so their level
            // bits must not collide either.
            EXPECT_EQ(seen & help.levels, 0u) << name;
            seen |= help.levels;
        }
        // Group numbers may repeat but not fall, which keeps a group's rows together.
        EXPECT_GE(static_cast<int>(row.group), lastGroup) << name;
        lastGroup = static_cast<int>(row.group);
    }
}

TEST(Help, BannerAndPercentSigns) {
    for (int level = 0; level < 3; ++level) {
        const std::string text = Help(level);
        EXPECT_EQ(text.rfind("framefuse v1.6.2 - ", 0), 0u) << level;
        EXPECT_NE(text.find("\n\nUsage: framefuse [<options>] <imagefile> [...]\n\nMerges (stitches) animation "
                            "frames together.\n\nGeneral options:\n"),
                  std::string::npos)
            << level;
    }
    // the texts are printed as they stand, not as formats
    EXPECT_NE(Help(1).find("     The default value is \"%%2$s-%1$04u.%3$s\".\n"), std::string::npos);
    EXPECT_NE(Help(2).find("        %%2$s gets replaced with pixel method name"), std::string::npos);
    EXPECT_EQ(Help(0).find("%%"), std::string::npos);
}

TEST(Help, PresetsListedInNameOrderTwice) {
    const std::string text = Help(2);
    // Two cursors move through the text, one over the short list before the PRESETS heading and
    // one over the detailed entries after it. Each search resumes at the previous hit, so a preset
    // out of name order is not found.
    size_t listAt = 0, entryAt = text.find("\nPRESETS\n\n");
    ASSERT_NE(entryAt, std::string::npos);
    std::vector<std::string> names;
    for (const auto& [name, preset] : PresetTable) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"bbcpalette", "c64palette", "dcpu16palette", "dither", "egapalette",
                                               "fastdither", "lowdither", "monopalette", "slowdither"}));
    for (const auto& [name, preset] : PresetTable) {
        // Pads the name to 16 columns: "fastdither" has 10 characters and gets 6 blanks. A name
        // longer than 16 would make the unsigned subtraction wrap and the string constructor
        // throw.
        const std::string listLine = "        " + name + std::string(16 - name.size(), ' ') + ": " +
                                     preset.shortDescription + "\n";
        const size_t l = text.find(listLine, listAt);
        ASSERT_NE(l, std::string::npos) << name;
        ASSERT_LT(l, entryAt) << name;
        listAt = l;
        // The closing " (" makes the whole name match, not just the start of a longer one.
        const size_t e = text.find("\n    --preset " + name + " (", entryAt);
        ASSERT_NE(e, std::string::npos) << name;
        entryAt = e;
    }
    EXPECT_NE(text.find("\n\n    --preset fastdither (Fast ordered dithering)\n"
                        "    Equivalent to: --dm 8x8 --dc 16 -Dkv --dr 1\n"),
              std::string::npos);
    EXPECT_NE(text.find("        fastdither      : Fast ordered dithering\n"), std::string::npos);
}

TEST(Help, TableColumns) {
    const std::string text = Help(2);
    // Dithering methods: header one column left of the rows.
    const auto dither = Block(text, "      FULL NAME            SHORT NAME    Suitable for animation", 14);
    ASSERT_EQ(dither.size(), 14u);
    // Starts at 1 because the header sits at columns 6, 27 and 41, while the rows sit at 7, 28 and
    // 42, counted from zero. A blank just before each column proves that the previous cell did not
    // run into it.
    for (size_t i = 1; i < dither.size(); ++i) {
        const std::string& row = dither[i];
        EXPECT_EQ(row.find_first_not_of(' '), 7u) << row;
        EXPECT_EQ(row[27], ' ') << row;
        EXPECT_NE(row[28], ' ') << row;
        EXPECT_EQ(row[41], ' ') << row;
        EXPECT_NE(row[42], ' ') << row;
    }
    EXPECT_EQ(dither[13], "       Atkinson             a             No (diffuses +6 pixels, though only 75%)");
    // GIF versus PNG: columns at characters 3, 18, 32 and 59.
    const auto gif = Block(text, "  GIF selection  Quantization  Saves in format            Dithering used", 7);
    ASSERT_EQ(gif.size(), 7u);
    // Here the header shares the rows' columns and is checked with them. The indexes are
    // zero-based, so character 18 is column 17.
    for (const std::string& row : gif) {
        EXPECT_EQ(row.find_first_not_of(' '), 2u) << row;
        for (size_t column : {17u, 31u, 58u}) {
            EXPECT_EQ(row[column - 1], ' ') << row;
            EXPECT_NE(row[column], ' ') << row;
        }
    }
    EXPECT_NE(text.find("\nGIF VERSUS PNG AND WHAT FRAMEFUSE CREATES\n  GIF is capable"), std::string::npos);
}

std::string Trimmed(const std::string& s) {
    // An all-blank string has no first character. It must return early, since substr at npos would
    // throw.
    const size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// Every full name and short name of the help's dithering table, as printed
// and in upper and lower case, given to -D selects the method or kernel of
// its line, and nothing else.
TEST(Help, EveryDitheringNameItPrintsSelectsWhatItNames) {
    const auto lines = Block(Help(2), "      FULL NAME            SHORT NAME    Suitable for animation", 14);
    ASSERT_EQ(lines.size(), 14u);
    for (size_t i = 1; i < lines.size(); ++i) {
        // Columns 7 to 27 hold the full name and 28 to 41 the short names, the same borders that
        // TableColumns checks.
        const std::string name = Trimmed(lines[i].substr(7, 21));
        std::vector<std::string> words{name};
        const std::string shortColumn = Trimmed(lines[i].substr(28, 14));
        // Splits at " / ": for "x / yz" the first word ends at 1 and the next starts at 4. After
        // the last word, start becomes size + 3 and the loop ends. An empty column still yields
        // one empty word, which the assertion below catches.
        for (size_t start = 0; start <= shortColumn.size();) {
            size_t end = shortColumn.find(" / ", start);
            if (end == std::string::npos) end = shortColumn.size();
            words.push_back(shortColumn.substr(start, end - start));
            start = end + 3;
        }
        // What the line names, by its full name.
        DitherMethod method = DitherMethod::Vantor1Iterative;
        ErrorDiffusion kernel = ErrorDiffusion::None;
        for (const DitherMethodRow& row : DitherMethodTable)
            if (name == row.name) method = row.value;
        for (const ErrorDiffusionRow& row : ErrorDiffusionTable)
            if (name == row.name) kernel = row.value;
        ASSERT_GE(words.size(), 2u) << lines[i];
        for (const std::string& printed : words) {
            ASSERT_FALSE(printed.empty()) << lines[i];
            std::string upper = printed, lower = printed;
            // toupper and tolower are undefined for negative values, so a plain char goes through
            // unsigned char first.
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (const std::string& word : {printed, upper, lower}) {
                // The word is attached to -D in a single argument, so blanks inside a full name do
                // not split it.
                const ParseOutcome p = ParseArgs({"-D" + word});
                EXPECT_FALSE(p.parsed.result.exitRequested) << word;
                EXPECT_EQ(p.parsed.settings.dither.DitherMethod, method) << word;
                EXPECT_EQ(p.parsed.settings.dither.ErrorDiffusionMethod, kernel) << word;
            }
        }
    }
}

TEST(Help, HelpOptionsPrintInOrderAndEndWithStatusZero) {
    const ParseOutcome o = ParseArgs({"--help", "--fullhelp"});
    // The second text appears only if parsing goes on after the first help option has requested
    // the exit.
    EXPECT_EQ(o.out, Help(0) + Help(2));
    EXPECT_TRUE(o.parsed.result.exitRequested);
    EXPECT_EQ(o.parsed.result.exitStatus, 0);
}

}  // namespace
