#include "align/lossy_align.h"

#include "align/motion_decision.h"

namespace {

void AddDistinct(std::vector<Motion>& out, Motion m) {
    for (const Motion& c : out)
        if (c.dx == m.dx && c.dy == m.dy) return;
    out.push_back(m);
}

}  // namespace

LossyAligner::Result LossyAligner::Align(const Canvas& canvas, const uint32_t* frame, unsigned width,
                                         unsigned height, Motion last) {
    Result result;
    if (!candidates_.SetFrame(frame, width, height)) return result;
    const Canvas::Point origo = canvas.origo();

    // The camera kept (nearly) its speed: taken at once when the canvas
    // supports it as well as it supports the exact aligners' quick answer.
    TolerantMatch near;
    const bool usePrevious = !settings_->NoFastAlign;
    const bool haveNear = usePrevious && candidates_.FindNear(last, settings_->MotionVectorRange, near);
    if (haveNear) {
        check_.Prepare(frame, width, height, candidates_.tolerance());
        if (NearPerfect(check_.Check(canvas, near.motion), check_.detailCells())) {
            candidates_.KeepAsPrevious();
            result.motion = near.motion;
            result.found = true;
            return result;
        }
    }

    constexpr int M = LossyCandidates::Margin;
    const unsigned pw = width + 2 * M, ph = height + 2 * M;
    const std::vector<uint32_t>& picture =
        picture_.Read(canvas, static_cast<long long>(origo.x) - M, static_cast<long long>(origo.y) - M, pw, ph);
    // Where the camera stood still, the picture changed only under the
    // last frame, and so did its luma.
    LumaPyramid::Rect changed;
    const bool inPlace = picture_.KeptInPlace(changed);
    candidates_.Find(picture.data(), pw, ph, settings_->MotionVectorRange, motions_, usePrevious,
                     inPlace ? &changed : nullptr);
    candidates_.KeepAsPrevious();
    if (motions_.empty()) {
        // Nothing to compare with yet (the first frame): where the last one was.
        result.found = true;
        return result;
    }
    // The canvas's own best match leads and wins every tie.
    if (haveNear) AddDistinct(motions_, near.motion);
    // The window the near check read is still good when the noise measured
    // the same.
    if (!haveNear || check_.tolerance() != candidates_.tolerance())
        check_.Prepare(frame, width, height, candidates_.tolerance());
    check_.CheckAll(canvas, motions_, supports_, votes_);
    const MotionChoice choice = ChooseMotion(motions_, supports_, votes_, check_.detailCells(), last);
    switch (choice.kind) {
    case MotionChoice::Supported:
        result.motion = motions_[choice.index];
        break;
    case MotionChoice::NoEvidence:
        // Too little detail overlaps the canvas to judge: the search's own
        // best answer.
        result.motion = motions_.front();
        break;
    case MotionChoice::Unsupported:
        // Nothing the canvas holds looks like the frame (a fade, a cut to a
        // place never seen): it stays where the last frame was, as a
        // lossless frame would, and the next frame is compared with it.
        result.motion = Motion{};
        break;
    }
    result.found = true;
    return result;
}
