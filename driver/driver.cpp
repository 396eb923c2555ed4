#include "driver/driver.h"

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "align/frame_aligner.h"
#include "canvas/canvas.h"
#include "color/delta_e_formula.h"
#include "core/frame_team.h"
#include "driver/options.h"
#include "driver/process_guard.h"
#include "driver/settings_report.h"
#include "driver/startup_checks.h"
#include "export/export_pictures.h"
#include "export/output_check.h"
#include "export/output_plan.h"
#include "export/placed_frame.h"
#include "export/zoomable_check.h"
#include "export/zoomable_map.h"
#include "input/frame_buffer.h"
#include "input/frame_reader.h"
#include "input/source_probe.h"
#include "input/masks.h"
#include "input/transform.h"
#include "output/transform_cache.h"
#include "pixels/block.h"

namespace {

// What one run works on and changes as it goes, created once the settings
// are complete: everything that lives from frame to frame has its owner
// here rather than in a static of its module.
struct Run {
    Run(const Settings& settings, const ColourTransform& transform, const DeltaEFormula& deltaEFormula)
        : settings(settings),
          deltaEFormula(deltaEFormula),
          canvas(settings.pixels),
          aligner(settings.align),
          transformCache(transform) {}

    const Settings& settings;
    const DeltaEFormula& deltaEFormula;  // compiled for this run, like the colour transform
    Canvas canvas;
    FrameAligner aligner;
    MaskScratch masks;
    TransformCache transformCache;
    std::vector<PlacedFrame> placed;  // with --zoomable only: the frames for the map's page
    bool framesTooLarge = false;  // a frame was left out for want of memory
};

// The parallel loops of alignment and placement run on a team sized by the
// largest frame so far (it only grows, as every change of size makes the
// runtime retire or start threads); the pictures are saved with the team of
// every processor, which the end of the frames restores.
class FrameTeam {
public:
    FrameTeam() : processors_(static_cast<unsigned>(omp_get_max_threads())) {}
    ~FrameTeam() { omp_set_num_threads(static_cast<int>(processors_)); }
    FrameTeam(const FrameTeam&) = delete;
    FrameTeam& operator=(const FrameTeam&) = delete;

    void Fit(FrameSize size) {
        const unsigned team =
            FrameTeamSize(static_cast<unsigned long>(size.width) * size.height, processors_);
        if (team <= team_) return;
        team_ = team;
        omp_set_num_threads(static_cast<int>(team_));
    }

private:
    unsigned processors_;
    unsigned team_ = 0;
};

// The frames the files hold at most, as far as their headers tell (a video
// whose container does not say counts as one); at -v a line per video.
unsigned CountInputFrames(const std::vector<std::string>& files, int verbosity) {
    uint64_t frames = 0;
    for (const std::string& name : files) {
        const SourceSummary summary = ProbeSource(name);
        if (verbosity >= 1 && !summary.description.empty())
            std::fprintf(stderr, "Video %s: %s\n", name.c_str(), summary.description.c_str());
        frames += summary.frames;
    }
    return static_cast<unsigned>(std::min<uint64_t>(frames, UINT_MAX));
}

// "clip.mkv frame 12" for a frame of an animation or a video, the file's
// name alone for a still image.
std::string FrameName(const std::string& fileName, const FrameReader::Item& item) {
    if (!item.severalFrames) return fileName;
    return fileName + " frame " + std::to_string(item.frameInFile);
}

// Reports why a file gave no (further) frame. Messages come in frame order,
// whatever the order in which the files were decoded.
void ReportFailure(const std::string& fileName, const FrameReader::Item& item) {
    const SourceProblem& problem = item.problem;
    switch (problem.outcome) {
    case SourceOutcome::Decoded: return;
    case SourceOutcome::OpenFailed:
        errno = problem.openError;
        std::perror(fileName.c_str());
        return;
    case SourceOutcome::Damaged:
        if (problem.failure.outOfMemory) ReportOutOfMemory();
        // A truncated, corrupt or oversized file of a known format: placing
        // what the decoder made of it would put made-up pixels on the map.
        if (item.severalFrames && !problem.atStart)
            std::fprintf(stderr, "framefuse: %s is damaged (%s), ignoring the rest of the file\n",
                         FrameName(fileName, item).c_str(), problem.failure.damage.c_str());
        else
            std::fprintf(stderr, "framefuse: %s is a damaged or unsupported %s, ignoring file\n", fileName.c_str(),
                         problem.failure.damage.c_str());
        return;
    case SourceOutcome::Unrecognized:
        std::fprintf(stderr, "framefuse: %s has unrecognized image type, ignoring file\n", fileName.c_str());
        return;
    case SourceOutcome::NoVideo:
        std::fprintf(stderr, "framefuse: %s has no video stream, ignoring file\n", fileName.c_str());
        return;
    case SourceOutcome::TooLarge:
        // Skipped like a damaged file, the frames placed so far kept; the
        // run still fails (see ProcessItem), as the picture lacks a frame.
        std::fprintf(stderr, "framefuse: Out of memory while reading %s: %s; ignoring file\n", fileName.c_str(),
                     problem.tooLarge.c_str());
        return;
    case SourceOutcome::NoVideoSupport:
        std::fprintf(stderr, "framefuse: %s is a video, which this build of framefuse cannot read, ignoring file\n",
                     fileName.c_str());
        return;
    }
}

// Masks and places the next frame, decoded ahead by the reader; false when
// there was none to place.
bool ProcessItem(const std::string& fileName, FrameReader::Item& item, Run& run, FrameTeam& team) {
    const Settings& settings = run.settings;
    if (settings.Verbosity >= 1 && item.frameInFile == 0) std::fprintf(stderr, "Reading %s\n", fileName.c_str());
    if (item.outcome() != SourceOutcome::Decoded) {
        ReportFailure(fileName, item);
        if (item.outcome() == SourceOutcome::TooLarge) run.framesTooLarge = true;
        return false;
    }
    const unsigned frameNumber = item.number;
    SetActivity("placing frame " + std::to_string(frameNumber) + " (" + FrameName(fileName, item) + ")");
    Frame& input = item.frame;
    FrameBuffer& frame = input.pixels;
    const FrameSize size = input.size;
    team.Fit(size);
    ApplyMasks(settings.input, frame, size.width, size.height, run.masks);

    Canvas& canvas = run.canvas;
    const auto forced = settings.align.ForcedAlignments.lookup(frameNumber);
    Motion motion;  // no alignment: where the frame before lies
    if (forced && !forced->automatic)
        motion = Motion{forced->dx, forced->dy};
    else if (settings.align.AutoAlign)
        motion = run.aligner.Align(canvas, frame.data(), size.width, size.height, input.lossy);
    if (!canvas.FrameFits(motion, size.width, size.height)) {
        // Skipped like a damaged file: where the frame would go depends on
        // the motions before it, so this is known only now, and the frames
        // already placed are kept.
        std::fprintf(stderr,
                     "framefuse: Frame %u (%s) moved by (%d,%d) would lie outside the canvas, which reaches %d "
                     "pixels from the first frame's corner in every direction; ignoring file\n",
                     frameNumber, fileName.c_str(), motion.dx, motion.dy, Canvas::ReachFromFirstFrame);
        return false;
    }
    canvas.PlaceFrame(frame.data(), size.width, size.height, motion);
    if (!settings.output.ZoomableDirectory.empty()) {
        const Canvas::Point at = canvas.origo();
        const Canvas::Bounds& b = canvas.bounds();
        run.placed.push_back(
            PlacedFrame{canvas.frameCounter(), at.x, at.y, size.width, size.height, at.x - b.xmin, at.y - b.ymin});
    }
    canvas.FinishFrame();
    return true;
}

}  // namespace

int RunFramefuse(int argc, char** argv) {
    ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    OptionResult& result = parsed.result;
    const Settings& given = parsed.settings;
    Settings settings = given;
    CompleteSettings(settings, result);
    // The automatic values are complete; only now do the groups get the
    // shared ones, so no copy misses a completed value.
    HandOutSharedSettings(settings);

    ColourTransform transform;
    transform.Setup(settings.transform);
    DeltaEFormula deltaEFormula;
    // A formula that does not parse has been reported; comparisons fall back to RGB.
    ColorDiffSettings& colorDiff = settings.colorDiff;
    if (!colorDiff.DeltaEFormula.empty() && !deltaEFormula.Compile(colorDiff.DeltaEFormula, colorDiff.Gamma))
        colorDiff.DeltaEMethod = DeltaEMethod::RGB;
    CheckSettings(given, settings, result);
    if (result.exitRequested) return result.exitStatus;
    WarnAboutDitherSettings(given);
    if (settings.Verbosity >= 1) PrintSettingsReport(settings);

    // Decoding runs ahead on its own threads; alignment and placement stay
    // one frame after another on this one. The reader starts now, held: the
    // frames of a video or an animated GIF, which print nothing, are decoded
    // while the input is counted and the outputs checked (a video's first
    // frames, from one key frame to the next, can only be decoded one after
    // another), and any other file waits until the messages of those checks
    // are out.
    const unsigned workers = FrameReader::DefaultWorkers();
    const PixelImplementation& storage = PixelImplementationFor(settings.pixels);
    auto reader =
        std::make_unique<FrameReader>(parsed.files, workers, workers + 1, storage.Size + storage.DynamicSize, true);

    settings.pixels.InputFrameCount = CountInputFrames(parsed.files, settings.Verbosity);
    Run run(settings, transform, deltaEFormula);
    run.canvas.Reset();
    if (parsed.files.empty()) {
        std::fputs("framefuse: No files given. Nothing to do. Exiting.\nTry framefuse --help\n", stderr);
        return 0;
    }
    // Found out now rather than after all the frames: pictures that cannot be
    // saved, or would overwrite each other, would be work lost.
    const OutputPlan plan = PlanOutputs(settings.output, settings.pixels);
    const CanvasExtent least = LeastCanvasExtent(settings.align.ForcedAlignments, settings.pixels.InputFrameCount,
                                                 settings.align.AutoAlign);
    if (!CheckOutputFiles(plan, settings.output, settings.pixels.InputFrameCount, least)) return 1;
    const std::string& zoomableDirectory = settings.output.ZoomableDirectory;
    if (!zoomableDirectory.empty() && !CheckZoomableDirectory(zoomableDirectory, plan)) return 1;
    int status = 0;
    unsigned framesPlaced = 0;
    {
        reader->Begin();
        FrameTeam team;
        for (;;) {
            const size_t upcoming = reader->UpcomingFile();
            if (upcoming < parsed.files.size()) SetActivity("reading " + parsed.files[upcoming]);
            FrameReader::Item* item = reader->Next();
            if (!item) break;
            if (ProcessItem(parsed.files[item->file], *item, run, team)) ++framesPlaced;
        }
        // Its last frames are not kept while the pictures are saved.
        reader.reset();
    }
    if (framesPlaced == 0) {
        std::fputs("framefuse: None of the input files could be read\n", stderr);
        status = 1;
    }
    if (run.framesTooLarge) status = 1;
    SetActivity("saving the pictures");
    std::unique_ptr<ZoomableMap> zoomable;
    if (!zoomableDirectory.empty() && HasStillOutput(plan))
        zoomable = std::make_unique<ZoomableMap>(zoomableDirectory, run.placed);
    const unsigned failed =
        ExportPictures(run.canvas, plan,
                       {settings.output, settings.palette, settings.colorDiff, settings.dither, &run.deltaEFormula},
                       &run.transformCache, zoomable.get());
    if (failed > 0) {
        std::fprintf(stderr, "framefuse: Output files not written: %u\n", failed);
        status = 1;
    }
    return status;
}
