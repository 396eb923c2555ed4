// The sink of numbered files: one image file per picture, named by the
// pattern with the picture's number. Images are encoded and written behind
// the rendering of the next pictures; a picture equal to the previous one of
// an animation is stored as a hard link to its file.
#pragma once

#include <string>
#include <vector>

#include "export/output_plan.h"
#include "export/picture_sink.h"
#include "output/write_behind.h"

class NumberedFiles : public PictureSink {
public:
    // One sink serves every method of a save: the last picture of one
    // animation may be linked to by the first of the next.
    explicit NumberedFiles(const OutputPlan& plan) : plan_(plan) {}

    void Begin(const PictureRun& run) override { run_ = run; }
    void Add(std::vector<uint32_t>& picture, unsigned frameIndex, ImageMaker& images) override;
    void End() override { writer_.Wait(); }
    unsigned failures() const override { return writer_.failures(); }

private:
    void Write(const uint32_t* picture, unsigned frameIndex, ImageMaker& images, std::string message,
               const std::string& fileName);

    const OutputPlan& plan_;
    PictureRun run_;
    std::vector<uint32_t> lastSavedPixels_;
    std::string lastSavedName_;
    WriteBehind writer_;  // the image files being encoded and written while the next pictures are rendered
};
