// The verbose settings report, for command lines completed the way the
// driver completes them before printing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "driver/settings_report.h"
#include "driver/startup_checks.h"
#include "tests/driver/parse_helper.h"

namespace {

// Returns the report printed for these arguments. The steps run in a fixed order: parse, complete
// a copy, hand out the shared settings, run the checks and warnings, then print from the completed
// copy. Whatever goes to stderr on the way is dropped, so a case that draws a warning can still be
// compared by its report alone.
std::string ReportFor(const std::vector<std::string>& args) {
    ParseOutcome o = ParseArgs(args);
    EXPECT_FALSE(o.parsed.result.exitRequested) << o.err;
    // gtest allows one capture per stream at a time. ParseArgs has already ended its own, so a new
    // one can start here.
    testing::internal::CaptureStderr();  // the configuration warnings
    // A copy, because the checks below need both versions: the settings as given, which stay in o,
    // and the completed ones that the report shows.
    Settings settings = o.parsed.settings;
    CompleteSettings(settings, o.parsed.result);
    HandOutSharedSettings(settings);
    CheckSettings(o.parsed.settings, settings, o.parsed.result);
    WarnAboutDitherSettings(o.parsed.settings);
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStdout();
    PrintSettingsReport(settings);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The report without its last line, the pixel storage (checked on its own).
std::string WithoutStorageLine(const std::string& report) {
    // The marker makes a missing storage line fail the comparison. Without it, substr(0, npos)
    // would return the whole report, which could equal the expected text and hide the loss.
    const size_t at = report.rfind("\tPixel size in bytes: ");
    return at == std::string::npos ? report + "<no storage line>" : report.substr(0, at);
}

// The exact line for the default methods. It depends on how much MostUsed stores per pixel, so a
// change to that storage has to be followed here.
const char DefaultStorage[] = "\tPixel size in bytes: 12+n (MostUsed)\n";

// With no palette step requested there is neither a palette line nor a dithering block, and a
// single -v adds nothing of its own.
TEST(SettingsReport, DefaultsAreThreeLines) {
    EXPECT_EQ(ReportFor({"-v"}),
              std::string("\tChosen background method: MostUsed\n\tChosen foreground methods: MostUsed\n") +
                  DefaultStorage);
}

// One command line and the report it must give. The storage line is left out of the text because
// its number varies with the methods chosen; the test checks only its form.
struct ReportCase {
    std::vector<std::string> args;
    std::string report;  // everything before the storage line
};

// gtest finds this overload by argument type and uses it to show the command line when a case
// fails, instead of a dump of the object's bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << " [" << a << "]";
}

class ReportTable : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportTable, Lines) {
    const std::string report = ReportFor(GetParam().args);
    EXPECT_EQ(WithoutStorageLine(report), GetParam().report);
    // Accepts a number, then zero or more "+n", then the method names in parentheses, as in "12+n
    // (MostUsed)". The size itself is left open.
    EXPECT_TRUE(std::regex_search(report, std::regex("\tPixel size in bytes: [0-9]+(\\+n)* \\([A-Za-z0-9_<>, +]+\\)\n$")))
        << report;
}

const std::string Head = "\tChosen background method: MostUsed\n\tChosen foreground methods: MostUsed\n";
// What any palette step brings along while the dithering options are untouched. The 8x8 matrix has
// 64 cells, but the automatic count stops at 32, hence 32 color choices.
const std::string DefaultDithering =
    "\tDithering method: Vantor1 ordered dithering (iterative)\n"
    "\tDithering combination control: contrast=-1, recursionlimit=0 (auto), maxchanges=0 (auto), allowsame=no\n"
    "\tDithering with 32 color choices, Bayer matrix size: 8x8\n"
    "\tDither color error spectrum size: 1\n";

// Lines that depend on the pixel methods and the output options. The two --gif cases belong
// together: without a palette step the report names libGD and no dithering, while -Qd,16 replaces
// that line with the step and the dithering block.
INSTANTIATE_TEST_SUITE_P(
    Methods, ReportTable,
    testing::Values(
        // bit order, not command-line order
        ReportCase{{"-pa,l", "-y", "-v"},
                   "\tChosen background method: MostUsed\n\tChosen foreground methods: Last Average\n"
                   "\tAverage color is calculated in: YUV\n"},
        // TinyAverage is no reason for the colour-space line
        ReportCase{{"-pA"}, "\tChosen background method: MostUsed\n\tChosen foreground methods: TinyAverage\n"},
        ReportCase{{"-pc,v", "--bgmethod0=f", "--bgmethod1=l", "-l8", "-B3"},
                   "\tChosen background method: MostUsed\n\tBackground for changelog before camera: First\n"
                   "\tBackground for changelog after camera: Last\n"
                   "\tChosen foreground methods: ChangeLog LoopingAvg\n\tLoop length: 8\n\tBlur length: 3\n"
                   "\tAverage color is calculated in: RGB\n"},
        // the background methods count as used
        ReportCase{{"-bL", "-f-3"},
                   "\tChosen background method: LastNMost\n\tChosen foreground methods: MostUsed\n"
                   "\tFirstLastLength: -3\n"},
        ReportCase{{"--gif"}, Head + "\tPalette reduction done by libGD if necessary (no dithering)\n"},
        ReportCase{{"--zoomable", "web/map"}, Head + "\tZoomable map of the still pictures into: web/map\n"},
        ReportCase{{"--gif", "-Qd,16"},
                   Head + "\tPalette reduction if necessary: Diversity to 16\n" + DefaultDithering}));

// Several -Q steps are joined in command-line order by "followed by". One -v gives only the size
// of a fixed palette; the second adds its colors. The color comparison line comes after the
// dithering block and appears here only where --deltae is given.
INSTANTIATE_TEST_SUITE_P(
    Palettes, ReportTable,
    testing::Values(
        ReportCase{{"-Qd,16", "-v"}, Head + "\tPalette reduction if necessary: Diversity to 16\n" + DefaultDithering},
        ReportCase{{"-Q000000,FFFFFF", "-Qq,300"},
                   Head + "\tPalette reduction if necessary: fixed palette of 2 colors, followed by NeuQuant to 300\n" +
                       DefaultDithering},
        ReportCase{{"-Qk,16", "--deltae=oklab"},
                   Head + "\tPalette reduction if necessary: KMeans to 16\n" + DefaultDithering +
                       "\tColor comparison method: OkLab\n"},
        ReportCase{{"-Q000000,FFFFFF", "-v", "-v"},
                   Head + "\tPalette reduction if necessary: fixed palette of 2 colors: 000000 FFFFFF\n" +
                       DefaultDithering}));

// Positional dithering and error diffusion are reported separately, so either may appear without
// the other. The automatic color count is the product of the matrix dimensions, with the sign of
// the time dimension ignored: 2x2x-4 gives 16 and is shown as MSB, 4x2x3 gives 24 and is shown as
// LSB. The -1 in --dr prints as 4294967295, its value as a 32-bit unsigned number. The spectrum
// line is expected for Vantor1 but not for Vantor2 or Vantor3.
INSTANTIATE_TEST_SUITE_P(
    Dithering, ReportTable,
    testing::Values(
        // error diffusion alone leaves DithCount at 1
        ReportCase{{"-Dfloyd", "-Qd,16", "-v"},
                   Head + "\tPalette reduction if necessary: Diversity to 16\n\tPositional dithering disabled\n"
                          "\tError-diffusion method (dithering): Floyd-Steinberg\n"},
        ReportCase{{"--de=0", "-Dsa,v2", "-Qm,8"},
                   Head + "\tPalette reduction if necessary: MedianCut to 8\n\tPositional dithering disabled\n"
                          "\tError-diffusion method (dithering): Stevenson-Arce\n"},
        ReportCase{{"-Dv1", "--dr=1,1", "-Qm,8"},
                   Head + "\tPalette reduction if necessary: MedianCut to 8\n\tPositional dithering disabled\n"},
        ReportCase{{"--dm", "2x2x-4", "-Qd,16"},
                   Head + "\tPalette reduction if necessary: Diversity to 16\n"
                          "\tDithering method: Vantor1 ordered dithering (iterative)\n"
                          "\tDithering combination control: contrast=-1, recursionlimit=0 (auto), maxchanges=0 (auto), "
                          "allowsame=no\n"
                          "\tDithering with 16 color choices, Bayer matrix size: 2x2 + 4-frame temporal dithering "
                          "(with MSB)\n"
                          "\tDither color error spectrum size: 1\n"},
        ReportCase{{"--dm", "1x1", "--dc", "2", "-Qd,16", "--de=0.25", "-Ds24a,v2"},
                   Head + "\tPalette reduction if necessary: Diversity to 16\n"
                          "\tDithering method: Vantor2 positional dithering\n"
                          "\tDithering combination control: contrast=-1, recursionlimit=0 (auto), maxchanges=0 (auto), "
                          "allowsame=no\n"
                          "\tDithering with 2 color choices, Bayer matrix size: 1x1 (DEFUNCT\n"
                          "\tError-diffusion method (dithering): Sierra-2-4A\n"},
        // no limit shows as the largest unsigned number
        ReportCase{{"--dr", "2.5,8,-1", "--dm=4x2x3", "-Qd,16", "-Dv1i"},
                   Head + "\tPalette reduction if necessary: Diversity to 16\n"
                          "\tDithering method: Vantor1 ordered dithering (iterative)\n"
                          "\tDithering combination control: contrast=2.5, recursionlimit=8, maxchanges=4294967295, "
                          "allowsame=no\n"
                          "\tDithering with 24 color choices, Bayer matrix size: 4x2 + 3-frame temporal dithering "
                          "(with LSB)\n"
                          "\tDither color error spectrum size: 1\n"},
        // the Vantor3 limits as the driver settles them
        ReportCase{{"-Dv3", "--dr", "1,5,7", "-Qd,16"},
                   Head + "\tPalette reduction if necessary: Diversity to 16\n"
                          "\tDithering method: Vantor3 positional dithering\n"
                          "\tDithering combination control: contrast=1, recursionlimit=2, maxchanges=2, allowsame=no\n"
                          "\tDithering with 32 color choices, Bayer matrix size: 8x8\n"}));

// Cutting the report at the length of everything before the storage line leaves just that line to
// compare.
TEST(SettingsReport, StorageLineShowsOneNPerSixteenDynamicBytes) {
    // MostUsed keeps a growing list (one "+n"); First keeps nothing that grows.
    EXPECT_EQ(ReportFor({}).substr(WithoutStorageLine(ReportFor({})).size()), DefaultStorage);
    // Both -pf and -bf are needed: the background method defaults to MostUsed, whose growing list
    // would bring the "+n" back. The pattern has no place for "+n", so any growing storage fails
    // it, while the fixed size may be any number.
    const std::string first = ReportFor({"-pf", "-bf"});
    EXPECT_TRUE(std::regex_search(first, std::regex("\tPixel size in bytes: [0-9]+ \\(First\\)\n$"))) << first;
}

}  // namespace
