// What a run writes, decided once before the first frame: for every
// requested method in saving order, the format of its files, whether its
// frames go into numbered files or into one animated file, and the names.
// The start-up check and the save both read this plan, so what is checked
// is what is written.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "core/file_format.h"
#include "core/pixel_method.h"
#include "core/settings.h"

struct MethodOutput {
    PixelMethod method = PixelMethod::First;
    const char* name = "";  // in file names: the method's name, or "tile" when it is the only one
    FileFormat format = FileFormat::Png;
    bool animated = false;  // an animated method: one picture per placed frame
    bool oneFile = false;   // all of its pictures go into one animated file
    unsigned frameLimit = UINT_MAX;  // the loop length of the looping methods

    // The pictures the method gives when `placed` frames were placed.
    unsigned Pictures(unsigned placed) const {
        if (!animated) return 1;
        return placed < frameLimit ? placed : frameLimit;
    }
    // The files it writes then.
    unsigned Files(unsigned placed) const { return oneFile ? 1 : Pictures(placed); }
};

struct OutputPlan {
    std::string pattern;
    std::vector<MethodOutput> outputs;
    unsigned delay = 2;  // hundredths of a second each frame of an animated file is shown

    // The name of file `number` of `output`, cut to the name limit (`cut`,
    // when given, tells whether it was).
    std::string FileName(const MethodOutput& output, unsigned number, bool* cut = nullptr) const;
};

// The format follows a literal ".png", ".gif" or ".webp" at the end of the
// pattern (a name that ends so from %3$s leaves the choice to --gif);
// otherwise --gif decides between GIF and PNG. An animated method whose
// pattern has no file number goes into one animated file.
OutputPlan PlanOutputs(const OutputSettings& output, const PixelSettings& pixels);
