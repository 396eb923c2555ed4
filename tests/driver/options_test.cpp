// The option parser: each row is a command line, the status and stderr it
// must produce, and the settings it must leave behind.
#include <gtest/gtest.h>

#include <functional>

#include "core/pixel_method.h"
#include "tests/driver/parse_helper.h"

namespace {

// One row of the table. ParseArgs receives args without a program name, and the row's check runs
// on the parsed result after the status and messages have been compared.
struct OptionCase {
    std::vector<std::string> args;
    // Compared with exitRequested. Some rows expect a message on stderr and still no exit, so this
    // is separate from err.
    bool exit;
    int status;
    std::string err;  // the exact standard error
    // May be nullptr, which makes an empty function that the test skips. Rows use that when the
    // status and message say enough.
    std::function<void(const ParsedCommandLine&)> check;
};

// gtest finds this overload through the namespace of OptionCase, so both must stay in the same
// one. Without it a failing row would not show its command line.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << "framefuse";
    // The brackets show where each argument starts and ends, so {"-p", "s"} reads as "framefuse
    // [-p] [s]" and an empty argument stays visible.
    for (const auto& a : c.args) *os << " [" << a << "]";
}

unsigned Bit(PixelMethod method) { return MethodBit(method); }

// The forced alignments as text: "key:dx,dy" or "key:auto", blank-separated.
std::string Forced(const Settings& settings) {
    // Turning the whole container into one string lets a single comparison check the number of
    // entries, their order and their values.
    std::string text;
    for (const auto& [key, e] : settings.align.ForcedAlignments.entries()) {
        // A blank goes before every entry but the first, so no entries give an empty string.
        if (!text.empty()) text += ' ';
        text += std::to_string(key) + ':' +
                (e.automatic ? std::string("auto") : std::to_string(e.dx) + ',' + std::to_string(e.dy));
    }
    return text;
}

class OptionTable : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, SettingsStatusAndMessages) {
    // Parsing starts from a fresh command line for each row, so a row that needs an earlier value
    // must set it with its own options.
    const OptionCase& c = GetParam();
    const ParseOutcome o = ParseArgs(c.args);
    EXPECT_EQ(o.parsed.result.exitRequested, c.exit);
    EXPECT_EQ(o.parsed.result.exitStatus, c.status);
    EXPECT_EQ(o.err, c.err);
    // The checks above are EXPECTs, so this runs even when they fail. An ASSERT inside a lambda
    // leaves only that lambda.
    if (c.check) c.check(o.parsed);
}

// The prefix of the parser's error messages. It is a std::string so that E + "..." concatenates,
// and a row with two errors has to repeat it for each line.
const std::string E = "framefuse: ";

INSTANTIATE_TEST_SUITE_P(PixelMethods, OptionTable, testing::Values(
    OptionCase{{"-pa,l,m"}, false, 0, "", [](auto& p) {
        // The letters of one option are combined into a bit mask. A second -p starts a new mask
        // instead of adding to it, so "-pa" and then "-pl" leaves just Last. An empty piece
        // between commas is skipped, and "*" selects all methods.
        EXPECT_EQ(p.settings.pixels.PixelMethods, Bit(PixelMethod::Average) | Bit(PixelMethod::Last) | Bit(PixelMethod::MostUsed)); }},
    OptionCase{{"-p", "s"}, false, 0, "", [](auto& p) { EXPECT_EQ(p.settings.pixels.PixelMethods, Bit(PixelMethod::LoopingLog)); }},
    OptionCase{{"-px"}, true, -1, E + "Unrecognized method: x\n", nullptr},
    OptionCase{{"-pa,,*"}, false, 0, "", [](auto& p) { EXPECT_EQ(p.settings.pixels.PixelMethods, AllMethodsMask); }},
    // letters are case-sensitive, names are not
    OptionCase{{"--method=O,FIRSTNMOST,loopinglast"}, false, 0, "", [](auto& p) {
        EXPECT_EQ(p.settings.pixels.PixelMethods, Bit(PixelMethod::Solid) | Bit(PixelMethod::FirstNMost) | Bit(PixelMethod::LoopingLog)); }},
    OptionCase{{"-pM"}, true, -1, E + "Unrecognized method: M\n", nullptr},
    OptionCase{{"-p", ",,"}, false, 0, E + "Error: No pixel method defined\n", [](auto& p) {
        // A list with nothing but commas names no method. The parser complains, falls back to
        // MostUsed and carries on without an exit.
        EXPECT_EQ(p.settings.pixels.PixelMethods, Bit(PixelMethod::MostUsed)); }},
    OptionCase{{"-pa", "-pl"}, false, 0, "", [](auto& p) { EXPECT_EQ(p.settings.pixels.PixelMethods, Bit(PixelMethod::Last)); }},
    OptionCase{{"-bc"}, true, -1, E + "Background pixel method cannot be animated. Bad choice: c\n", [](auto& p) {
        EXPECT_EQ(p.settings.pixels.BgMethod, PixelMethod::MostUsed);  // left as it was
        // The plain -b option does not touch the flag that belongs to --bgmethod0.
        EXPECT_FALSE(p.result.bgmethod0Given); }},
    OptionCase{{"--bgmethod0=nope"}, true, -1, E + "Unrecognized method: nope\n", [](auto& p) {
        // The refused word leaves the method alone, but the flag below is set all the same. It
        // tells that the option was present, not that its value was accepted.
        EXPECT_EQ(p.settings.pixels.BgMethod0, PixelMethod::MostUsed);
        EXPECT_TRUE(p.result.bgmethod0Given); }},
    OptionCase{{"--bgmethod1", "Last", "-bf"}, false, 0, "", [](auto& p) {
        // The three background methods are stored apart: "-bf" sets BgMethod without changing
        // BgMethod1 from the option before it, and BgMethod0 keeps MostUsed.
        EXPECT_EQ(p.settings.pixels.BgMethod1, PixelMethod::Last);
        EXPECT_EQ(p.settings.pixels.BgMethod, PixelMethod::First);
        EXPECT_EQ(p.settings.pixels.BgMethod0, PixelMethod::MostUsed);
        EXPECT_TRUE(p.result.bgmethod1Given); }}));

INSTANTIATE_TEST_SUITE_P(Masks, OptionTable, testing::Values(
    OptionCase{{"-m0,0,256,32"}, false, 0, "", [](auto& p) {
        // The size is asserted first because the next line indexes the vector.
        ASSERT_EQ(p.settings.input.Masks.size(), 1u);
        const Mask& m = p.settings.input.Masks[0];
        // The four numbers are x, y, width and height, in that order. A mask given without colours
        // has an empty list.
        EXPECT_EQ(m.width, 256u);
        EXPECT_EQ(m.height, 32u);
        EXPECT_TRUE(m.colours.empty()); }},
    OptionCase{{"-m16,16,8,40,483D8B,000000,483d8b", "--mask=1,2,3,4"}, false, 0, "", [](auto& p) {
        // Masks add up in the order given, unlike most options here, where the last one wins.
        ASSERT_EQ(p.settings.input.Masks.size(), 2u);
        EXPECT_EQ(p.settings.input.Masks[0].x, 16u);
        // The colours are kept sorted and without duplicates, and hex digits may be in either
        // case. 483D8B and 483d8b become one entry, and 000000 moves to the front.
        EXPECT_EQ(p.settings.input.Masks[0].colours, (std::vector<uint32_t>{0x000000, 0x483D8B}));
        EXPECT_EQ(p.settings.input.Masks[1].y, 2u); }},
    // a bad colour keeps the colours before it and the mask; no exit
    OptionCase{{"-m1,2,3,4,FF00FF,12g4"}, false, 0, E + "Syntax error in 'g4'\n", [](auto& p) {
        ASSERT_EQ(p.settings.input.Masks.size(), 1u);
        // "12g4" is read up to the g, so 0x12 is kept and the message quotes the rest, "g4".
        // Sorting puts 0x12 before FF00FF although it came later.
        EXPECT_EQ(p.settings.input.Masks[0].colours, (std::vector<uint32_t>{0x12, 0xFF00FF})); }},
    // an empty piece is no colour (it would otherwise key black)
    OptionCase{{"-m1,2,3,4,,FF"}, false, 0, E + "Syntax error in ',FF'\n", [](auto& p) {
        ASSERT_EQ(p.settings.input.Masks.size(), 1u);
        // Reading stops at the empty piece, so the FF after it is not taken either. A single
        // trailing comma, as in the next row, is accepted without a message.
        EXPECT_TRUE(p.settings.input.Masks[0].colours.empty()); }},
    OptionCase{{"-m1,2,3,4,"}, false, 0, "", [](auto& p) { ASSERT_EQ(p.settings.input.Masks.size(), 1u); }},
    OptionCase{{"-m1,2"}, false, 0, E + "Syntax error in '1,2'\n", [](auto& p) {
        // With fewer than four numbers there is no rectangle and so no mask, yet the parser does
        // not ask for an exit.
        EXPECT_TRUE(p.settings.input.Masks.empty()); }},
    OptionCase{{"-uBLUR"}, false, 0, "", [](auto& p) { EXPECT_EQ(static_cast<int>(p.settings.input.MaskMethod), 1); }},
    OptionCase{{"--maskmethod=extrapolate", "-ucensor"}, false, 0, "", [](auto& p) {
        // The later option replaces the earlier one: extrapolate gives way to censor, value 3.
        EXPECT_EQ(static_cast<int>(p.settings.input.MaskMethod), 3); }},
    OptionCase{{"-uHoles"}, true, 1, E + "Unrecognized method: Holes\n", [](auto& p) {
        // An unknown mask method ends with status 1, while an unknown pixel method ends with -1
        // under the same wording.
        EXPECT_EQ(static_cast<int>(p.settings.input.MaskMethod), 0); }}));

INSTANTIATE_TEST_SUITE_P(Lengths, OptionTable, testing::Values(
    OptionCase{{"-l0"}, true, 1, E + "Bad loop length: 0\n", [](auto& p) { EXPECT_EQ(p.settings.pixels.LoopLength, 1u); }},
    OptionCase{{"--looplength=7"}, false, 0, "", [](auto& p) { EXPECT_EQ(p.settings.pixels.LoopLength, 7u); }},
    OptionCase{{"-B-3"}, true, 1, E + "Bad motion blur length: -3\n", [](auto& p) {
        // The minus belongs to the attached argument, so "-B-3" reaches the parser as -3 and is
        // refused for its value. The first-and-last length of -f takes negative numbers, so "-f-5"
        // is stored as -5.
        EXPECT_EQ(p.settings.pixels.MotionBlurLength, 0); }},
    OptionCase{{"-B4"}, false, 0, "", [](auto& p) { EXPECT_EQ(p.settings.pixels.MotionBlurLength, 4); }},
    OptionCase{{"-f-5"}, false, 0, "", [](auto& p) { EXPECT_EQ(p.settings.pixels.FirstLastLength, -5); }},
    OptionCase{{"-r8,16"}, false, 0, "", [](auto& p) {
        EXPECT_EQ(p.settings.align.RefScale.x, 8u);
        EXPECT_EQ(p.settings.align.RefScale.y, 16u); }},
    OptionCase{{"-r8,16", "-r1025,8"}, true, 1, E + "Invalid parameter to -r: 1025,8\n", [](auto& p) {
        // A refused scale ends at 32 by 32. Neither the earlier 8,16 nor the 8 inside the refused
        // list survives.
        EXPECT_EQ(p.settings.align.RefScale.x, 32u);
        EXPECT_EQ(p.settings.align.RefScale.y, 32u); }},
    OptionCase{{"-r8"}, true, 1, E + "Invalid parameter to -r: 8\n", nullptr},
    OptionCase{{"--mvrange", "-4,0,4,0"}, false, 0, "", [](auto& p) {
        // The order is xmin, ymin, xmax, ymax. The value may start with a minus as a separate
        // argument too, because the option requires one.
        EXPECT_EQ(p.settings.align.MotionVectorRange.xmin, -4);
        EXPECT_EQ(p.settings.align.MotionVectorRange.xmax, 4);
        EXPECT_EQ(p.settings.align.MotionVectorRange.ymax, 0); }},
    OptionCase{{"-a1,2"}, true, 1, E + "Invalid parameter to -a: 1,2\n", [](auto& p) {
        // The numbers that were present are stored even though the option is refused: ymin is 2,
        // and the missing xmax stays at 9999.
        EXPECT_EQ(p.settings.align.MotionVectorRange.ymin, 2);
        EXPECT_EQ(p.settings.align.MotionVectorRange.xmax, 9999); }},
    OptionCase{{"-v", "-vv", "--verb", "-y", "--noalign", "--nofastalign"}, false, 0, "", [](auto& p) {
        // Each v counts: one from "-v", two from "-vv" and one from the shortened "--verb" make 4.
        EXPECT_EQ(p.settings.Verbosity, 4);
        EXPECT_TRUE(p.settings.UseYUV);
        EXPECT_FALSE(p.settings.align.AutoAlign);
        EXPECT_TRUE(p.settings.align.NoFastAlign); }}));

INSTANTIATE_TEST_SUITE_P(GifAndOutput, OptionTable, testing::Values(
    // an optional argument must be attached: "never" becomes a file name
    OptionCase{{"--gif", "never"}, false, 0, "", [](auto& p) {
        // Without an attached value --gif means the same as "always" or "yes", which is 1. "never"
        // and "no" give 0, and auto gives -1.
        EXPECT_EQ(static_cast<int>(p.settings.GifMode), 1);
        EXPECT_EQ(p.files, std::vector<std::string>{"never"}); }},
    OptionCase{{"--gif=never"}, false, 0, "", [](auto& p) { EXPECT_EQ(static_cast<int>(p.settings.GifMode), 0); }},
    OptionCase{{"-gno", "-gauto"}, false, 0, "", [](auto& p) { EXPECT_EQ(static_cast<int>(p.settings.GifMode), -1); }},
    OptionCase{{"-gyes"}, false, 0, "", [](auto& p) { EXPECT_EQ(static_cast<int>(p.settings.GifMode), 1); }},
    OptionCase{{"--gif=Never"}, true, 1,
               E + "Invalid parameter to --gif: Never. Allowed values: auto, always, never\n",
               [](auto& p) { EXPECT_EQ(static_cast<int>(p.settings.GifMode), -1); }},
    OptionCase{{"-o", "map-%1$03u.%3$s"}, false, 0, "", [](auto& p) {
        // The arguments are picked by position, and a pattern may leave some out: this one uses
        // the first and third and skips the second.
        EXPECT_EQ(p.settings.output.OutputPattern, "map-%1$03u.%3$s"); }},
    OptionCase{{"-o", "x%1$s%n"}, true, 1, E + "Invalid output pattern: x%1$s%n\n", [](auto& p) {
        // This pattern reads the first argument as a string, where the accepted ones read it as a
        // number, and it adds %n. The default pattern stays in place.
        EXPECT_EQ(p.settings.output.OutputPattern, "%2$s-%1$04u.%3$s"); }}));

INSTANTIATE_TEST_SUITE_P(ForceAlign, OptionTable, testing::Values(
    OptionCase{{"--forcealign", "0-10=5,0"}, false, 0, "", [](auto& p) {
        // An entry holds from its key up to the next key, so a range is stored as two edges. The
        // end is exclusive: 0-10 gives the offset to 0 through 9, and 10 is automatic again.
        EXPECT_EQ(Forced(p.settings), "0:5,0 10:auto"); }},
    OptionCase{{"--forcealign=2,5-7=1,2junk"}, false, 0, "", [](auto& p) {
        // All items before the equals sign share one offset. A single 2 is stored like the range
        // 2-3, and text after the second number is ignored. The range 4-4 in the next row is empty
        // and adds no entries.
        EXPECT_EQ(Forced(p.settings), "2:1,2 3:auto 5:1,2 7:auto"); }},
    OptionCase{{"--forcealign=4-4=1,1"}, false, 0, "", [](auto& p) { EXPECT_EQ(Forced(p.settings), ""); }},
    OptionCase{{"--forcealign=3=5"}, true, 1, E + "Bad value for --forcealign: 3=5.\n", [](auto& p) {
        // The offset needs two numbers, so "5" alone is refused.
        EXPECT_EQ(Forced(p.settings), ""); }},
    // one bad item refuses the whole list, even the valid items before it
    OptionCase{{"--forcealign=1,7-3=1,1"}, true, 1, E + "Bad value for --forcealign: 1,7-3=1,1.\n", [](auto& p) {
        // 7-3 runs backwards. The rows below refuse an empty item, a negative x offset, and
        // numbers just past 32 bits: 4294967296 is 2^32 for a key, and 2147483648 is 2^31 for an
        // offset.
        EXPECT_EQ(Forced(p.settings), ""); }},
    OptionCase{{"--forcealign=1,=0,0"}, true, 1, E + "Bad value for --forcealign: 1,=0,0.\n", nullptr},
    OptionCase{{"--forcealign=2=-1,0"}, true, 1, E + "Bad value for --forcealign: 2=-1,0.\n", nullptr},
    OptionCase{{"--forcealign=4294967296=0,0"}, true, 1, E + "Bad value for --forcealign: 4294967296=0,0.\n",
               nullptr},
    OptionCase{{"--forcealign=0=2147483648,0"}, true, 1, E + "Bad value for --forcealign: 0=2147483648,0.\n",
               nullptr}));

INSTANTIATE_TEST_SUITE_P(Quantize, OptionTable, testing::Values(
    OptionCase{{"-Q6x6x6"}, false, 0, "", [](auto& p) {
        ASSERT_EQ(p.settings.palette.QuantizeSteps.size(), 1u);
        const auto& c = p.settings.palette.QuantizeSteps[0].colours;
        // Three factors are the levels of red, green and blue: 6 * 6 * 6 = 216 colours.
        ASSERT_EQ(c.size(), 216u);
        EXPECT_EQ(c[0], 0x000000u);
        // Blue changes fastest, and six levels lie 255 / 5 = 51 apart, which is 0x33.
        EXPECT_EQ(c[1], 0x000033u);
        EXPECT_EQ(c[215], 0xFFFFFFu); }},
    OptionCase{{"-Q2x2x2x2"}, false, 0, "", [](auto& p) {
        ASSERT_EQ(p.settings.palette.QuantizeSteps.size(), 1u);
        const auto& c = p.settings.palette.QuantizeSteps[0].colours;
        ASSERT_EQ(c.size(), 16u);
        // The fourth factor is the number of intensity levels, so 2 * 2 * 2 colours come twice.
        // The first eight run up to 7F7F7F and the second eight start at 808080, which splits
        // 0..255 into two halves.
        EXPECT_EQ(c[7], 0x7F7F7Fu);
        EXPECT_EQ(c[8], 0x808080u); }},
    // a final x without digits: zero intensity levels, no step and no error
    OptionCase{{"-Q2x2x2x"}, false, 0, "", [](auto& p) { EXPECT_TRUE(p.settings.palette.QuantizeSteps.empty()); }},
    OptionCase{{"-Q1x2x2"}, true, 1, E + "Invalid parameter to -Q: 1x2x2\n", [](auto& p) {
        // A factor of 1 is refused here, and 257 in the next row. No step is added for a refused
        // grid.
        EXPECT_TRUE(p.settings.palette.QuantizeSteps.empty()); }},
    OptionCase{{"-Q2x2x257"}, true, 1, E + "Invalid parameter to -Q: 2x2x257\n", nullptr},
    // more colours than any palette can hold
    OptionCase{{"-Q256x256x256x2"}, true, 1, E + "Invalid parameter to -Q: 256x256x256x2\n", nullptr},
    OptionCase{{"-QFF0000,00FF00"}, false, 0, "", [](auto& p) {
        ASSERT_EQ(p.settings.palette.QuantizeSteps.size(), 1u);
        // A fixed palette is a step with size 0 and a colour list. The colours stay in the order
        // given and are not sorted as mask colours are.
        EXPECT_EQ(p.settings.palette.QuantizeSteps[0].size, 0u);
        EXPECT_EQ(p.settings.palette.QuantizeSteps[0].colours, (std::vector<uint32_t>{0xFF0000, 0x00FF00})); }},
    OptionCase{{"-QFFFFFF"}, true, 1, E + "Invalid parameter to -Q: FFFFFF\n", [](auto& p) {
        // One colour without a comma is refused, but "-QFF0000," further down makes a palette of
        // one.
        EXPECT_TRUE(p.settings.palette.QuantizeSteps.empty()); }},
    OptionCase{{"-Qd,16", "--quantize=NEUQUANT,300x"}, false, 0, "", [](auto& p) {
        // Each -Q appends a step, so options chain in command-line order. In "300x" the size is
        // read as far as its digits go.
        ASSERT_EQ(p.settings.palette.QuantizeSteps.size(), 2u);
        EXPECT_EQ(static_cast<int>(p.settings.palette.QuantizeSteps[0].method), 1);
        EXPECT_EQ(p.settings.palette.QuantizeSteps[0].size, 16u);
        EXPECT_EQ(static_cast<int>(p.settings.palette.QuantizeSteps[1].method), 5);
        EXPECT_EQ(p.settings.palette.QuantizeSteps[1].size, 300u);
        EXPECT_TRUE(p.settings.palette.QuantizeSteps[1].colours.empty()); }},
    // k-means by letter and by name, chained like the others
    OptionCase{{"-Qk,16", "--quantize=kmeans,256", "-QKMeans,8"}, false, 0, "", [](auto& p) {
        // The letter must be lower case, while the name is found in any case.
        ASSERT_EQ(p.settings.palette.QuantizeSteps.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(p.settings.palette.QuantizeSteps[i].method, QuantizeMethod::KMeans) << i;
        EXPECT_EQ(p.settings.palette.QuantizeSteps[0].size, 16u);
        EXPECT_EQ(p.settings.palette.QuantizeSteps[1].size, 256u);
        EXPECT_EQ(p.settings.palette.QuantizeSteps[2].size, 8u); }},
    OptionCase{{"-QK,16"}, true, 1, E + "Unknown quantization mode: K\n", nullptr},  // letters are exact
    // colours before a method: the reduction step first, then the fixed palette
    OptionCase{{"-v", "-Q123456,abcdef,b,32,FF0000"}, false, 0, "Adding fixed palette of 2 colors\n", [](auto& p) {
        // The method and its size end the list, so FF0000 after "b,32" adds no colour and the
        // palette has two. With -v the note goes to stderr without the program prefix.
        ASSERT_EQ(p.settings.palette.QuantizeSteps.size(), 2u);
        EXPECT_EQ(static_cast<int>(p.settings.palette.QuantizeSteps[0].method), 2);
        EXPECT_EQ(p.settings.palette.QuantizeSteps[0].size, 32u);
        EXPECT_EQ(p.settings.palette.QuantizeSteps[1].colours, (std::vector<uint32_t>{0x123456, 0xABCDEF})); }},
    OptionCase{{"-Qd,0"}, true, 1, E + "Invalid palette size: 0\n", [](auto& p) {
        // The size must be at least 1. The next row refuses 16777217, which is 2^24 + 1 and one
        // more than there are 24-bit colours.
        EXPECT_TRUE(p.settings.palette.QuantizeSteps.empty()); }},
    OptionCase{{"-Qm,16777217"}, true, 1, E + "Invalid palette size: 16777217\n", nullptr},
    OptionCase{{"-QFF00,00FF00"}, true, 1, E + "Unknown quantization mode: FF00\n", [](auto& p) {
        // FF00 has too few digits for a colour before a comma, so it is looked up as a method and
        // refused. Nothing is stored, although a valid colour follows.
        EXPECT_TRUE(p.settings.palette.QuantizeSteps.empty()); }},
    OptionCase{{"-Qfast,4"}, true, 1, E + "Unknown quantization mode: fast\n", nullptr},
    // the last piece is read as a colour as far as it goes; a trailing comma
    // adds no black, a piece with no digit at all is refused
    OptionCase{{"-QFF0000,ff"}, false, 0, "", [](auto& p) {
        ASSERT_EQ(p.settings.palette.QuantizeSteps.size(), 1u);
        // As the last piece, the short "ff" is accepted and means 0x0000FF, a blue.
        EXPECT_EQ(p.settings.palette.QuantizeSteps[0].colours, (std::vector<uint32_t>{0xFF0000, 0xFF})); }},
    OptionCase{{"-QFF0000,"}, false, 0, "", [](auto& p) {
        ASSERT_EQ(p.settings.palette.QuantizeSteps.size(), 1u);
        EXPECT_EQ(p.settings.palette.QuantizeSteps[0].colours, (std::vector<uint32_t>{0xFF0000})); }},
    OptionCase{{"-QFF0000,zz"}, true, 1, E + "Unknown quantization mode: zz\n", nullptr}));

INSTANTIATE_TEST_SUITE_P(DitherMethod, OptionTable, testing::Values(
    OptionCase{{"-Dfloyd"}, false, 0, "", [](auto& p) {
        EXPECT_EQ(static_cast<int>(p.settings.dither.ErrorDiffusionMethod), 1);
        EXPECT_EQ(static_cast<int>(p.settings.dither.DitherMethod), 0);
        // Error diffusion on its own shrinks the matrix to 1 by 1 and the colour list to one
        // entry. The next row names v2 as well, and there the matrix stays at 8 and the count at
        // 0.
        EXPECT_EQ(p.settings.dither.DitherMatrixWidth, 1);
        EXPECT_EQ(p.settings.dither.DitherMatrixHeight, 1);
        EXPECT_EQ(p.settings.dither.DithCount, 1u);
        // This flag is set by --de, --dm and --dr, not by -D.
        EXPECT_FALSE(p.result.ditheringOptionGiven); }},
    OptionCase{{"-Dfloyd,v2"}, false, 0, "", [](auto& p) {
        EXPECT_EQ(static_cast<int>(p.settings.dither.ErrorDiffusionMethod), 1);
        EXPECT_EQ(static_cast<int>(p.settings.dither.DitherMethod), 2);
        EXPECT_EQ(p.settings.dither.DitherMatrixWidth, 8);
        EXPECT_EQ(p.settings.dither.DithCount, 0u); }},
    OptionCase{{"-Dv3", "-Ds24a"}, false, 0, "", [](auto& p) {  // each option starts from scratch
        // Were the options added up, v3 would still be selected here.
        EXPECT_EQ(static_cast<int>(p.settings.dither.DitherMethod), 0);
        EXPECT_EQ(static_cast<int>(p.settings.dither.ErrorDiffusionMethod), 7); }},
    OptionCase{{"-Df"}, true, 1, E + "Bad dither method selection: f.\n", nullptr},
    OptionCase{{"-Dv,q,v2"}, true, 1, E + "Bad dither method selection: v,q,v2.\n", [](auto& p) {
        // Parsing goes on after the unknown q, so v2 still takes effect although the whole list is
        // reported and the status is 1.
        EXPECT_EQ(static_cast<int>(p.settings.dither.DitherMethod), 2); }}));

INSTANTIATE_TEST_SUITE_P(DitherValues, OptionTable, testing::Values(
    OptionCase{{"--de", "0.5"}, false, 0, "", [](auto& p) {
        EXPECT_DOUBLE_EQ(p.settings.dither.DitherErrorFactor, 0.5);
        // The next row gives 0.5 and then the refused 256. The factor ends at 1.0, not at the
        // earlier 0.5.
        EXPECT_TRUE(p.result.ditheringOptionGiven); }},
    OptionCase{{"--de=0.5", "--ditherror=256"}, true, 1,
               E + "Bad dither error multiplication value: 256. Valid range: 0..1, though 0..255 is permitted.\n",
               [](auto& p) { EXPECT_DOUBLE_EQ(p.settings.dither.DitherErrorFactor, 1.0); }},
    OptionCase{{"--dm", "4x4x-2"}, false, 0, "", [](auto& p) {
        EXPECT_EQ(p.settings.dither.DitherMatrixWidth, 4);
        EXPECT_EQ(p.settings.dither.DitherMatrixHeight, 4);
        // The sign of the third number is a switch: -2 means length 2 with TemporalDitherMSB set,
        // and a positive length leaves it clear.
        EXPECT_EQ(p.settings.dither.TemporalDitherLength, 2u);
        EXPECT_TRUE(p.settings.dither.TemporalDitherMSB);
        EXPECT_TRUE(p.result.ditheringOptionGiven); }},
    OptionCase{{"--dm", "4x4x-1"}, true, 1,
               E + "Bad temporal dither length: -1. Valid range is -64..-2 and +1..+64, where +1 disables temporal "
                   "dithering.\n",
               [](auto& p) {
                   // The matrix and the temporal length are checked separately. Here 4x4 is kept
                   // and only the length falls back to 1. For "300x300x65" below both are bad and
                   // both are reported.
                   EXPECT_EQ(p.settings.dither.DitherMatrixWidth, 4);
                   EXPECT_EQ(p.settings.dither.TemporalDitherLength, 1u); }},
    OptionCase{{"--dithmatrix=2,3,64"}, false, 0, "", [](auto& p) {
        // Commas work like x as separators, width comes before height, and 64 is the largest
        // length allowed. The matrix "65536x1" is accepted below although 300x300 is not, so a
        // long side alone is no error.
        EXPECT_EQ(p.settings.dither.DitherMatrixHeight, 3);
        EXPECT_EQ(p.settings.dither.TemporalDitherLength, 64u);
        EXPECT_FALSE(p.settings.dither.TemporalDitherMSB); }},
    OptionCase{{"--dm", "300x300x65"}, true, 1,
               E + "Bad dither matrix size: 300x300.\n" + E +
                   "Bad temporal dither length: 65. Valid range is -64..-2 and +1..+64, where +1 disables temporal "
                   "dithering.\n",
               [](auto& p) { EXPECT_EQ(p.settings.dither.DitherMatrixWidth, 8); }},
    OptionCase{{"--dm", "65536x1"}, false, 0, "", [](auto& p) { EXPECT_EQ(p.settings.dither.DitherMatrixWidth, 65536); }},
    OptionCase{{"--dm", "4"}, true, 1, E + "Syntax error in '4'\n", nullptr},
    OptionCase{{"--dm", "4x"}, true, 1, E + "Syntax error in '4,'\n", nullptr},
    OptionCase{{"--dc=16"}, false, 0, "", [](auto& p) { EXPECT_EQ(p.settings.dither.DithCount, 16u); }},
    OptionCase{{"--dc=16", "--dithcount", "65537"}, true, 1,
               E + "Bad dither color list size: 65537. Valid range: 1..65536\n",
               [](auto& p) { EXPECT_EQ(p.settings.dither.DithCount, 0u); }},
    OptionCase{{"--dr", "2"}, false, 0, "", [](auto& p) {
        EXPECT_DOUBLE_EQ(p.settings.dither.DitherContrast, 2.0);
        // Numbers left out of --dr do not change their settings, so the limits stay at 0.
        EXPECT_EQ(p.settings.dither.DitherRecursionLimit, 0u);
        EXPECT_EQ(p.settings.dither.DitherMaxChanges, 0);
        EXPECT_TRUE(p.result.ditheringOptionGiven); }},
    OptionCase{{"--dr=1,3", "--dr", "2,0"}, true, 1, E + "Bad dither combination limit: 0\n", [](auto& p) {
        // Values are stored as they are checked: the contrast 2 is already in place when the limit
        // 0 is refused, and the limit keeps the earlier 3.
        EXPECT_DOUBLE_EQ(p.settings.dither.DitherContrast, 2.0);
        EXPECT_EQ(p.settings.dither.DitherRecursionLimit, 3u); }},
    OptionCase{{"--dr", "1,8,-1"}, false, 0, "", [](auto& p) {
        EXPECT_EQ(p.settings.dither.DitherRecursionLimit, 8u);
        // The sign of the changes limit also decides DitherAllowSame: -1 clears it, and 3 in the
        // next row sets it.
        EXPECT_EQ(p.settings.dither.DitherMaxChanges, -1);
        EXPECT_FALSE(p.settings.dither.DitherAllowSame); }},
    OptionCase{{"--dithcontrast=0.5,8,3"}, false, 0, "", [](auto& p) {
        EXPECT_DOUBLE_EQ(p.settings.dither.DitherContrast, 0.5);
        EXPECT_EQ(p.settings.dither.DitherMaxChanges, 3);
        EXPECT_TRUE(p.settings.dither.DitherAllowSame); }},
    // a bad contrast goes back to automatic, the other numbers are still checked
    OptionCase{{"--dr=1", "--dr=3.5,0,0"}, true, 1,
               E + "Bad dither contrast parameter: 3.5. Valid range: 0..3\n" + E +
                   "Bad dither combination limit: 0\n" + E + "Bad dither combination changes limit: 0\n",
               [](auto& p) { EXPECT_DOUBLE_EQ(p.settings.dither.DitherContrast, -1.0); }},
    OptionCase{{"--dr=x"}, true, 1, E + "Syntax error in 'x'\n", nullptr},
    // long names may be shortened to any unambiguous prefix
    OptionCase{{"--dithcom=1.5"}, false, 0, "", [](auto& p) {
        // "--dithcom" fits only --dithcombine, another name for the same setting. One letter less
        // would also fit --dithcount.
        EXPECT_DOUBLE_EQ(p.settings.dither.DitherContrast, 1.5); }}));

INSTANTIATE_TEST_SUITE_P(ColourOptions, OptionTable, testing::Values(
    OptionCase{{"--deltae"}, false, 0, "", [](auto& p) { EXPECT_EQ(static_cast<int>(p.settings.colorDiff.DeltaEMethod), 1); }},
    OptionCase{{"--cie=94"}, false, 0, "", [](auto& p) { EXPECT_EQ(static_cast<int>(p.settings.colorDiff.DeltaEMethod), 2); }},
    OptionCase{{"--deltae=CIE2000"}, false, 0, "", [](auto& p) { EXPECT_EQ(static_cast<int>(p.settings.colorDiff.DeltaEMethod), 5); }},
    OptionCase{{"--deltae=oklab"}, false, 0, "", [](auto& p) {
        // A listed word selects its method. The option without any value gives method 1, which
        // differs from an empty value, tested below.
        EXPECT_EQ(p.settings.colorDiff.DeltaEMethod, DeltaEMethod::OkLab); }},
    OptionCase{{"--deltae=abs(L1-L2)", "--cie=OkLab"}, false, 0, "", [](auto& p) {
        EXPECT_EQ(p.settings.colorDiff.DeltaEMethod, DeltaEMethod::OkLab);
        // Choosing a named method clears the formula text left by an earlier option.
        EXPECT_EQ(p.settings.colorDiff.DeltaEFormula, ""); }},
    OptionCase{{"--deltae=Rgb"}, false, 0, "", [](auto& p) {  // the words are case-sensitive
        // A word that matches no method is taken as a formula, method 6, without a message. A
        // misspelt name is therefore not reported at this stage.
        EXPECT_EQ(static_cast<int>(p.settings.colorDiff.DeltaEMethod), 6);
        EXPECT_EQ(p.settings.colorDiff.DeltaEFormula, "Rgb"); }},
    OptionCase{{"--cie=94", "--deltae="}, false, 0, "", [](auto& p) {
        // An attached but empty value selects method 0, and it replaces the earlier 94.
        EXPECT_EQ(static_cast<int>(p.settings.colorDiff.DeltaEMethod), 0);
        EXPECT_EQ(p.settings.colorDiff.DeltaEFormula, ""); }},
    OptionCase{{"--deltae=abs(luma1-luma2)", "--deltae=cmc"}, false, 0, "", [](auto& p) {
        EXPECT_EQ(static_cast<int>(p.settings.colorDiff.DeltaEMethod), 3);
        EXPECT_EQ(p.settings.colorDiff.DeltaEFormula, ""); }},
    OptionCase{{"-G2.2"}, false, 0, "", [](auto& p) { EXPECT_DOUBLE_EQ(p.settings.colorDiff.Gamma, 2.2); }},
    OptionCase{{"-G2.2", "--gamma=0"}, true, 1, E + "Bad dither gamma parameter: 0. Valid range: > 0\n",
               [](auto& p) { EXPECT_DOUBLE_EQ(p.settings.colorDiff.Gamma, 1.0); }},
    OptionCase{{"--gamma=50.5"}, true, 1, E + "Bad dither gamma parameter: 50.5. Valid range: > 0\n", nullptr},
    OptionCase{{"--transform", "r=g=x*2", "--transform=b=g"}, false, 0, "", [](auto& p) {
        // Channel names followed by an equals sign are taken from the left, and the rest is the
        // expression for all of them: "r=g=x*2" sets red and green. In "b=g" the last g has no
        // equals sign, so it is the expression.
        EXPECT_EQ(p.settings.transform.TransformRed, "x*2");
        EXPECT_EQ(p.settings.transform.TransformGreen, "x*2");
        EXPECT_EQ(p.settings.transform.TransformBlue, "g");
        EXPECT_EQ(p.settings.transform.TransformFormula, ""); }},
    OptionCase{{"--transform=k:=2;", "--transform=j:=3;", "--transform=R=1"}, false, 0, "", [](auto& p) {
        // Text that does not start with a lower-case channel assignment is appended to the common
        // formula. Nothing is put between the pieces, so each needs its own semicolon. The capital
        // "R=1" lands here too, and red keeps its default "r".
        EXPECT_EQ(p.settings.transform.TransformFormula, "k:=2;j:=3;R=1");
        EXPECT_EQ(p.settings.transform.TransformRed, "r"); }}));

INSTANTIATE_TEST_SUITE_P(Padding, OptionTable, testing::Values(
    OptionCase{{"--padding", "1,2,3"}, true, 1, E + "Invalid parameter to --padding: 1,2,3.\n", [](auto& p) {
        // The order is top, bottom, left, right. The numbers already read are stored before the
        // missing fourth one makes the option fail, so left is 3 and right stays 0.
        EXPECT_EQ(p.settings.output.Padding.left, 3);
        EXPECT_EQ(p.settings.output.Padding.right, 0); }},
    OptionCase{{"--padding", "1,2,3,4,"}, true, 1, E + "Invalid parameter to --padding: 1,2,3,4,.\n", nullptr},
    OptionCase{{"--margin=9,9,9,9", "--padding", ",,,"}, false, 0, "", [](auto& p) {
        // An empty piece counts as 0, so three bare commas are a complete list and overwrite the
        // earlier 9s.
        EXPECT_EQ(p.settings.output.Padding.top, 0);
        EXPECT_EQ(p.settings.output.Padding.right, 0); }},
    OptionCase{{"--border=5,,,7"}, false, 0, "", [](auto& p) {
        // Only the first and last pieces have digits, and the two empty ones become 0. The rows
        // below refuse a negative number and one too large for 32 bits, which leaves top at 0.
        EXPECT_EQ(p.settings.output.Padding.top, 5);
        EXPECT_EQ(p.settings.output.Padding.bottom, 0);
        EXPECT_EQ(p.settings.output.Padding.right, 7); }},
    OptionCase{{"--padding=1,-2,3,4"}, true, 1, E + "Invalid parameter to --padding: 1,-2,3,4.\n", nullptr},
    OptionCase{{"--padding=99999999999,0,0,0"}, true, 1,
               E + "Invalid parameter to --padding: 99999999999,0,0,0.\n",
               [](auto& p) { EXPECT_EQ(p.settings.output.Padding.top, 0); }}));

// The default is 2 and the range is 1..65535. A refused delay keeps the earlier value, 7 in the
// third row, where a refused -r or --gamma falls back to a fixed one. The whole value must be a
// number, so "4s" and an empty value are refused.
INSTANTIATE_TEST_SUITE_P(Delay, OptionTable, testing::Values(
    OptionCase{{}, false, 0, "", [](auto& p) { EXPECT_EQ(p.settings.output.FrameDelay, 2u); }},
    OptionCase{{"--delay", "65535"}, false, 0, "", [](auto& p) { EXPECT_EQ(p.settings.output.FrameDelay, 65535u); }},
    OptionCase{{"--delay=7", "--delay", "0"}, true, 1, E + "Invalid parameter to --delay: 0. Allowed values: 1..65535\n",
               [](auto& p) { EXPECT_EQ(p.settings.output.FrameDelay, 7u); }},
    OptionCase{{"--delay=65536"}, true, 1, E + "Invalid parameter to --delay: 65536. Allowed values: 1..65535\n",
               nullptr},
    OptionCase{{"--delay=4s"}, true, 1, E + "Invalid parameter to --delay: 4s. Allowed values: 1..65535\n", nullptr},
    OptionCase{{"--delay="}, true, 1, E + "Invalid parameter to --delay: . Allowed values: 1..65535\n", nullptr}));

INSTANTIATE_TEST_SUITE_P(StatusAndFiles, OptionTable, testing::Values(
    // the last refused value decides the status
    OptionCase{{"-px", "-l0"}, true, 1, E + "Unrecognized method: x\n" + E + "Bad loop length: 0\n", nullptr},
    OptionCase{{"-l0", "-px"}, true, -1, E + "Bad loop length: 0\n" + E + "Unrecognized method: x\n", nullptr},
    // file names may be interleaved; "--" ends the options
    OptionCase{{"a.png", "-v", "b.png", "--", "-c.png"}, false, 0, "", [](auto& p) {
        // Options are still recognised after the first file name, which is why -v counts here. The
        // "--" itself is dropped, and "-c.png" after it is a file and not an option.
        EXPECT_EQ(p.files, (std::vector<std::string>{"a.png", "b.png", "-c.png"}));
        EXPECT_EQ(p.settings.Verbosity, 1); }},
    OptionCase{{}, false, 0, "", [](auto& p) {
        // An empty command line shows the defaults that other rows rely on when they expect a
        // setting to be unchanged.
        EXPECT_TRUE(p.files.empty());
        EXPECT_EQ(p.settings.pixels.PixelMethods, Bit(PixelMethod::MostUsed));
        EXPECT_EQ(p.settings.output.OutputPattern, "%2$s-%1$04u.%3$s"); }}));

// Help and version print, request an exit and leave the status alone.
TEST(HelpAndVersion, RequestExitWithoutChangingStatus) {
    ParseOutcome o = ParseArgs({"-V"});
    EXPECT_EQ(o.out, "1.6.2\n");
    EXPECT_TRUE(o.parsed.result.exitRequested);
    EXPECT_EQ(o.parsed.result.exitStatus, 0);

    // The bad length sets status 1, and the two printing options after it must not reset it to 0.
    o = ParseArgs({"-l0", "--version", "-h"});
    EXPECT_EQ(o.parsed.result.exitStatus, 1);
    EXPECT_EQ(o.out.rfind("1.6.2\n", 0), 0u);
    // The version line is 6 characters long with its newline, so anything beyond that is the help
    // text, printed after it.
    EXPECT_GT(o.out.size(), 6u);
}

// The scanner's own complaints do not request an exit.
TEST(Scanner, UnknownOptionsAndMissingArgumentsAreReportedAndIgnored) {
    // The -l stands last, so nothing is left to be its argument. The file name between the two
    // faulty options must still be collected.
    ParseOutcome o = ParseArgs({"--bogus", "x.png", "-l"});
    EXPECT_FALSE(o.parsed.result.exitRequested);
    // Only fragments are searched for, so the test does not depend on the full wording of the
    // scanner's messages.
    EXPECT_NE(o.err.find("bogus"), std::string::npos);
    EXPECT_NE(o.err.find("'l'"), std::string::npos);
    EXPECT_EQ(o.parsed.files, std::vector<std::string>{"x.png"});
    // ambiguous prefix: --dithc is dithcount or dithcombine
    o = ParseArgs({"--dithc=3"});
    EXPECT_FALSE(o.parsed.result.exitRequested);
    EXPECT_NE(o.err.find("ambiguous"), std::string::npos);
    // The 3 must not reach either of the two candidates, so the count stays at its default.
    EXPECT_EQ(o.parsed.settings.dither.DithCount, 0u);
}

}  // namespace
