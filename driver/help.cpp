// The help texts at their three levels of detail, and the version line.
//
// The option texts come from the rows of the option table (options.cpp),
// the manual of the full help is here. Texts are written as they stand,
// never through a format: "%%" in them shows as two percent signs. The preset list and
// entries are generated from the preset table, the two tables of the manual
// from their rows, so their columns cannot drift.
#include "driver/help.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dither/dither_methods.h"
#include "dither/error_diffusion.h"
#include "driver/option_row.h"
#include "driver/presets.h"
#include "input/mask_method_table.h"

namespace {

// Writes the program's help to stdout, as much of it as the requested level asks for. PrintHelp
// turns the level number into one bit, and PrintOptions uses that bit to pick the option rows and
// the wording of each. Only the full level goes on to PrintManual, which alternates fixed text
// blocks with parts generated from tables. The functions share no state except stdout, so the
// order of the calls is the order on the page. Text blocks bring their own line breaks, because
// the Put helpers add none.
const char Banner[] =
    "framefuse v1.6.2 - Copyright (C) the framefuse developers, free software\n"
    "\nUsage: framefuse [<options>] <imagefile> [...]\n\nMerges (stitches) animation frames together.\n";

// The header of each group of option rows, before its first row shown.
const char* GroupHeader(HelpGroup group) {
    // Each header begins with a line break, which gives the blank line between one group and the
    // next. The switch has no default, so a compiler that checks enum switches can point out a
    // group added without a header.
    switch (group) {
    case HelpGroup::General: return "\nGeneral options:\n";
    case HelpGroup::Canvas: return "\nCanvas affecting options:\n";
    case HelpGroup::Aligning: return "\nImage aligning options:\n";
    case HelpGroup::Output: return "\nOutput options:\n";
    }
    // Reached only for a value outside the cases above; the empty text then prints no header,
    // where running off the end of the function would be undefined.
    return "";
}

// Shown at the long and full levels only. In the full help it comes after the whole manual, so its
// leading line break also separates it from the tips.
const char ClosingAdvice[] =
    "\nWhen creating animations of video game content, please take\n"
    "all necessary steps to ensure that background stays fixed\n"
    "while characters move. Parallax animation is bad; If possible,\n"
    "please fix all background layers so that they scroll at even\nrate.\n\n";

// No table feeds this list: a pixel method that is added, renamed or given another letter has to
// be changed here by hand as well.
const char PixelTypesSection[] =
    "\nAVAILABLE PIXEL TYPES\n\n"
    "  AVERAGE, long option: --method=average , short option: -pa\n"
    "     Produces a single image. Each pixel is the average of all the frames\n"
    "     that addressed that pixel.\n"
    "  TINYAVERAGE, long option: --method=tinyaverage , short option: -pA\n"
    "     A less accurate, but more space-efficient version of \"average\".\n"
    "  LAST, long option: --method=last , short option: -pl\n"
    "     Produces a single image. Each pixel records the latest color\n"
    "     that addressed it.\n"
    "  FIRST, long option: --method=first , short option: -pf\n"
    "     Produces a single image. Each pixel records whatever appeared\n"
    "     in that spot first.\n"
    "  SOLID, long option:: --method=solid , short option: -pO\n"
    "     Produces a single image. Pixels that change are made transparent\n"
    "     until something unchanging shows up in their place.\n"
    "  MOSTUSED, long option: --method=mostused, short option: -pm\n"
    "     Produces a single image. Each pixel records the color that\n"
    "     occurred in that spot most often.\n"
    "     Use this option for making maps!\n"
    "  LEASTUSED, long option: --method=leastused, short option: -pe\n"
    "     Produces a single image. Each pixel records the color that\n"
    "     occurred in that spot least often.\n"
    "  LASTNMOST, long option: --method=lastnmost, short option: -pL\n"
    "     Combines \"mostused\" and \"last\". The threshold is set with the -f option.\n"
    "     Example: -f16 -pL = most used of last 16 pixels.\n"
    "     With -f0, the last pixel value that is not the common one is chosen.\n"
    "     A negative -f value uses leastused instead of mostused.\n"
    "  FIRSTNMOST, long option: --method=firstnmost, short option: -pF\n"
    "     Combines \"mostused\" and \"first\". The threshold is set with the -f option.\n"
    "     Example: -f16 -pF = most used of first 16 pixels.\n"
    "     With -f0, the first pixel value that is not the common one is chosen.\n"
    "     A negative -f value uses leastused instead of mostused.\n"
    "  ACTIONAVG, long option: --method=actionavg, short option: -pt\n"
    "     Like average, but avoids blurring the actors over the background.\n"
    "  CHANGELOG, long option: --method=changelog, short option: -pc\n"
    "     Produces an animation. Also supports motion blur.\n"
    "  LOOPINGLOG, long option: --methods=loopinglog, short option: -po\n"
    "     Produces a time-restricted animation, also called \"lemmings mode\".\n"
    "     The -l option sets the loop length in frames. Supports motion blur.\n"
    "  LOOPINGAVG, long option: --methods=loopingavg, short option: -pv\n"
    "     A combination of loopinglog and actionavg. Also supports motion blur.\n";

// The last line ends in a colon because PrintMasksSection continues directly with the entries of
// MaskMethodHelp. Text added to this block belongs before that closing sentence.
const char MasksSection[] =
    "\nDEFINING MASKS\n\n"
    "  Masks block out parts of the picture, such as a HUD or a split screen,\n"
    "  so that they do not interfere with the animation.\n"
    "  A mask is defined with the --mask option, -m for short.\n"
    "  Mask syntax: x1,y1,width,height,colors\n"
    "\n"
    "  Examples:\n"
    "    -m0,0,256,32\n"
    "       Masks out a 256x32 section at the top of the screen.\n"
    "\n"
    "    -m0,0,256,32,FFFFFF\n"
    "       From that section, masks out only the pixels whose color\n"
    "       is white (#FFFFFF).\n"
    "\n"
    "    -m16,16,8,40,000000,483D8B\n"
    "       From the 8x40 section at coordinates 16x16, masks out the pixels\n"
    "       that are black (#000000) or dark slate blue (#483D8B).\n"
    "\n"
    "  The masking method option, --maskmethod or -u for short, controls\n"
    "  how the masks are handled:\n";

// Indexed by MaskMethod; each is followed by the method's accepted words.
const char* const MaskMethodHelp[4] = {
    "     --maskmethod=hole or -uhole (default)\n"
    "         The masked areas become entirely transparent, as if there were\n"
    "         a hole in the image where the masked part was.\n",
    "     --maskmethod=delogo or -ublur\n"
    "         The masked areas are hidden by blurring them with circular\n"
    "         interpolation.\n",
    "     --maskmethod=pattern or -upattern\n"
    "         The masked areas are hidden by extrapolating the surrounding\n"
    "         pattern over them.\n",
    "     --maskmethod=blank or -ublack\n"
    "         The masked areas are replaced with black pixels, \"censoring\" them.\n",
};

// The quantization methods are described by hand here, unlike the mask and dithering methods,
// whose lists follow their tables. A change to the methods or their -Q letters needs a matching
// edit in this text.
const char PaletteSection[] =
    "\nREDUCING PALETTE\n\n"
    "  GIF files are restricted to 256 colors, but whatever the output format,\n"
    "  the --quantize option reduces the images to a chosen number of colors.\n"
    "  The following quantization methods are available:\n"
    "    Median cut ( example: --quantize=mediancut,32  or -Qm,32 )\n"
    "      Heckbert quantization: the color space is bisected step by step into\n"
    "      sections of roughly equal population until their number matches the\n"
    "      requested size; each section then gives the weighted average of its\n"
    "      colors.\n"
    "\n"
    "    Diversity ( example: --quantize=diversity,10 or -Qd,10 )\n"
    "      XV's modified diversity algorithm. Tries to choose the most diverse\n"
    "      set of colors from the input.\n"
    "\n"
    "    Blend-diversity ( example: --quantize=blenddiversity,64 or -Qb,64 )\n"
    "      The same as diversity, but sometimes makes up new colors by blending.\n"
    "\n"
    "    Merging ( example: --quantize=merging,4 or -Qg,4 )\n"
    "      A last-resort method: repeatedly finds the two most similar colors\n"
    "      of the remaining color map and replaces them with their average.\n"
    "      Very slow; not recommended.\n"
    "\n"
    "    Octree ( example: --quantize=octree,4 or -Qo,4 )\n"
    "      Currently broken, don't use\n"
    "\n"
    "    NeuQuant ( example: --quantize=neuquant,16 or -Qq,16 )\n"
    "      A self-balancing Kohonen neural network generates an optimal palette\n"
    "      for the set of images. Fast and of very high quality, especially good\n"
    "      with color gradients, but not useful for the smallest palettes.\n"
    "\n"
    "    K-means ( example: --quantize=kmeans,16 or -Qk,16 )\n"
    "      Starts from the median-cut palette and moves each color, round after\n"
    "      round, to the weighted average of the colors nearest to it in the\n"
    "      OkLab color space, until no color moves any more. Slower than median\n"
    "      cut, and closer to the picture.\n"
    "\n"
    "    Load from file ( example: --quantize=test.gif )\n"
    "      Framefuse opens the named file, reads its palette and appends its\n"
    "      colors to the current palette, or replaces the palette when this is\n"
    "      the first -Q option.\n"
    "\n"
    "  Several quantization phases run in sequence: -Qb,32 -Qd,16 first reduces\n"
    "  the colors to 32 with \"blend-diversity\", then the remaining set to 16\n"
    "  with \"diversity\". Reducing to more than 256 colors is not an error.\n"
    "  When a GIF file is made and the last explicitly chosen method leaves more\n"
    "  than 256 colors, the color map is reduced implicitly to the 256 most used\n"
    "  colors, and the image is dithered with a positional method where needed.\n"
    "  When a GIF file is made and no quantization option is used at all, the\n"
    "  method of the GD graphics library is used.\n"
    "  The blending quantization methods are subject to the YUV selection.\n";

// Kept apart from DitheringRest because the table of methods is generated between the two; the
// closing colon leads into that table.
const char DitheringIntro[] =
    "\nDITHERING\n\n"
    "  Dithering methods\n"
    "     The following dithering methods are defined:\n";

// Continues straight after the last table row, without a blank line. The method names and short
// forms used in the examples and in the comparison at the end are plain text, so renaming a row of
// DitherMethodTable does not change them here.
const char DitheringRest[] =
    "     To set the dithering method, use the --dithmethod or -D option.\n"
    "     Examples:\n"
    "       -Dv1i or --dithmethod=kv (default)\n"
    "       -Dfloyd-steinberg\n"
    "       -Ds24a,v2 --dr=2 --dc=4 --dm 8x8\n"
    "\n"
    "  Dithering matrix size\n"
    "     An uneven ratio such as 8x2 can serve devices whose pixels are not\n"
    "     square. The values should be powers of two; that is not required,\n"
    "     but a dimension that is not a power of two dithers unevenly.\n"
    "     The third dimension, time, gives temporal dithering, which shows as\n"
    "     flicker: 2x2x2 is a 2x2 matrix plus 2 frames of flicker that together\n"
    "     produce the average color. By default the temporal dithering is taken\n"
    "     from the LSB of the color error, for less flicker at some cost in\n"
    "     spatial accuracy. A negative time such as 2x2x-2 takes it from the MSB\n"
    "     instead: the flicker is much more prominent, the spatial accuracy better.\n"
    "\n"
    "  Dithering combine control (--dithcombine)\n"
    "     The contrast is a sliding scale:\n"
    "       0 = no combinations are loaded\n"
    "       1 = the average luma difference between two successive colors of the luma-sorted palette\n"
    "       2 = the maximum luma difference between two successive colors of the luma-sorted palette\n"
    "       3 = the maximum luma coverage of the palette (in practice, all combinations)\n"
    "     A higher number gives uglier dithering and slows the dithering down a\n"
    "     great deal, which is why framefuse chooses a low default. With lots of\n"
    "     time and a high-resolution picture, 3 may be worth a try; otherwise a\n"
    "     value below 1.3 is a safe bet. A low dithcount can make this option\n"
    "     useless.\n"
    "     \n"
    "     --dithcombine takes up to three parameters:\n"
    "         <float>\n"
    "            The contrast, as described above.\n"
    "         <combinationlimit>\n"
    "            The maximum number of colors to combine. Defaults to the\n"
    "            dithcount, but may be lower; lower values are faster.\n"
    "            Must be at least 1.\n"
    "         <changeslimit>\n"
    "            The maximum number of different colors to combine: with depth 16\n"
    "            and changes 2, up to 16 colors are mixed with only 2 distinct ones.\n"
    "            A negative value means that identical colors are never mixed and\n"
    "            all the components of a candidate are distinct. That is the\n"
    "            fastest option, though not the best quality.\n"
    "     Examples:\n"
    "       --dithcombine 2,4,2\n"
    "          All combinations of up to 4 palette colors\n"
    "            - where the difference between the dimmest and the brightest color\n"
    "              of the mix is at most 100% of the maximum difference between\n"
    "              consecutive elements of the luma-sorted palette, and\n"
    "            - where only 2 distinct palette indices occur in the mix.\n"
    "       --dithcombine 3,16,-1\n"
    "          All combinations of up to 16 palette colors\n"
    "            - where all palette indices are distinct, and\n"
    "            - with no restriction on how bright and dim colors are mixed.\n"
    "       --dithcombine 0\n"
    "          No precalculated mixes. For the Vantor1 and Vantor3 dithers this\n"
    "          means no dithering at all; for Vantor1Improved and Vantor2 it is\n"
    "          the fastest possible option.\n"
    "\n"
    "Ordered dithering method differences:\n"
    "  Vantor1\n"
    "     Completely reliant on --dithcombine for the selection of mix candidates.\n"
    "     Ignores --ditherror. Ignores --dithcount, which still controls the\n"
    "     defaults of --dithcombine.\n"
    "     Fastest; the quality is good or bad depending on --dithcombine.\n"
    "  Vantor1Iterative\n"
    "     Can be improved with --dithcombine, but does not depend on it at all.\n"
    "     The only dither that uses --ditherror.\n"
    "     Fast; the quality is adequate in most cases.\n"
    "  Vantor2\n"
    "     Can be improved with --dithcombine. Ignores --ditherror.\n"
    "     Slow.\n"
    "  Vantor3\n"
    "     Only uses color combinations of 1 or 2 items. Ignores --ditherror.\n"
    "     Slow.\n";

// The doubled backslashes before \n print as one backslash at the end of the line, so the
// three-line example can be pasted into a shell as a single continued command.
const char TransformSection[] =
    "\nCOLOR TRANSFORMATION FUNCTION\n\n"
    "  The --transform option transforms the colors of the image with a\n"
    "  mathematical function. The following identifiers are defined for it:\n"
    "    r,g,b   Input color (0..255)\n"
    "    frameno Frame number (0..n)\n"
    "    x,y     Screen coordinates (x,y)\n"
    "  When framefuse counts the colors of a picture, it passes bogus\n"
    "  coordinates as x and y.\n"
    "  The output value is expected to be in the range 0..255, though this is\n"
    "  not required.\n"
    "  For a description of the accepted function syntax, see:\n"
    "         http://warp.povusers.org/FunctionParser/\n"
    "  Examples:\n"
    "    --transform 'r=g=b=(r*0.299+g*0.587+b*0.114)'\n"
    "        Renders the picture in greyscale rather than in color.\n"
    "    --transform 'r=0x80+(r/2)'\n"
    "        Makes the image considerably redder.\n"
    "    --transform 'r=128+127*sin(frameno*.1+x/40+y/90)' \\\n"
    "    --transform 'g=128+127*cos(frameno*.1+x/40+y/90)' \\\n"
    "    --transform 'b=128+127*sin(frameno*.1+x/40+y/90+20)'\n"
    "        Together these make the screen cycle in colors.\n"
    "  Note that rendering with a transformation function is much slower than\n"
    "  rendering without one.\n";

// The column of accepted --deltae words and the list of formula variables are fixed text; a
// comparison method or variable added elsewhere appears here only when its line is written by
// hand.
const char CompareSection[] =
    "\nCOLOR COMPARE METHODS\n\n"
    "  For dithering, framefuse has to compare colors and decide which\n"
    "  combination of colors represents the desired color best.\n"
    "  The comparison algorithm is chosen from the following:\n"
    "    default   = 0    = RGB                 e.g. --deltae=0 or --deltae=rgb\n"
    "    CIE76     = 76   = CIE76 Delta E       e.g. --deltae or --deltae=76\n"
    "    CIE94     = 94   = CIE94 Delta E       e.g. --deltae=94 or --deltae=cie94\n"
    "    CIEDE2000 = 2000 = CIEDE2000 Delta E   e.g. --deltae=2000\n"
    "    CMC              = CMC l:c Delta E     e.g. --deltae=cmc\n"
    "    BFD              = BFD l:c Delta E     e.g. --deltae=bfd\n"
    "    OkLab            = OkLab distance      e.g. --deltae=oklab\n"
    "    user-defined  (see below)\n"
    "  A CIE method compares the colors in the CIE L*a*b* color space.\n"
    "  Framefuse converts RGB values to it with an Adobe D65 illuminant\n"
    "  profile, or a close equivalent.\n"
    "  Performance:\n"
    "    RGB and CIE76 are simple Euclidean differences, with no speed difference\n"
    "    between them, because the L*a*b* value is calculated for every color\n"
    "    anyway.\n"
    "    CIE94 involves more mathematics than RGB or CIE76.\n"
    "    CMC is complex, and not always very good.\n"
    "    CIEDE2000 involves very complicated mathematics; expect it to be very slow.\n"
    "    BFD is very complex.\n"
    "    OkLab is a simple Euclidean difference too, in Ottosson's OkLab color\n"
    "    space, which follows perceived differences more evenly than L*a*b*.\n"
    "  A homebrew comparison formula is also possible. Examples:\n"
    "    --deltae='(R1-R2)^2 + (G1-G2)^2 + (B1-B2)^2'\n"
    "      Equivalent to --deltae=RGB, which is faster. No square root is needed,\n"
    "      because framefuse only cares whether one deltae value is larger or\n"
    "      smaller than another.\n"
    "    --deltae='(L1-L2)^2 + (a1-a2)^2 + (b1-b2)^2'\n"
    "      Equivalent to --deltae=CIE76, which is faster.\n"
    "    --deltae='abs(luma1-luma2)'\n"
    "      Compares the luminosity only, disregarding the color information.\n"
    "    --deltae='hypot(a1-a2, b1-b2)'\n"
    "      Compares the chroma only, disregarding the luminance.\n"
    "  Variables supported in the color comparison formula:\n"
    "    R1,G1,B1,A1     -- RGB+alpha value (0..1 range)\n"
    "    L1,a1,b1,C1,h1  -- L*a*b* and L*C*h[ab] values (unspecified range)\n"
    "                       Note that h is indicated in radians, not degrees\n"
    "    luma1           -- Equivalent to R1*.299 + G1*.587 + B1*.114\n"
    "    And the same for color 2 (replace 1 with 2)\n"
    "    gamma           -- Configured gamma correction rate\n"
    "  Functions supported in the color comparison formula:\n"
    "    Standard fparser functions such as cos,atan2,asinh,log10\n"
    "    g(x) is equivalent to x^gamma and ug(x) is equivalent to x^(1/gamma).\n";

// Only the heading and introduction. PrintPresetEntries must follow directly, and the line break
// that opens each of its entries supplies the blank line after this text.
const char PresetsSection[] =
    "\nPRESETS\n\n    Presets are combinations of commandline options that are packed behind\n"
    "    one commandline option.\n";

// One line of the table, as four cells of plain text. Column widths are not stored here but
// applied by PrintGifSection, and the last cell is printed without padding, so it may have any
// length.
struct GifTableRow {
    const char* selection;
    const char* quantization;
    const char* format;
    const char* dithering;
};

// The first row is the heading and goes through the same loop as the others, so it has to stay
// first. Cells must be shorter than their column, which is 15, 14 and 27 characters for the first
// three: "Animations=GIF, other=PNG" has 25 and leaves two blanks. A longer cell would push the
// rest of its line to the right.
const GifTableRow GifRows[] = {
    {"GIF selection", "Quantization", "Saves in format", "Dithering used"},
    {"--auto", "-Q was used", "Animations=GIF, other=PNG", "For GIF, unless disabled"},
    {"--auto", "-Q NOT used", "Always PNG", "Never"},
    {"--never", "-Q was used", "Always paletted PNG", "Yes, unless disabled"},
    {"--never", "-Q NOT used", "Always trueclor PNG", "Never"},
    {"--always", "-Q was used", "Always GIF", "Yes, unless disabled"},
    {"--always", "-Q not used", "Always GIF", "Never"},
};

// Ends with a line holding only two blanks, which sets the introduction apart from the table that
// PrintGifSection writes next.
const char GifIntro[] =
    "\nGIF VERSUS PNG AND WHAT FRAMEFUSE CREATES\n"
    "  GIF is capable of paletted images of 256 colors or less.\n"
    "  PNG is capable of paletted images, as well as truecolor images.\n"
    "  \n";

// The last block of the manual; in the full help only the closing advice comes after it.
const char TipsSection[] =
    "\nTIPS\n\n"
    "Converting a GIF animation into individual frame files:\n"
    "   gifsicle -U -E animation.gif\n"
    "   framefuse <...> animation.gif.*\n"
    "\n"
    "Several methods can be rendered in succession with the multimode option,\n"
    "for example:\n"
    "    --method average,last,mostused, or -pa,l,m\n"
    "This creates three images, as if framefuse had been run with -pa, -pl and\n"
    "-pm in succession. All the modes share the other parameters (firstlast,\n"
    "looplength). The benefit is that the image alignment is done only once.\n"
    "\n"
    "Different combinations of pixel methods need different amounts of memory.\n"
    "The -v option shows how much memory is needed per pixel. framefuse always\n"
    "chooses the smallest pixel implementation that provides all the requested\n"
    "features.\n";

// Takes the fixed text blocks without building a std::string. The text must be non-null and end in
// a zero byte, and fputs, unlike puts, appends no line break.
void Put(const char* text) { std::fputs(text, stdout); }
// Chosen for lines put together with +. It writes the stored length, so it does not depend on a
// terminating zero.
void Put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// `text` followed by blanks up to `width` characters (never cut).
std::string PadTo(const std::string& text, size_t width) {
    // The length is compared first because both values are unsigned: subtracting a longer text
    // from the width would wrap to a huge count of blanks. "-Q was used" has 11 characters, so a
    // width of 14 adds 3. A text that exactly fills the width gets no blank and touches the next
    // column.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Writes one entry per preset in table order: a title line, the long description indented line by
// line, and the options the preset stands for.
void PrintPresetEntries() {
    for (const auto& [name, preset] : PresetTable) {
        Put("\n    --preset " + name + " (" + preset.shortDescription + ")\n");
        const std::string description = preset.longDescription;
        // Cuts the description at its line breaks so that each line gets the indent. For "ab\ncd"
        // the first pass prints "ab" (start 0, end 2) and the second "cd" (start 3, end 5); start
        // then becomes 6 and the loop ends. An empty description prints nothing, and a final line
        // break adds no empty line.
        for (size_t start = 0; start < description.size();) {
            size_t end = description.find('\n', start);
            // Needed for the last line, which has no line break behind it. Left at npos, end + 1
            // would wrap to 0 and the loop would start again from the top without end.
            if (end == std::string::npos) end = description.size();
            Put("        " + description.substr(start, end - start) + "\n");
            // Steps over the line break itself. After the last line this lands beyond the size,
            // which is what stops the loop.
            start = end + 1;
        }
        std::string line = "    Equivalent to:";
        // The blank goes before each option, so the line has none at its end. Every entry must be
        // a non-null string: unlike the alias loop in PrintMasksSection, this one does not stop at
        // a null pointer. The std::string around the blank is required, since two C strings cannot
        // be joined with +.
        for (const char* option : preset.options) line += std::string(" ") + option;
        Put(line + "\n");
    }
}

// Methods appear in the order of MaskMethodTable, each with its description followed by the words
// the table accepts for it, so a new alias in the table shows up here by itself.
void PrintMasksSection() {
    Put(MasksSection);
    for (const MaskMethodRow& method : MaskMethodTable) {
        // The enum value, not the position in the table, selects the text, so table rows may be
        // reordered freely. Values have to stay within 0 to 3; a further method needs its own
        // entry in MaskMethodHelp first, or this reads past the end of the array.
        Put(MaskMethodHelp[static_cast<int>(method.value)]);
        std::string aliases = "         Alias:";
        // Starts as a single blank and turns into ", " after the first word, so words a and b give
        // "Alias: a, b" with no comma at either end.
        const char* separator = " ";
        for (const char* word : method.anyCase) {
            // A null pointer marks the end of the words in a row that does not fill its array;
            // anything after the first null is not shown.
            if (!word) break;
            aliases += separator;
            aliases += word;
            separator = ", ";
        }
        // The second line break leaves a blank line after each method.
        Put(aliases + "\n\n");
    }
}

// Places the generated table between the two fixed halves of the chapter.
void PrintDitheringSection() {
    Put(DitheringIntro);
    // Rows start after seven blanks with their columns at characters 29 and
    // 43; the header sits one character further left.
    Put("      " + PadTo("FULL NAME", 21) + PadTo("SHORT NAME", 14) + "Suitable for animation\n");
    // Shared by both tables so that their rows line up. Seven blanks and 21 characters make 28,
    // which puts the short names at character 29; 14 more put the last column at 43. The widths
    // here and in the header line above must be changed together.
    auto row = [](const char* name, const char* shortNames, const char* animation) {
        Put("       " + PadTo(name, 21) + PadTo(shortNames, 14) + animation + "\n");
    };
    // The rows of this table come first and the error diffusion kernels follow under the same
    // header, with nothing between them.
    for (const DitherMethodRow& method : DitherMethodTable) row(method.name, method.shortNames, method.animation);
    // The row for None stands for no diffusion at all, so it is left out of the list of methods.
    for (const ErrorDiffusionRow& kernel : ErrorDiffusionTable)
        if (kernel.value != ErrorDiffusion::None) row(kernel.name, kernel.shortNames, kernel.animation);
    Put(DitheringRest);
}

// The column positions follow from the widths: two blanks put the first cell at character 3, then
// 3 + 15 = 18, 18 + 14 = 32 and 32 + 27 = 59. A change to one width moves every column after it.
void PrintGifSection() {
    Put(GifIntro);
    // Columns at characters 3, 18, 32 and 59.
    for (const GifTableRow& row : GifRows)
        Put("  " + PadTo(row.selection, 15) + PadTo(row.quantization, 14) + PadTo(row.format, 27) + row.dithering +
            "\n");
}

// The rows of the option table that have a text at `level`, each group
// under its header.
void PrintOptions(unsigned level) {
    // Forces a header before the first row shown. The starting value of group is a real group, so
    // without this flag a list that begins with General rows would have no header.
    bool first = true;
    HelpGroup group = HelpGroup::General;
    // A header is printed whenever the group differs from that of the previous row shown. Rows of
    // one group therefore have to be adjacent in the table; a group split in two would get its
    // header twice.
    for (const OptionRow& row : AllOptionRows()) {
        const OptionHelp* shown = nullptr;
        // A row can carry several texts for different levels. The first one that is non-null and
        // has the requested bit wins, so where two entries share a level, their order decides
        // which is printed.
        for (const OptionHelp& help : row.help)
            if (help.text && (help.levels & level)) {
                shown = &help;
                break;
            }
        // Comes before the header is considered, so a group with no text at this level leaves no
        // empty heading behind.
        if (!shown) continue;
        if (first || row.group != group) Put(GroupHeader(row.group));
        first = false;
        // Updated only for rows that were shown; skipped rows do not affect when the next header
        // appears.
        group = row.group;
        Put(shown->text);
        // Lets a row add generated output directly below its own text. It runs only when the row
        // is shown, and at whichever level that happens, so the function has to fit under every
        // text of the row.
        if (row.helpAfter) row.helpAfter();
    }
}

// The manual after the options of the full help.
void PrintManual() {
    // Each chapter opens with its own line break, so chapters can be moved without adjusting the
    // spacing. What must stay together is a fixed introduction and the generated part that
    // completes it, such as PresetsSection and PrintPresetEntries.
    Put(PixelTypesSection);
    PrintMasksSection();
    Put(PaletteSection);
    PrintDitheringSection();
    Put(TransformSection);
    Put(CompareSection);
    Put(PresetsSection);
    PrintPresetEntries();
    PrintGifSection();
    Put(TipsSection);
}

}  // namespace

// The options come before the manual, and the closing advice comes last at the levels that have
// it.
void PrintHelp(int level) {
    // Any int is accepted: 0 and below give the short help, 1 the long one, and 2 and above the
    // full one. Exactly one level is passed on, so PrintOptions prints at most one text per row.
    const unsigned bit = level <= 0 ? ShortHelp : level == 1 ? LongHelp : FullHelp;
    Put(Banner);
    PrintOptions(bit);
    // The full help is the only level with the manual; the long help goes from the option rows
    // straight to the closing advice.
    if (bit == FullHelp) PrintManual();
    if (bit != ShortHelp) Put(ClosingAdvice);
    // Hands the text over before returning, so that it does not wait in the stdio buffer when
    // stdout is a file or a pipe and cannot end up behind later output on stderr.
    std::fflush(stdout);
}

// Gives one line per preset, cutting the name to 16 characters and then padding it to 16. With the
// eight leading blanks the colon is always at character 25, however long the name is;
// PrintPresetEntries prints names uncut.
void PrintPresetSummary() {
    for (const auto& [name, preset] : PresetTable)
        Put("        " + PadTo(name.substr(0, 16), 16) + ": " + preset.shortDescription + "\n");
    // The details it promises are the entries of PrintPresetEntries, which are part of the manual
    // in the full help.
    Put("     See below for details.\n\n");
}

// Prints the bare number on a line of its own, without the program name. The same number is
// written out separately in Banner, so both have to be changed for a new version.
void PrintVersion() { Put("1.6.2\n"); }
