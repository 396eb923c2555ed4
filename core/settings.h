// The configuration of one run, grouped by the subsystem that reads it.
//
// The driver parses the command line into one `Settings` value, completes
// the automatic values and only then hands each module its own group by
// const reference; from the first frame on nothing writes it. A value that
// several subsystems read (the YUV flag, the GIF mode, the verbosity) is
// written once, by the parser, and copied into each group that reads it as
// the very last step, so no module looks into another module's group and no
// copy is taken of a value that is still to be completed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/delta_e_method.h"
#include "core/dither_method.h"
#include "core/forced_alignments.h"
#include "core/gif_mode.h"
#include "core/mask.h"
#include "core/mask_method.h"
#include "core/motion.h"
#include "core/pixel_method.h"
#include "core/quantize_step.h"

// input/: the masks applied to every frame.
struct InputSettings {
    std::vector<Mask> Masks;
    ::MaskMethod MaskMethod = ::MaskMethod::Hole;
    bool UseYUV = false;  // the delogo blur averages in YUV
};

// input/: the colour transformation formulas of --transform.
struct TransformSettings {
    std::string TransformFormula;  // common text, appended by --transform without prefix
    std::string TransformRed = "r";
    std::string TransformGreen = "g";
    std::string TransformBlue = "b";
    int Verbosity = 0;  // 1: the merged formula, 2: its dependencies, 3: the compiled listing
};

// align/: automatic alignment.
struct AlignSettings {
    bool AutoAlign = true;
    bool NoFastAlign = false;
    MotionRange MotionVectorRange;
    struct { unsigned x = 32, y = 32; } RefScale;
    ::ForcedAlignments ForcedAlignments;  // read by the driver, which places forced frames itself
    int Verbosity = 0;                    // 3: the quick aligner's score report
};

// pixels/ and canvas/: what every canvas pixel keeps and how it is read back.
struct PixelSettings {
    unsigned PixelMethods = MethodBit(PixelMethod::MostUsed);  // bit n = PixelMethod n
    PixelMethod BgMethod = PixelMethod::MostUsed;              // a non-animated method
    PixelMethod BgMethod0 = PixelMethod::MostUsed;             // ChangeLog background before the camera came
    PixelMethod BgMethod1 = PixelMethod::MostUsed;             // ... and after it left
    int FirstLastLength = 16;
    unsigned LoopLength = 16;
    int MotionBlurLength = 0;
    bool UseYUV = false;           // averages in YUV
    bool AutoAlign = true;         // without alignment every frame covers every pixel
    unsigned InputFrameCount = 0;  // frames the input files hold, as their headers tell; set before the frame loop
};

// export/ and output/: the files the canvas is saved to.
struct OutputSettings {
    std::string OutputPattern = "%2$s-%1$04u.%3$s";
    ::GifMode GifMode = ::GifMode::Auto;
    struct { int top = 0, bottom = 0, left = 0, right = 0; } Padding;
    unsigned TemporalDitherLength = 1;  // equal animation frames are linked only without temporal dithering
    unsigned FrameDelay = 2;  // hundredths of a second each frame of an animated file is shown
    std::string ZoomableDirectory;      // --zoomable: where the tiled map goes; empty for none
};

// palette/: palette reduction before GIF output.
struct PaletteSettings {
    std::vector<QuantizeStep> QuantizeSteps;
    bool UseYUV = false;
    ::GifMode GifMode = ::GifMode::Auto;
    int Verbosity = 0;
};

// color/: how the distance between two colours is measured.
struct ColorDiffSettings {
    ::DeltaEMethod DeltaEMethod = ::DeltaEMethod::RGB;
    double Gamma = 1.0;
    std::string DeltaEFormula;  // the user formula of DeltaEMethod::Formula; empty otherwise
    bool UseYUV = false;
};

// dither/: positional dithering and error diffusion.
struct DitherSettings {
    ::DitherMethod DitherMethod = ::DitherMethod::Vantor1Iterative;
    ErrorDiffusion ErrorDiffusionMethod = ErrorDiffusion::None;
    int DitherMatrixWidth = 8;
    int DitherMatrixHeight = 8;
    unsigned TemporalDitherLength = 1;
    bool TemporalDitherMSB = false;
    unsigned DithCount = 0;            // 0 = automatic, completed by the driver
    double DitherContrast = -1.0;      // negative = automatic
    unsigned DitherRecursionLimit = 0; // 0 = automatic
    int DitherMaxChanges = 0;          // compared as unsigned; -1 = no limit
    bool DitherAllowSame = false;
    double DitherErrorFactor = 1.0;
    int Verbosity = 0;
};

struct Settings {
    InputSettings input;
    TransformSettings transform;
    AlignSettings align;
    PixelSettings pixels;
    OutputSettings output;
    PaletteSettings palette;
    ColorDiffSettings colorDiff;
    DitherSettings dither;
    // The values the option parser writes once and several groups read;
    // HandOutSharedSettings copies them into those groups.
    int Verbosity = 0;
    bool UseYUV = false;
    ::GifMode GifMode = ::GifMode::Auto;
};

// Copies the shared values (verbosity, YUV flag, GIF mode, alignment switch,
// temporal dither length) into every group that reads them. The driver calls
// it once, after every completion step and before any module gets its group.
void HandOutSharedSettings(Settings& settings);
