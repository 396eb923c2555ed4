#include "align/lossy_align.h"

#include <algorithm>

#include "align/signature.h"
#include "core/pixel_word.h"

namespace {

constexpr int Side = static_cast<int>(BlockSide);

// The quick check against the canvas reads every few detail points only:
// a thousand or so measure the mean difference well, and reading a pixel's
// background can mean walking its whole colour histogram.
constexpr size_t CheckStep = 4;

// Canvas coordinates stay positive, so division finds the block.
int BlockOf(int coordinate) { return coordinate / Side; }

// The luma of the canvas's background picture pixel by pixel, relative to a
// corner; neighbouring reads mostly fall into the block read last.
class BackgroundLuma {
public:
    BackgroundLuma(const Canvas& canvas, int x, int y) : blocks_(&canvas.blocks()), x_(x), y_(y) {}

    int operator()(int fx, int fy) const {
        const int x = x_ + fx, y = y_ + fy;
        const int row = BlockOf(y), column = BlockOf(x);
        if (row != row_ || column != column_) {
            row_ = row;
            column_ = column;
            storage_ = nullptr;
            const auto r = blocks_->find(row);
            if (r != blocks_->end()) {
                const auto c = r->second.find(column);
                if (c != r->second.end()) storage_ = c->second.storage.get();
            }
        }
        if (!storage_) return LumaLevel::NoLuma;
        uint32_t word;
        storage_->GetBackgroundRect(&word, 1, static_cast<unsigned>(x - column * Side),
                                    static_cast<unsigned>(y - row * Side), 1, 1);
        return IsOpaque(word) ? static_cast<int>(Luma(word)) : LumaLevel::NoLuma;
    }

private:
    const Canvas::BlockMap* blocks_;
    int x_, y_;
    mutable int row_ = -1, column_ = -1;
    mutable const Array256x256of_Base* storage_ = nullptr;
};

}  // namespace

void LossyAligner::FetchBackground(const Canvas& canvas, int x, int y, unsigned width, unsigned height) {
    picture_.assign(static_cast<size_t>(width) * height, NoPixel);
    const int right = x + static_cast<int>(width), bottom = y + static_cast<int>(height);
    const Canvas::BlockMap& blocks = canvas.blocks();
    for (auto row = blocks.lower_bound(BlockOf(y)); row != blocks.end() && row->first <= BlockOf(bottom - 1); ++row) {
        const int top = std::max(y, row->first * Side), end = std::min(bottom, (row->first + 1) * Side);
        for (auto it = row->second.lower_bound(BlockOf(x)); it != row->second.end() && it->first <= BlockOf(right - 1);
             ++it) {
            if (!it->second.storage) continue;
            const int left = std::max(x, it->first * Side), stop = std::min(right, (it->first + 1) * Side);
            uint32_t* out = picture_.data() + static_cast<size_t>(top - y) * width + (left - x);
            it->second.storage->GetBackgroundRect(out, width, static_cast<unsigned>(left - it->first * Side),
                                                  static_cast<unsigned>(top - row->first * Side),
                                                  static_cast<unsigned>(stop - left), static_cast<unsigned>(end - top));
        }
    }
}

LossyAligner::Result LossyAligner::Align(const Canvas& canvas, const uint32_t* frame, unsigned width,
                                         unsigned height, Motion last) {
    Result result;
    if (!candidates_.SetFrame(frame, width, height)) return result;
    const Canvas::Point origo = canvas.origo();
    const TolerantSearch& search = candidates_.search();

    // The camera kept (nearly) its speed: taken when the canvas agrees as
    // well as the previous frame does, within the noise.
    TolerantMatch near;
    const bool usePrevious = !settings_->NoFastAlign;
    if (usePrevious && candidates_.FindNear(last, settings_->MotionVectorRange, near)) {
        const BackgroundLuma background(canvas, origo.x + near.motion.dx, origo.y + near.motion.dy);
        const TolerantMatch onCanvas = search.CostWith(near.motion, background, CheckStep);
        const unsigned bound = std::min(std::max(2 * near.cost, near.cost + 2 * TolerantMatch::CostScale),
                                        candidates_.tolerance() * TolerantMatch::CostScale);
        if (onCanvas.cost <= bound) {
            candidates_.KeepAsPrevious();
            result.motion = near.motion;
            result.found = true;
            return result;
        }
    }

    constexpr int M = LossyCandidates::Margin;
    const unsigned pw = width + 2 * M, ph = height + 2 * M;
    FetchBackground(canvas, origo.x - M, origo.y - M, pw, ph);
    candidates_.Find(picture_.data(), pw, ph, settings_->MotionVectorRange, motions_, usePrevious);
    candidates_.KeepAsPrevious();
    if (motions_.empty()) {
        // Nothing to compare with yet (the first frame): where the last one was.
        result.found = true;
        return result;
    }
    // The candidates came from different references; the canvas judges them
    // all alike. Of equal costs the earlier one (the canvas's own best) wins.
    pictureLuma_.Build(picture_.data(), pw, ph, 1);
    size_t best = 0;
    unsigned bestCost = ~0u;
    for (size_t i = 0; i < motions_.size(); ++i) {
        const unsigned cost = search.CostOf(pictureLuma_, Motion{M, M}, motions_[i]).cost;
        if (cost < bestCost) best = i, bestCost = cost;
    }
    result.motion = motions_[best];
    result.found = true;
    return result;
}
