// The help texts at their three levels of detail, and the version line.
//
// The option texts are fixed and written as they stand, never through a
// format: "%%" in them shows as two percent signs. The preset list and
// entries are generated from the preset table, the two tables of the manual
// from their rows, so their columns cannot drift.
#include "driver/help.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dither/dither_methods.h"
#include "dither/error_diffusion.h"
#include "driver/presets.h"
#include "input/mask_method_table.h"

namespace {

const char Banner[] =
    "framefuse v1.6.2 - Copyright (C) the framefuse developers, free software\n"
    "\nUsage: framefuse [<options>] <imagefile> [...]\n\nMerges (stitches) animation frames together.\n";

const char GeneralHeader[] = "\nGeneral options:\n";
const char CanvasHeader[] = "\nCanvas affecting options:\n";
const char AligningHeader[] = "\nImage aligning options:\n";

// The option texts, numbered from 1 as the help levels pick them.
const char* const OptionText[33] = {
    nullptr,
    /* 1 */ " --help, -h\n     Short help on usage. Use --longhelp or --fullhelp for more/all options.\n",
    /* 2 */ " --help, -h\n     Short help on usage\n --longhelp\n     List most commandline options\n --fullhelp\n"
            "     List all commandline options and detailed help on usage\n",
    /* 3 */ " --preset <name>\n     Select preset (one of the following):\n",
    /* 4 */ "     See below for details.\n\n",
    /* 5 */ " --version, -V\n     Displays version information\n --verbose, -v\n     Increase verbosity\n",
    /* 6 */ " --mask, -m <defs>\n     Define a mask, see instructions below\n --maskmethod, -u <value>\n"
            "     Specify how the masked content will be hidden, see instructions below\n",
    /* 7 */ " --method, -p <mode>\n     Select pixel type, see below\n",
    /* 8 */ " --method, -p <mode>\n     Select pixel type (average/actionavg/mostused/changelog/loopingavg)\n"
            "     See full help for details.\n",
    /* 9 */ " --looplength, -l <int>\n     Set loop length for the LOOPINGxx modes\n",
    /* 10 */ " --motionblur, -B <int>\n     Set motion blur length for animated modes\n",
    /* 11 */ " --firstlast, -f <int>\n     Set threshold for xxNMOST modes\n --yuv, -y\n"
             "     Specifies that average-colors are to be calculated in the YUV\n"
             "     colorspace rather than the default RGB colorspace.\n",
    /* 12 */ " --bgmethod, -b <mode>\n     Select pixel type for alignment tests\n",
    /* 13 */ " --bgmethod0 <mode>\n     Explicit pixel mode for ChangeLog background before camera comes\n"
             " --bgmethod1 <mode>\n     Explicit pixel mode for ChangeLog background after camera leaves\n",
    /* 14 */ " --refscale, -r <x>,<y>\n     Change the grid size that controls\n"
             "     how many samples are taken from the background image\n"
             "     for comparing with the input image, for image alignment.\n"
             "     Smaller grid = more accurate but slower aligning.\n     Default: -r32,32\n"
             "     Set to e.g. -r8,8 if you experience misalignment problems.\n"
             " --mvrange, -a <xmin>,<ymin>,<xmax>,<ymax>\n     Change the limits of motion vectors.\n"
             "     Default: -9999,-9999,9999,9999\n"
             "     Example: --mvrange -4,0,4,0 specifies that the screen may\n"
             "     only scroll horizontally and by 4 pixels at most per frame.\n",
    /* 15 */ " --noalign\n     Disable automatic image aligner. Useful if you only want to\n"
             "     utilize the dithering and quantization features of framefuse,\n"
             "     or your images simply don't happen to form a nice 2D map.\n"
             "     This option is identical to --forcealign 0-N=0,0 where N=movie length.\n",
    /* 16 */ " --nofastalign\n     When aligning, always use the entire picture even when the heuristics\n"
             "     detects that the last frame would probably work as a good and fast\n"
             "     reference frame.\n",
    /* 17 */ " --forcealign <frame>[-<frame2>][,<...>]=<xoffset>,<yoffset>\n"
             "     Override automatic alignment. You can force the given frame(s)\n"
             "     placed at the particular offset, relative to the previous frame.\n",
    /* 18 */ "\nOutput options:\n --output, -o <filename/pattern>\n"
             "     Output to given filename. The filename may also be a pattern.\n"
             "     The default value is \"%%2$s-%1$04u.%3$s\".\n"
             "        %%2$s gets replaced with pixel method name (such as \"Average\") or \"tile\".\n"
             "        %%3$s gets replaced with \"gif\" or \"png\" depending on output format.\n"
             "        %%1$04u gets replaced with a sequential frame number, padded to 4 zero digits.\n",
    /* 19 */ " --gif, -g [=always|=never|=auto]\n     Control how GIF files are saved. Always/never/auto.\n",
    /* 20 */ "     In automatic mode (default), GIF is selected for animations\n"
             "             if quantization was configured, PNG otherwise.\n"
             "     Default: auto. --gif without parameter defaults to always.\n"
             "     See below on details on when and how GIF files are written\n     depending on this option.\n",
    /* 21 */ "\nOutput options:\n --output, -o <filename/pattern>\n"
             "     Output to given filename. The filename may also be a pattern. (See longhelp for details.)\n",
    /* 22 */ " --quantize, -Q <method>,<num_colors> or <file> or <R>x<G>x<B>[x<I>]\n"
             "     Reduce/load/synthesize palette. See full help for details.\n"
             " --dithmethod, -D <method>[,<method>]\n"
             "     Select dithering method(s) (kv/v2/floyd). See full help for details.\n",
    /* 23 */ " --quantize, -Q <method>,<num_colors>\n"
             "     Reduce palette using method (diversity/neuquant). See full help for details.\n"
             " --quantize, -Q <file>\n     Load palette from the given file (PNG or GIF, must be paletted)\n"
             " --quantize, -Q <R>x<G>x<B>[x<I>]\n"
             "     Set a regular RGB palette with given dimensions (e.g. 6x8x5).\n"
             " --dithmethod, -D <method>[,<method>]\n"
             "     Select dithering method(s) (kv/v2/floyd). See full help for details.\n",
    /* 24 */ " --quantize, -Q <method>,<num_colors>\n     Reduce palette, see instructions below\n"
             " --quantize, -Q <file>\n     Load palette from the given file (PNG or GIF, must be paletted)\n"
             " --quantize, -Q <R>x<G>x<B>[x<I>]\n     Set a regular RGB palette with given dimensions.\n"
             "     Examples: -Q2x2x2 (8 color RGB extremes)\n"
             "               -Q6x6x6 (so called web-safe palette)\n"
             "               -Q6x8x5, -Q6x7x6, -Q8x8x4, -Q7x9x4 (some ~256 color palettes)\n"
             "               -Q2x2x2x2 (8 color RGB extremes at 2 intensity levels)\n"
             " --dithmethod, -D <method>[,<method>]\n     Select dithering method (see full help)\n",
    /* 25 */ " --ditherror, --de <float>\n     Set error multiplication value for the dithering algorithm.\n"
             "     0.0 = disable dithering. 1.0 = full dithering.\n"
             "     Usable values lie somewhere in between. Default: 1.0\n",
    /* 26 */ " --dithmatrix, --dm <x>,<y>[<,time>]\n     Set the Bayer matrix size to be used in dithering.\n"
             "     Common values include 2x2, 4x4 and 8x8. Default: 8x8x1.\n",
    /* 27 */ " --dithcount, --dc <int>\n     Set maximum number of palette colors to use in dithering\n"
             "     of an uniform color area of the source picture.\n     Value 1 disables dithering.\n"
             "     This number should not be made larger than x*y*time.\n"
             "     Default: 32 or x*y*time, whichever is smaller.\n"
             " --dithcombine, --dr <float>[,<combinationlimit>[,<changeslimit>]]]\n"
             "     Set the maximum contrast between two or more color items\n"
             "     that are pre-selected for combined candidates for dithering.\n"
             "     The value must be in range 0..3. Default value: 1.\n     See details below.\n",
    /* 28 */ " --deltae, --cie [=<type>|=<formula>]\n     Select color comparison method (rgb/76/94/2000/cmc/bfd).\n"
             "     See full help for details.\n",
    /* 29 */ " --deltae, --cie [=<type>|=<formula>]\n     Select color comparison method, see below for details.\n",
    /* 30 */ " --gamma [=<value>]\n     Select gamma to use in dithering. Default: 1.0\n",
    /* 31 */ " --padding <top>,<bottom>,<left>,<right>\n     Add a fixed-size margin to each image frame.\n"
             " --transform { r= | g= | b= }<function>\n"
             "     Transform red, green and blue color channel values according\n"
             "     to the given mathematical function. See details below.\n",
    /* 32 */ "\nWhen creating animations of video game content, please take\n"
             "all necessary steps to ensure that background stays fixed\n"
             "while characters move. Parallax animation is bad; If possible,\n"
             "please fix all background layers so that they scroll at even\nrate.\n\n",
};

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

const char DitheringIntro[] =
    "\nDITHERING\n\n"
    "  Dithering methods\n"
    "     The following dithering methods are defined:\n";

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

const char PresetsSection[] =
    "\nPRESETS\n\n    Presets are combinations of commandline options that are packed behind\n"
    "    one commandline option.\n";

struct GifTableRow {
    const char* selection;
    const char* quantization;
    const char* format;
    const char* dithering;
};

const GifTableRow GifRows[] = {
    {"GIF selection", "Quantization", "Saves in format", "Dithering used"},
    {"--auto", "-Q was used", "Animations=GIF, other=PNG", "For GIF, unless disabled"},
    {"--auto", "-Q NOT used", "Always PNG", "Never"},
    {"--never", "-Q was used", "Always paletted PNG", "Yes, unless disabled"},
    {"--never", "-Q NOT used", "Always trueclor PNG", "Never"},
    {"--always", "-Q was used", "Always GIF", "Yes, unless disabled"},
    {"--always", "-Q not used", "Always GIF", "Never"},
};

const char GifIntro[] =
    "\nGIF VERSUS PNG AND WHAT FRAMEFUSE CREATES\n"
    "  GIF is capable of paletted images of 256 colors or less.\n"
    "  PNG is capable of paletted images, as well as truecolor images.\n"
    "  \n";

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

void Put(const char* text) { std::fputs(text, stdout); }
void Put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// `text` followed by blanks up to `width` characters (never cut).
std::string PadTo(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

void PrintPresetList() {
    for (const auto& [name, preset] : PresetTable)
        Put("        " + PadTo(name.substr(0, 16), 16) + ": " + preset.shortDescription + "\n");
}

void PrintPresetEntries() {
    for (const auto& [name, preset] : PresetTable) {
        Put("\n    --preset " + name + " (" + preset.shortDescription + ")\n");
        const std::string description = preset.longDescription;
        for (size_t start = 0; start < description.size();) {
            size_t end = description.find('\n', start);
            if (end == std::string::npos) end = description.size();
            Put("        " + description.substr(start, end - start) + "\n");
            start = end + 1;
        }
        std::string line = "    Equivalent to:";
        for (const char* option : preset.options) line += std::string(" ") + option;
        Put(line + "\n");
    }
}

void PrintMasksSection() {
    Put(MasksSection);
    for (const MaskMethodRow& method : MaskMethodTable) {
        Put(MaskMethodHelp[static_cast<int>(method.value)]);
        std::string aliases = "         Alias:";
        const char* separator = " ";
        for (const char* word : method.anyCase) {
            if (!word) break;
            aliases += separator;
            aliases += word;
            separator = ", ";
        }
        Put(aliases + "\n\n");
    }
}

void PrintDitheringSection() {
    Put(DitheringIntro);
    // Rows start after seven blanks with their columns at characters 29 and
    // 43; the header sits one character further left.
    Put("      " + PadTo("FULL NAME", 21) + PadTo("SHORT NAME", 14) + "Suitable for animation\n");
    auto row = [](const char* name, const char* shortNames, const char* animation) {
        Put("       " + PadTo(name, 21) + PadTo(shortNames, 14) + animation + "\n");
    };
    for (const DitherMethodRow& method : DitherMethodTable) row(method.name, method.shortNames, method.animation);
    for (const ErrorDiffusionRow& kernel : ErrorDiffusionTable)
        if (kernel.value != ErrorDiffusion::None) row(kernel.name, kernel.shortNames, kernel.animation);
    Put(DitheringRest);
}

void PrintGifSection() {
    Put(GifIntro);
    // Columns at characters 3, 18, 32 and 59.
    for (const GifTableRow& row : GifRows)
        Put("  " + PadTo(row.selection, 15) + PadTo(row.quantization, 14) + PadTo(row.format, 27) + row.dithering +
            "\n");
}

// One piece of a help level: a fixed text, or a generated part.
struct HelpItem {
    const char* text;
    void (*print)();
};

HelpItem T(int n) { return HelpItem{OptionText[n], nullptr}; }
HelpItem Fixed(const char* text) { return HelpItem{text, nullptr}; }
HelpItem Generated(void (*print)()) { return HelpItem{nullptr, print}; }

const std::vector<HelpItem>& Level(int level) {
    static const std::vector<HelpItem> levels[3] = {
        {Fixed(Banner), Fixed(GeneralHeader), T(1), Fixed(CanvasHeader), T(8), T(9), Fixed(AligningHeader), T(15),
         T(21), T(22), T(30)},
        {Fixed(Banner), Fixed(GeneralHeader), T(2), T(5), Fixed(CanvasHeader), T(8), T(9), T(10),
         Fixed(AligningHeader), T(12), T(14), T(15), T(17), T(18), T(19), T(20), T(23), T(26), T(28), T(30), T(32)},
        {Fixed(Banner), Fixed(GeneralHeader), T(2), T(3), Generated(PrintPresetList), T(4), T(5),
         Fixed(CanvasHeader), T(6), T(7), T(9), T(10), T(11), Fixed(AligningHeader), T(12), T(13), T(14), T(15),
         T(16), T(17), T(18), T(19), T(20), T(24), T(25), T(26), T(27), T(29), T(30), T(31),
         Fixed(PixelTypesSection), Generated(PrintMasksSection), Fixed(PaletteSection), Generated(PrintDitheringSection),
         Fixed(TransformSection), Fixed(CompareSection), Fixed(PresetsSection), Generated(PrintPresetEntries),
         Generated(PrintGifSection), Fixed(TipsSection), T(32)},
    };
    return levels[level < 0 ? 0 : level > 2 ? 2 : level];
}

}  // namespace

void PrintHelp(int level) {
    for (const HelpItem& item : Level(level)) {
        if (item.text)
            Put(item.text);
        else
            item.print();
    }
    std::fflush(stdout);
}

void PrintVersion() { Put("1.6.2\n"); }
