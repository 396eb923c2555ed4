#include "align/motion_check.h"

#include <omp.h>

#include <algorithm>

#include "core/pixel_word.h"

namespace {

constexpr unsigned CellSide = 16;
// A cell votes only with this many compared detail pixels; a stray pixel or
// two would make its vote all or nothing.
constexpr unsigned CellQuorum = 4;

// The one place where a frame pixel and a canvas pixel are judged the same.
bool Agree(uint32_t frameWord, uint32_t canvasWord) { return frameWord == canvasWord; }

}  // namespace

size_t MotionCheck::Prepare(const uint32_t* frame, unsigned width, unsigned height) {
    frame_ = frame;
    width_ = width;
    height_ = height;
    detail_.clear();
    detailCell_.clear();
    cellColumns_ = (width + CellSide - 1) / CellSide;
    cellCount_ = static_cast<size_t>(cellColumns_) * ((height + CellSide - 1) / CellSide);
    cellDetail_.assign(cellCount_, 0);
    partner_.clear();
    for (unsigned y = 0; y < height; ++y) {
        const uint32_t* row = frame + static_cast<size_t>(y) * width;
        for (unsigned x = 0; x < width; ++x) {
            const uint32_t w = row[x];
            if (!IsOpaque(w)) continue;
            auto differs = [w](uint32_t n) { return IsOpaque(n) && n != w; };
            const uint32_t at = y * width + x;
            uint32_t partner;
            if (x > 0 && differs(row[x - 1]))
                partner = at - 1;
            else if (x + 1 < width && differs(row[x + 1]))
                partner = at + 1;
            else if (y > 0 && differs(row[x - static_cast<size_t>(width)]))
                partner = at - width;
            else if (y + 1 < height && differs(row[x + static_cast<size_t>(width)]))
                partner = at + width;
            else
                continue;
            const uint32_t cell = (y / CellSide) * cellColumns_ + x / CellSide;
            detail_.push_back(at);
            partner_.push_back(partner);
            detailCell_.push_back(cell);
            ++cellDetail_[cell];
        }
    }
    detailCells_ = 0;
    for (const uint32_t n : cellDetail_) detailCells_ += n >= CellQuorum;
    return detail_.size();
}

MotionSupport MotionCheck::CheckInto(const Canvas& canvas, Motion motion, Scratch& scratch,
                                     uint16_t* cellVotes) const {
    if (detail_.empty()) {
        if (cellVotes) std::fill(cellVotes, cellVotes + cellCount_, CellVotes::None);
        return MotionSupport{};
    }
    const Canvas::Point origo = canvas.origo();
    canvas.GetBackground(origo.x + motion.dx, origo.y + motion.dy, width_, height_, scratch.background);
    return Compare(scratch.background.data(), width_, scratch, cellVotes);
}

// The frame's detail against a background picture whose pixel (0, 0) lies
// under the frame's top-left corner and whose rows are `stride` words.
MotionSupport MotionCheck::Compare(const uint32_t* bg, size_t stride, Scratch& scratch, uint16_t* cellVotes) const {
    MotionSupport s;
    if (cellVotes) std::fill(cellVotes, cellVotes + cellCount_, CellVotes::None);
    if (detail_.empty()) return s;
    scratch.compared.assign(cellCount_, 0);
    scratch.agreed.assign(cellCount_, 0);
    uint32_t* compared = scratch.compared.data();
    uint32_t* agreed = scratch.agreed.data();
    for (size_t k = 0; k < detail_.size(); ++k) {
        const uint32_t i = detail_[k], j = partner_[k];
        const uint32_t bi = bg[(i / width_) * stride + i % width_], bj = bg[(j / width_) * stride + j % width_];
        if (!IsOpaque(bi) || !IsOpaque(bj)) continue;
        ++compared[detailCell_[k]];
        agreed[detailCell_[k]] += Agree(frame_[i], bi) && Agree(frame_[j], bj);
    }
    for (size_t cell = 0; cell < cellCount_; ++cell) {
        s.compared += compared[cell];
        s.agreed += agreed[cell];
        if (compared[cell] < CellQuorum) continue;
        const unsigned vote = agreed[cell] * MotionSupport::CellVote / compared[cell];
        ++s.cells;
        s.votes += vote;
        if (cellVotes) cellVotes[cell] = static_cast<uint16_t>(vote);
    }
    return s;
}

MotionSupport MotionCheck::Check(const Canvas& canvas, Motion motion) {
    if (scratch_.empty()) scratch_.resize(1);
    return CheckInto(canvas, motion, scratch_[0], nullptr);
}

void MotionCheck::CheckAll(const Canvas& canvas, const std::vector<Motion>& motions,
                           std::vector<MotionSupport>& out, CellVotes& votes) {
    out.assign(motions.size(), MotionSupport{});
    votes.cells = cellCount_;
    votes.votes.resize(motions.size() * cellCount_);
    const int count = static_cast<int>(motions.size());
    const int threads = std::max(1, std::min(omp_get_max_threads(), count));
    if (scratch_.size() < static_cast<size_t>(threads)) scratch_.resize(threads);
    // Each motion's count is independent of the others and of the thread
    // that makes it.
    if (count == 0) return;
    // Nearby candidates overlap: one read of the background under all of
    // them costs less than one read per candidate, unless they are spread
    // far apart.
    int left = motions[0].dx, top = motions[0].dy, right = left, bottom = top;
    for (const Motion& m : motions) {
        left = std::min(left, m.dx);
        right = std::max(right, m.dx);
        top = std::min(top, m.dy);
        bottom = std::max(bottom, m.dy);
    }
    const unsigned long long unionWidth = static_cast<unsigned long long>(right - left) + width_;
    const unsigned long long unionHeight = static_cast<unsigned long long>(bottom - top) + height_;
    const Canvas::Point origo = canvas.origo();
    if (unionWidth * unionHeight <= static_cast<unsigned long long>(count) * width_ * height_ / 2) {
        canvas.GetBackground(origo.x + left, origo.y + top, static_cast<unsigned>(unionWidth),
                             static_cast<unsigned>(unionHeight), unionBackground_);
        const uint32_t* bg = unionBackground_.data();
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (count > 1)
        for (int i = 0; i < count; ++i)
            out[i] = Compare(bg + static_cast<size_t>(motions[i].dy - top) * unionWidth + (motions[i].dx - left),
                             unionWidth, scratch_[omp_get_thread_num()], votes.votes.data() + i * cellCount_);
        return;
    }
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (count > 1)
    for (int i = 0; i < count; ++i)
        out[i] = CheckInto(canvas, motions[i], scratch_[omp_get_thread_num()], votes.votes.data() + i * cellCount_);
}

void MotionCheck::Search(const Canvas& canvas, Motion center, int reach, size_t keep, std::vector<Motion>& out) {
    out.clear();
    if (detail_.empty() || reach < 0 || keep == 0) return;
    const unsigned side = 2 * static_cast<unsigned>(reach) + 1;
    const unsigned stride = width_ + side - 1;
    const Canvas::Point origo = canvas.origo();
    canvas.GetBackground(origo.x + center.dx - reach, origo.y + center.dy - reach, stride, height_ + side - 1,
                         searchBackground_);
    // An even spread of the detail is enough to rank nearby motions, and
    // keeps the search cheap on frames full of detail.
    const size_t step = std::max<size_t>(1, detail_.size() / SearchSamples);
    searchPoints_.clear();
    for (size_t k = 0; k < detail_.size(); k += step) {
        const uint32_t i = detail_[k], j = partner_[k];
        searchPoints_.push_back({(i / width_) * stride + i % width_, (j / width_) * stride + j % width_, frame_[i],
                                 frame_[j]});
    }
    const int offsets = static_cast<int>(side * side);
    searchScores_.assign(offsets, 0);
    const uint32_t* bg = searchBackground_.data();
#pragma omp parallel for schedule(static)
    for (int o = 0; o < offsets; ++o) {
        const uint32_t shift = (o / side) * stride + o % side;
        uint32_t agreed = 0;
        for (const SearchPoint& p : searchPoints_)
            agreed += Agree(p.colour, bg[p.at + shift]) && Agree(p.partnerColour, bg[p.partner + shift]);
        searchScores_[o] = agreed;
    }
    searchOrder_.clear();
    for (int o = 0; o < offsets; ++o)
        if (searchScores_[o] > 0) searchOrder_.push_back(o);
    const size_t n = std::min(keep, searchOrder_.size());
    std::partial_sort(searchOrder_.begin(), searchOrder_.begin() + n, searchOrder_.end(), [&](int a, int b) {
        return searchScores_[a] != searchScores_[b] ? searchScores_[a] > searchScores_[b] : a < b;
    });
    for (size_t k = 0; k < n; ++k) {
        const int o = searchOrder_[k];
        out.push_back(Motion{center.dx - reach + o % static_cast<int>(side), center.dy - reach + o / static_cast<int>(side)});
    }
}
