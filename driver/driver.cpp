#include "driver/driver.h"

#include <cstdio>
#include <cstring>
#include <cerrno>

#include "align/align_and_place.h"
#include "canvas/canvas.h"
#include "driver/options.h"
#include "driver/settings.h"
#include "driver/settings_report.h"
#include "driver/startup_checks.h"
#include "input/frame_buffer.h"
#include "input/masks.h"
#include "input/transform.h"

namespace {

// Reads, masks and places one input file; false when it was skipped.
bool ProcessFile(const std::string& fileName, unsigned frameNumber, FrameBuffer& frame, Canvas& canvas) {
    if (gSettings.Verbosity >= 1) std::fprintf(stderr, "Reading %s\n", fileName.c_str());
    FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) {
        std::perror(fileName.c_str());
        return false;
    }
    GdImage image = DecodeImage(file);
    std::fclose(file);
    if (!image) {
        std::fprintf(stderr, "framefuse: %s has unrecognized image type, ignoring file\n", fileName.c_str());
        return false;
    }
    const FrameSize size = LoadFrame(*image, frame);
    image.reset();
    ApplyMasks(frame, size.width, size.height);

    const auto forced = gSettings.ForcedAlignments.lookup(frameNumber);
    if (forced && !forced->automatic)
        canvas.PlaceFrame(frame.data(), size.width, size.height, Motion{forced->dx, forced->dy});
    else if (gSettings.AutoAlign)
        AlignAndPlaceFrame(canvas, frame.data(), size.width, size.height);
    else
        canvas.PlaceFrame(frame.data(), size.width, size.height, Motion{0, 0});
    canvas.FinishFrame();
    return true;
}

}  // namespace

int RunFramefuse(int argc, char** argv) {
    ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    OptionResult& result = parsed.result;
    SetupTransform();
    // The user colour-difference formula is compiled here once the palette
    // code exists; until then the text is only kept in the option result.
    CheckAndCompleteSettings(result);
    if (result.exitRequested) return result.exitStatus;
    AdjustDitherSettings();
    if (gSettings.Verbosity >= 1) PrintSettingsReport();

    Canvas canvas;
    canvas.Reset();
    if (parsed.files.empty()) {
        std::fputs("framefuse: No files given. Nothing to do. Exiting.\nTry framefuse --help\n", stderr);
        return 0;
    }
    gSettings.InputFileCount = static_cast<unsigned>(parsed.files.size());
    FrameBuffer frame;
    unsigned frameNumber = 0;
    for (const std::string& fileName : parsed.files)
        if (ProcessFile(fileName, frameNumber, frame, canvas)) ++frameNumber;
    canvas.Save(-1);
    return 0;
}
