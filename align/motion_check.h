// The evidence behind a motion: how well a frame agrees with what the canvas
// already holds when it is put at a candidate motion.
//
// Only the frame's detail pixels vote: opaque pixels that differ from an
// opaque 4-neighbour. Flat colour agrees under almost any motion and hidden
// or transparent pixels say nothing, so letting them vote is what makes an
// aligner confidently wrong over skies, darkness and masked bars. A detail
// pixel is compared together with the neighbour it differs from, where the
// canvas's background picture (the same picture the canvas alignment reads)
// holds opaque colours at both; it agrees when both colours are equal. The
// flat side of an edge alone would agree with any flat area.
//
// Lossy frames (JPEG, frames from video) agree almost nowhere exactly, so
// they are checked with a tolerance fitted to their noise: a pixel agrees
// when its luma is within the tolerance of the canvas's, and is detail when
// a neighbour's luma differs by more than twice the tolerance, so that no
// flat area can agree with both sides of its edge. A tolerance of 0 is the
// exact comparison.
//
// The frame votes by area, not by pixel: it is cut into 16x16 cells and
// every cell with a few compared detail pixels gives its share of agreeing
// ones. Otherwise richly drawn sprites that move together outvote a plainer
// background that covers more of the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas/canvas.h"
#include "core/motion.h"
#include "core/side_thread.h"

struct MotionSupport {
    unsigned compared = 0;  // detail pixels over opaque canvas pixels
    unsigned agreed = 0;    // ... of which the colour is the same
    unsigned cells = 0;     // cells with enough compared detail pixels to vote
    uint64_t votes = 0;     // sum of their agreeing shares, each in 1/CellVote units

    static constexpr unsigned CellVote = 4096;  // a cell that agrees everywhere
};

// Every candidate's vote per cell, candidate after candidate, so that two
// candidates can be compared over the cells both of them see.
struct CellVotes {
    static constexpr uint16_t None = 0xFFFF;  // the cell does not vote on this candidate
    size_t cells = 0;                         // per candidate
    std::vector<uint16_t> votes;              // candidates x cells, 0..CellVote or None

    const uint16_t* of(size_t candidate) const { return votes.data() + candidate * cells; }
};

// Told a candidate's cell votes one by one as its check completes the
// cells, says when the rest of the check can no longer change what is made
// of it, so that the check stops there. Each check keeps its own state; the
// answer depends on nothing else, so it does not depend on the threads.
class CheckCutoff {
public:
    struct State {
        int64_t sum = 0, votes = 0, open = 0;
        uint32_t cells = 0, common = 0, openShared = 0, openAlone = 0;
    };
    virtual ~CheckCutoff() = default;
    virtual State Start() const = 0;
    // `vote` is CellVotes::None where the cell does not vote.
    virtual bool Settled(State& state, size_t cell, uint16_t vote) const = 0;
};

class MotionCheck {
public:
    // Finds the frame's detail pixels (the frame must stay alive and
    // unchanged until the last Check); returns their number. The canvas
    // must not be written between Prepare and the last Check, CheckAll or
    // Search: they share what they read of its background picture. Every
    // comparison until the next Prepare allows `tolerance` luma steps.
    size_t Prepare(const uint32_t* frame, unsigned width, unsigned height, unsigned tolerance = 0);
    // A thread whose team takes a share of CheckAll's checks when there are
    // many and it is idle; none by default. It must outlive the check.
    void ShareWith(SideThread* helper) { helper_ = helper; }
    size_t detailPixels() const { return detailCount_; }
    unsigned tolerance() const { return static_cast<unsigned>(tolerance_); }
    // Cells that hold enough detail pixels to vote at all.
    size_t detailCells() const { return detailCells_; }

    // The frame placed with its top-left corner at origo + motion, compared
    // with the canvas's background picture there. Reads the canvas only.
    MotionSupport Check(const Canvas& canvas, Motion motion);
    // Check for each motion, several at a time on all threads, with every
    // cell's vote; the results do not depend on the number of threads.
    void CheckAll(const Canvas& canvas, const std::vector<Motion>& motions, std::vector<MotionSupport>& out,
                  CellVotes& votes);
    // CheckAll, but the check of a motion not marked in `whole` that the
    // window holds stops once `cutoff` says the rest cannot matter; such a
    // motion is marked in `cut` and left with no support and no votes, as if
    // it overlapped nothing. Which motions are cut does not depend on the
    // threads either.
    void CheckAll(const Canvas& canvas, const std::vector<Motion>& motions, const CheckCutoff& cutoff,
                  const std::vector<uint8_t>& whole, std::vector<MotionSupport>& out, CellVotes& votes,
                  std::vector<uint8_t>& cut);
    // Per cell, whether it has detail enough to vote on some motion.
    const std::vector<uint8_t>& cellsThatMayVote() const { return mayVote_; }

    // Reads the canvas's background under the frame at every motion within
    // `reach` of `center` at once, as Search there does, so that the checks
    // and the search there read nothing more. Only the cost changes: a check
    // alone otherwise reads just the pixels it compares.
    void CoverAround(const Canvas& canvas, Motion center, int reach);

    // The `keep` motions within `reach` (in both directions) of `center`
    // under which most of the frame's detail agrees with the canvas, best
    // first; ties go to the motion nearer the top, then the left. Only
    // motions under which something agrees are listed.
    void Search(const Canvas& canvas, Motion center, int reach, size_t keep, std::vector<Motion>& out);

private:
    static constexpr size_t SearchSamples = 4096;
    struct SearchPoint {
        uint32_t at, partner;              // positions in the window
        uint32_t colour, partnerColour;    // their colours in the frame
    };
    struct Scratch {
        std::vector<uint32_t> background;  // the canvas under a band of the frame
        std::vector<uint32_t> compared, agreed;  // per cell
    };
    // The part of the canvas's background picture read for this frame so
    // far, in canvas coordinates. Every check reads from it, and it grows
    // by what a check needs beyond it, so that no pixel of the canvas is
    // worked out twice for one frame; only a motion checked alone outside
    // it reads just the pixels it compares, and leaves it as it was.
    struct Window {
        bool valid = false;
        const Canvas* canvas = nullptr;
        long long x = 0, y = 0, width = 0, height = 0;
        std::vector<uint32_t> pixels;
        bool Holds(long long x0, long long y0, long long w, long long h) const {
            return valid && x0 >= x && y0 >= y && x0 + w <= x + width && y0 + h <= y + height;
        }
        const uint32_t* At(long long x0, long long y0) const {
            return pixels.data() + (y0 - y) * width + (x0 - x);
        }
    };
    struct Piece {
        long long x, y, width, height;
    };
    std::vector<Piece> pieces_;  // what Cover reads
    // Makes the window hold the rectangle, reading only what it lacks.
    void Cover(const Canvas& canvas, long long x, long long y, long long width, long long height);
    void ReadPieces(const Canvas& canvas);
    void CompareRows(const uint32_t* background, size_t stride, unsigned backgroundFirstRow, unsigned cellRow0,
                     unsigned cellRow1, uint32_t* compared, uint32_t* agreed) const;
    template <bool Tolerant>
    void CompareCellAs(const uint32_t* background, size_t stride, size_t k, uint32_t& compared,
                       uint32_t& agreed) const;
    void ListCellPixels();
    template <bool Tolerant>
    void CompareRowsAs(const uint32_t* background, size_t stride, unsigned backgroundFirstRow, unsigned cellRow0,
                       unsigned cellRow1, uint32_t* compared, uint32_t* agreed) const;
    size_t FindDetailWithin();
    size_t ScanWithin(unsigned rowStep);
    MotionSupport Tally(const uint32_t* compared, const uint32_t* agreed, uint16_t* cellVotes) const;
    MotionSupport Compare(const uint32_t* background, size_t stride, Scratch& scratch, uint16_t* cellVotes) const;
    bool CompareUnlessCut(const uint32_t* background, size_t stride, Scratch& scratch, const CheckCutoff& cutoff,
                          MotionSupport& support, uint16_t* cellVotes) const;
    void CheckSome(const Canvas& canvas, const std::vector<Motion>& motions, const CheckCutoff* cutoff,
                   const std::vector<uint8_t>* whole, std::vector<MotionSupport>& out, CellVotes& votes,
                   std::vector<uint8_t>* cut);

    unsigned width_ = 0, height_ = 0;
    int tolerance_ = 0;
    unsigned rowStep_ = 1;  // with a tolerance: detail lies on every rowStep_-th row
    unsigned cellColumns_ = 0;
    size_t cellCount_ = 0, detailCells_ = 0;
    // The first detailCount_ entries of detail_ are the detail pixels, row
    // after row: their positions in the frame; side_, per frame pixel, names
    // the neighbour of a different colour that each of them is compared
    // with. runStart_[y * cellColumns_ + c] is the first of row y in cell
    // column c; the last entry is detailCount_.
    const uint32_t* frame_ = nullptr;
    size_t detailCount_ = 0;
    std::vector<uint32_t> detail_;
    std::vector<uint8_t> side_;  // at a detail pixel, 1 to 4: the partner lies left, right, above or below
    uint32_t Partner(uint32_t at, unsigned side) const {
        return side == 1 ? at - 1 : side == 2 ? at + 1 : side == 3 ? at - width_ : at + width_;
    }
    std::vector<size_t> runStart_;
    std::vector<uint32_t> cellDetail_;  // detail pixels per cell
    std::vector<uint32_t> cellOrder_;   // the cells with detail, least first
    struct CellPixel {
        uint32_t colour, partnerColour;  // with a tolerance: their lumas
        uint8_t dx, dy, side;            // its place in its cell; where its partner lies
    };
    bool cellPixelsListed_ = false;
    std::vector<CellPixel> cellPixels_;     // the detail, cell after cell of cellOrder_
    std::vector<size_t> cellPixelStart_;   // the first of the k-th cell; the last entry is their number
    std::vector<uint8_t> mayVote_;      // per cell: it holds a quorum of detail
    std::vector<uint32_t> keys_;        // Prepare's partner keys of three rows
    std::vector<int16_t> frameLuma_;    // with a tolerance: the frame's luma, -1 where transparent
    Window window_;
    // With a tolerance, the pixels a comparison reads (detail and partners),
    // in frame order, listed on the first check after Prepare that needs them.
    bool needListed_ = false;
    std::vector<uint32_t> needed_;
    std::vector<uint8_t> neededMark_;
    void ListNeeded();
    bool ReadsSparsely();
    const uint32_t* ComparedPixels(size_t& count);
    MotionSupport CompareSparse(const Canvas& canvas, long long x, long long y, Scratch& scratch,
                                uint16_t* cellVotes);
    std::vector<Scratch> scratch_;      // one per thread (of both teams)
    SideThread* helper_ = nullptr;
    // CheckAll's motions outside the window, and their per-cell counts.
    std::vector<int> far_;
    std::vector<uint32_t> farCompared_, farAgreed_;
    std::vector<SearchPoint> searchPoints_;
    std::vector<uint32_t> searchScores_;
    std::vector<int> searchOrder_;
};
