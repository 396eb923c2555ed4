#include "align/lossy_align.h"

#include <algorithm>

#include "align/motion_decision.h"

namespace {

void AddDistinct(std::vector<Motion>& out, Motion m) {
    for (const Motion& c : out)
        if (c.dx == m.dx && c.dy == m.dy) return;
    out.push_back(m);
}

}  // namespace

void LossyAligner::ReadPicture(const Canvas& canvas, long long x, long long y, unsigned width, unsigned height) {
    const Canvas::Area now{x, y, x + width, y + height};
    const Canvas::Area& old = pictureArea_;
    const Canvas::Area kept{std::max(old.x0, now.x0), std::max(old.y0, now.y0), std::min(old.x1, now.x1),
                            std::min(old.y1, now.y1)};
    const uint64_t stamp = pictureStamp_;
    pictureStamp_ = canvas.writes();
    pictureArea_ = now;
    if (pictureCanvas_ != &canvas || kept.Empty()) {
        pictureCanvas_ = &canvas;
        canvas.GetBackground(static_cast<int>(x), static_cast<int>(y), width, height, picture_);
        return;
    }
    const size_t oldWidth = static_cast<size_t>(old.x1 - old.x0);
    nextPicture_.resize(static_cast<size_t>(width) * height);
    uint32_t* out = nextPicture_.data();
    const size_t keptWidth = static_cast<size_t>(kept.x1 - kept.x0);
    for (long long r = kept.y0; r < kept.y1; ++r)
        std::copy_n(picture_.data() + static_cast<size_t>(r - old.y0) * oldWidth + (kept.x0 - old.x0), keptWidth,
                    out + static_cast<size_t>(r - y) * width + (kept.x0 - x));
    // A part of the rectangle read afresh; where the canvas has no block the
    // read leaves the pixels alone, so they are cleared first.
    auto read = [&](Canvas::Area a) {
        a = {std::max(a.x0, now.x0), std::max(a.y0, now.y0), std::min(a.x1, now.x1), std::min(a.y1, now.y1)};
        if (a.Empty()) return;
        const unsigned w = static_cast<unsigned>(a.x1 - a.x0), h = static_cast<unsigned>(a.y1 - a.y0);
        uint32_t* at = out + static_cast<size_t>(a.y0 - y) * width + (a.x0 - x);
        for (unsigned r = 0; r < h; ++r) std::fill_n(at + static_cast<size_t>(r) * width, w, NoPixel);
        canvas.GetBackground(static_cast<int>(a.x0), static_cast<int>(a.y0), w, h, at, width);
    };
    read({now.x0, now.y0, now.x1, kept.y0});
    read({now.x0, kept.y1, now.x1, now.y1});
    read({now.x0, kept.y0, kept.x0, kept.y1});
    read({kept.x1, kept.y0, now.x1, kept.y1});
    read(canvas.ChangedSince(stamp, kept));
    picture_.swap(nextPicture_);
}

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
    ReadPicture(canvas, static_cast<long long>(origo.x) - M, static_cast<long long>(origo.y) - M, pw, ph);
    candidates_.Find(picture_.data(), pw, ph, settings_->MotionVectorRange, motions_, usePrevious);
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
