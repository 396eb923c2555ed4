// Completing the automatic values prints nothing and leaves what the
// warnings, printed afterwards from the settings as given, speak of.
#include <gtest/gtest.h>

#include "core/pixel_method.h"
#include "driver/startup_checks.h"
#include "tests/driver/parse_helper.h"

namespace {

struct CompletionCase {
    std::vector<std::string> args;
    unsigned dithCount;
    unsigned recursionLimit;
    int maxChanges;
    bool allowSame;
    PixelMethod bgMethod0, bgMethod1;
    std::string warnings;  // of CheckSettings and WarnAboutDitherSettings, in that order
};

void PrintTo(const CompletionCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << " [" << a << "]";
}

class Completion : public testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, ValuesAndWarnings) {
    const CompletionCase& c = GetParam();
    ParseOutcome o = ParseArgs(c.args);
    ASSERT_FALSE(o.parsed.result.exitRequested) << o.err;
    Settings completed = o.parsed.settings;
    testing::internal::CaptureStderr();
    CompleteSettings(completed, o.parsed.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(completed.dither.DithCount, c.dithCount);
    EXPECT_EQ(completed.dither.DitherRecursionLimit, c.recursionLimit);
    EXPECT_EQ(completed.dither.DitherMaxChanges, c.maxChanges);
    EXPECT_EQ(completed.dither.DitherAllowSame, c.allowSame);
    EXPECT_EQ(completed.pixels.BgMethod0, c.bgMethod0);
    EXPECT_EQ(completed.pixels.BgMethod1, c.bgMethod1);

    testing::internal::CaptureStderr();
    CheckSettings(o.parsed.settings, completed, o.parsed.result);
    WarnAboutDitherSettings(o.parsed.settings);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
    EXPECT_FALSE(o.parsed.result.exitRequested);
}

const PixelMethod Most = PixelMethod::MostUsed;
const std::string Limit = "framefuse: Warning: For Vantor3 dithering, upper limit for combination limit is 2.\n";
const std::string Changes = "framefuse: Warning: For Vantor3 dithering to work properly, changes limit should be 2.\n";

INSTANTIATE_TEST_SUITE_P(
    StartupChecks, Completion,
    testing::Values(
        CompletionCase{{}, 32, 0, 0, false, Most, Most, ""},
        // the dither count follows the matrix, time included, up to 32
        CompletionCase{{"-Q", "m,8", "--dm", "2x2x2"}, 8, 0, 0, false, Most, Most, ""},
        // a count beyond the matrix is kept and warned about
        CompletionCase{{"-Q", "m,8", "--dm", "2x2", "--dc", "6"}, 6, 0, 0, false, Most, Most,
                       "framefuse: Warning: It is probably pointless to generate 6 candidate colors for dithering "
                       "when the dithering matrix will only utilize at most 4 at any time (2x2x1). Recommend "
                       "option: --dc4\n"},
        CompletionCase{{"-b", "l", "--bgmethod0", "f", "-p", "c"}, 32, 0, 0, false, PixelMethod::First,
                       PixelMethod::Last, ""},
        // Vantor3 mixes two colours: automatic limits become 2 silently
        CompletionCase{{"-Q", "m,8", "-D", "v3"}, 32, 2, 2, false, Most, Most, ""},
        CompletionCase{{"-Q", "m,8", "-D", "v3", "--dr", "1,2,2"}, 32, 2, 2, false, Most, Most, ""},
        CompletionCase{{"-Q", "m,8", "-D", "v3", "--dr", "1,5,7"}, 32, 2, 2, false, Most, Most,
                       Limit + Changes},
        // no changes limit (-1) is cut to 2; a lower combination limit stays
        CompletionCase{{"-Q", "m,8", "-D", "v3", "--dr", "1,1,-1"}, 32, 1, 2, false, Most, Most, Changes},
        // other methods keep the limits as given
        CompletionCase{{"-Q", "m,8", "-D", "v2", "--dr", "1,5,7"}, 32, 5, 7, true, Most, Most, ""}));

}  // namespace
