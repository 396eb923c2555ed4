// The process-wide configuration of one run.
//
// Every value an option can change lives here with its default. The option
// parser writes it, the driver completes the automatic values, and from the
// first frame on every other module only reads it (no locking needed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/forced_alignments.h"

// One palette-reduction phase of --quantize. A step is a fixed palette exactly
// when `colours` is non-empty; method and size are then unused.
struct QuantizeStep {
    int method = 0;          // 0 MedianCut, 1 Diversity, 2 BlendDiversity, 3 Merging, 4 Octree, 5 NeuQuant
    unsigned size = 0;       // target colour count, 1..16777216; 0 for a fixed palette
    std::vector<uint32_t> colours;
};

// One rectangle of --mask. `colours` is sorted ascending without duplicates;
// empty means every pixel of the rectangle.
struct Mask {
    unsigned x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> colours;
};

struct Settings {
    unsigned PixelMethods = 1u << 8;   // bit n = PixelMethod n; MostUsed only
    int BgMethod = 8;                  // MostUsed
    int BgMethod0 = 8;
    int BgMethod1 = 8;
    bool AutoAlign = true;
    bool NoFastAlign = false;
    int FirstLastLength = 16;
    unsigned LoopLength = 16;
    int MotionBlurLength = 0;
    bool UseYUV = false;
    struct { int xmin = -9999, ymin = -9999, xmax = 9999, ymax = 9999; } MotionVectorRange;
    struct { unsigned x = 32, y = 32; } RefScale;
    ::ForcedAlignments ForcedAlignments;
    std::vector<Mask> Masks;
    int MaskMethod = 0;                // 0 hole, 1 delogo, 2 pattern, 3 blank
    std::string TransformFormula;      // common text, appended by --transform without prefix
    std::string TransformRed = "r";
    std::string TransformGreen = "g";
    std::string TransformBlue = "b";
    std::string OutputPattern = "%2$s-%1$04u.%3$s";
    int GifMode = -1;                  // -1 auto, 0 never, 1 always
    struct { int top = 0, bottom = 0, left = 0, right = 0; } Padding;
    std::vector<QuantizeStep> QuantizeSteps;
    int DeltaEMethod = 0;              // 0 RGB, 1 CIE76, 2 CIE94, 3 CMC, 4 BFD, 5 CIEDE2000, 6 user formula
    double Gamma = 1.0;
    int DitherMethod = 0;              // 0 Vantor1Iterative, 1 Vantor1, 2 Vantor2, 3 Vantor3
    int ErrorDiffusionMethod = 0;      // 0 none, 1..9 the kernels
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
    unsigned InputFileCount = 0;
};

// The one configuration of the process. Tests may reset it with
// `gSettings = Settings{}`.
extern Settings gSettings;
