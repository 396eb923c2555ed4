#include "align/motion_check.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "align/partner_codes.h"
#include "align/signature.h"
#include "core/pixel_word.h"

namespace {

constexpr unsigned CellSide = 16;
// A cell votes only with this many compared detail pixels; a stray pixel or
// two would make its vote all or nothing.
constexpr unsigned CellQuorum = 4;
// What the window lacks is read in bands of this many rows, by the team
// from this many pixels on.
constexpr long long StripRows = 16;
constexpr long long StripPixelsForTeam = 1 << 14;
// With a tolerance, a frame with more detail than about this many pixels is
// compared on every second row, or fourth, and so on up to every sixteenth;
// a cell of 16 rows still holds a sampled row.
constexpr size_t LossySamples = 1024;
constexpr unsigned MaxRowStep = 16;
// The sampled rows of a check are read by the team from this many pixels
// on: reading a lossy canvas pixel means finding its most used colour, so a
// few thousand of them already cost more than waking the team.
constexpr unsigned long SampledPixelsForTeam = 1u << 12;
// From this many checks (or bands of them) on, CheckAll shares them with the
// helper's team: the few checks of a frame that holds are over before the
// helper would wake.
constexpr int ItemsForHelper = 16;


// A cell's vote from its counts: its share of agreeing detail pixels, or
// None without a quorum.
uint16_t CellVoteOf(uint32_t compared, uint32_t agreed) {
    if (compared < CellQuorum) return CellVotes::None;
    return static_cast<uint16_t>(agreed * MotionSupport::CellVote / compared);
}

// Prepare lists the detail pixels of a row in groups of four side by side.
// For each of the 16 ways four pixels can be detail or not (bit j for the
// j-th), where the detail ones lie in the group, in order, and how many
// there are.
constexpr unsigned GroupSize = 4;
struct DetailGroup {
    uint32_t offset[GroupSize];
    uint32_t count;
};
constexpr std::array<DetailGroup, 16> MakeDetailGroups() {
    std::array<DetailGroup, 16> groups{};
    for (unsigned mask = 0; mask < 16; ++mask)
        for (unsigned j = 0; j < GroupSize; ++j)
            if (mask & (1u << j)) groups[mask].offset[groups[mask].count++] = j;
    return groups;
}
constexpr std::array<DetailGroup, 16> DetailGroups = MakeDetailGroups();

// Bit j set where the j-th of four partner codes is not 0: as the codes are
// at most 4, adding 0x7F to each byte sets its top bit exactly when it is
// not 0 and carries into no other byte, and the multiplication gathers the
// four top bits into the word's top four.
inline unsigned DetailMask(const uint8_t* code) {
    const uint32_t word = uint32_t{code[0]} | uint32_t{code[1]} << 8 | uint32_t{code[2]} << 16 |
                          uint32_t{code[3]} << 24;
    const uint32_t tops = (word + 0x7F7F7F7Fu) & 0x80808080u;
    return ((tops >> 7) * 0x10204080u) >> 28;
}

// The one place where a frame pixel and a canvas pixel are judged the same:
// the very same colour, or, with a tolerance (lossy frames), an opaque
// canvas colour whose luma is at most that far from the frame pixel's.
bool Agree(uint32_t frameWord, uint32_t canvasWord) { return frameWord == canvasWord; }
bool AgreeWithin(int frameLuma, uint32_t canvasWord, int tolerance) {
    const int d = frameLuma - static_cast<int>(Luma(canvasWord));
    return IsOpaque(canvasWord) & (d <= tolerance) & (d >= -tolerance);
}

}  // namespace

size_t MotionCheck::Prepare(const uint32_t* frame, unsigned width, unsigned height, unsigned tolerance) {
    frame_ = frame;
    width_ = width;
    height_ = height;
    tolerance_ = static_cast<int>(std::min(tolerance, 255u));
    rowStep_ = 1;
    window_.valid = false;
    needListed_ = false;
    cellPixelsListed_ = false;
    cellColumns_ = (width + CellSide - 1) / CellSide;
    cellCount_ = static_cast<size_t>(cellColumns_) * ((height + CellSide - 1) / CellSide);
    cellDetail_.assign(cellCount_, 0);
    // Both are written (and the sides read) four pixels at a time, a few
    // places beyond the frame's last pixel.
    const size_t room = static_cast<size_t>(width) * height + GroupSize;
    if (detail_.size() < room) {
        detail_.resize(room);
        side_.resize(room);
    }
    runStart_.resize(static_cast<size_t>(height) * cellColumns_ + 1);
    uint32_t* ats = detail_.data();
    uint32_t* cells = cellDetail_.data();
    size_t n = 0;
    if (tolerance_ > 0) {
        n = FindDetailWithin();
    } else if (width > 0 && height > 0) {
        // The keys of three rows at a time: the one above, this one and the
        // one below. Outside the frame a neighbour reads as the pixel itself,
        // which never differs from it.
        keys_.resize(3 * static_cast<size_t>(width));
        auto keysOf = [&](unsigned y) { return keys_.data() + (y % 3) * static_cast<size_t>(width); };
        PartnerKeys(frame, width, keysOf(0));
        for (unsigned y = 0; y < height; ++y) {
            if (y + 1 < height) PartnerKeys(frame + static_cast<size_t>(y + 1) * width, width, keysOf(y + 1));
            const uint32_t* keys = keysOf(y);
            // First, for the whole row at once (without a branch per pixel, as
            // about half of a detailed frame is detail in no order a predictor
            // could learn): which neighbour each pixel is compared with.
            uint8_t* code = side_.data() + static_cast<size_t>(y) * width;
            PartnerCodes(y > 0 ? keysOf(y - 1) : keys, keys, y + 1 < height ? keysOf(y + 1) : keys, width, code);
            // Then the detail pixels are listed, four pixels at a time: each
            // group writes the positions of its detail pixels, in order, from
            // the next free place on (and whatever beyond them, which the
            // next group overwrites). A cell's count is the number listed
            // while its columns are done.
            uint32_t* rowCells = cells + (y / CellSide) * cellColumns_;
            const uint32_t rowAt = y * width;
            size_t* runs = runStart_.data() + static_cast<size_t>(y) * cellColumns_;
            for (unsigned x0 = 0; x0 < width; x0 += CellSide) {
                const unsigned x1 = std::min(width, x0 + CellSide);
                const size_t first = n;
                runs[x0 / CellSide] = first;
                for (unsigned x = x0; x < x1; x += GroupSize) {
                    // The last group of a row may reach beyond it.
                    const unsigned inRow = x1 - x < GroupSize ? (1u << (x1 - x)) - 1 : 0xFu;
                    const DetailGroup& group = DetailGroups[DetailMask(code + x) & inRow];
                    for (unsigned j = 0; j < GroupSize; ++j) ats[n + j] = rowAt + x + group.offset[j];
                    n += group.count;
                }
                rowCells[x0 / CellSide] += static_cast<uint32_t>(n - first);
            }
        }
    }
    runStart_[static_cast<size_t>(height) * cellColumns_] = n;
    detailCount_ = n;
    detailCells_ = 0;
    mayVote_.resize(cellCount_);
    for (size_t c = 0; c < cellCount_; ++c) {
        mayVote_[c] = cellDetail_[c] >= CellQuorum;
        detailCells_ += mayVote_[c];
    }
    return n;
}

// Detail as Prepare finds it, where colours only count as different when
// their lumas are more than twice the tolerance apart: then no flat area can
// agree with both sides of the edge, as with exact colours. A lossy canvas is
// costly to read (it keeps nearly every colour each frame brought to a
// pixel), so a frame full of such detail is sampled: only every few rows and
// the row below each are read, as an even spread of the detail measures the
// agreement as well.
size_t MotionCheck::FindDetailWithin() {
    frameLuma_.resize(static_cast<size_t>(width_) * height_);
    // The sparsest sampling first: it tells how much detail the frame holds.
    size_t n = ScanWithin(MaxRowStep);
    const size_t estimate = n * MaxRowStep;
    while (rowStep_ < MaxRowStep && estimate / (2 * rowStep_) >= LossySamples) rowStep_ *= 2;
    if (rowStep_ < MaxRowStep) {
        std::fill(cellDetail_.begin(), cellDetail_.end(), 0);
        n = ScanWithin(rowStep_);
    }
    return n;
}

// Detail on every `rowStep`-th row; when that is more than 1, partners lie
// beside or below, so that only those rows and the ones below are compared.
size_t MotionCheck::ScanWithin(unsigned rowStep) {
    const unsigned width = width_, height = height_;
    const int contrast = 2 * tolerance_;
    // The luma of the rows looked at: the sampled ones and those beside them.
    for (unsigned y = 0; y < height; ++y) {
        if (rowStep > 1 && y % rowStep != 0 && (y - 1) % rowStep != 0) continue;
        const uint32_t* in = frame_ + static_cast<size_t>(y) * width;
        int16_t* out = frameLuma_.data() + static_cast<size_t>(y) * width;
        for (unsigned x = 0; x < width; ++x) out[x] = IsOpaque(in[x]) ? static_cast<int16_t>(Luma(in[x])) : int16_t{-1};
    }
    uint32_t* cells = cellDetail_.data();
    size_t n = 0;
    for (unsigned y = 0; y < height; ++y) {
        const int16_t* row = frameLuma_.data() + static_cast<size_t>(y) * width;
        uint32_t* rowCells = cells + (y / CellSide) * cellColumns_;
        size_t* runs = runStart_.data() + static_cast<size_t>(y) * cellColumns_;
        const bool sampled = y % rowStep == 0;
        for (unsigned x0 = 0; x0 < width; x0 += CellSide) {
            runs[x0 / CellSide] = n;
            if (!sampled) continue;
            const unsigned x1 = std::min(width, x0 + CellSide);
            for (unsigned x = x0; x < x1; ++x) {
                const int l = row[x];
                if (l < 0) continue;
                // Transparent neighbours (-1) never differ.
                auto differs = [l, contrast](int c) { return c >= 0 && (c - l > contrast || l - c > contrast); };
                uint8_t side;
                if (x > 0 && differs(row[x - 1]))
                    side = 1;
                else if (x + 1 < width && differs(row[x + 1]))
                    side = 2;
                else if (rowStep == 1 && y > 0 && differs(row[x - static_cast<size_t>(width)]))
                    side = 3;
                else if (y + 1 < height && differs(row[x + static_cast<size_t>(width)]))
                    side = 4;
                else
                    continue;
                detail_[n] = y * width + x;
                side_[y * width + x] = side;
                ++n;
                ++rowCells[x / CellSide];
            }
        }
    }
    return n;
}

void MotionCheck::Cover(const Canvas& canvas, long long x, long long y, long long width, long long height) {
    Window& w = window_;
    if (w.valid && w.canvas == &canvas && w.Holds(x, y, width, height)) return;
    // What is read goes in bands of rows, read on all threads when there is
    // much to read (a frame's first window is: a canvas pixel that keeps
    // several colours is slow to read): each band writes pixels of its own.
    pieces_.clear();
    auto strip = [&](long long cx, long long cy, long long cw, long long ch) {
        if (cw <= 0 || ch <= 0) return;
        for (long long r = 0; r < ch; r += StripRows) pieces_.push_back({cx, cy + r, cw, std::min(StripRows, ch - r)});
    };
    if (!w.valid || w.canvas != &canvas) {
        w.valid = true;
        w.canvas = &canvas;
        w.x = x;
        w.y = y;
        w.width = width;
        w.height = height;
        w.pixels.assign(static_cast<size_t>(width * height), NoPixel);
        strip(x, y, width, height);
        ReadPieces(canvas);
        return;
    }
    // The bounding box of both; what the window held moves to its place in
    // it, the four strips around it are read. The move is done in place,
    // from the last row up: a row only ever moves to a later place, beyond
    // the rows still to move, so no second picture of the window is needed.
    const long long left = std::min(x, w.x), top = std::min(y, w.y);
    const long long right = std::max(x + width, w.x + w.width), bottom = std::max(y + height, w.y + w.height);
    const long long nw = right - left, nh = bottom - top;
    w.pixels.resize(static_cast<size_t>(nw * nh));
    uint32_t* g = w.pixels.data();
    const long long ox = w.x - left, oy = w.y - top;
    for (long long r = w.height - 1; r >= 0; --r) {
        uint32_t* to = g + (oy + r) * nw + ox;
        std::memmove(to, g + r * w.width, static_cast<size_t>(w.width) * sizeof(uint32_t));
        // Right of the held part, up to the next row's left part.
        std::fill(to + w.width, to + (nw - ox), NoPixel);
        std::fill(to - ox, to, NoPixel);
    }
    std::fill(g, g + oy * nw, NoPixel);
    std::fill(g + (oy + w.height) * nw, g + nh * nw, NoPixel);
    strip(left, top, nw, w.y - top);                                 // above
    strip(left, w.y + w.height, nw, bottom - (w.y + w.height));      // below
    strip(left, w.y, w.x - left, w.height);                          // left of it
    strip(w.x + w.width, w.y, right - (w.x + w.width), w.height);    // right of it
    w.x = left;
    w.y = top;
    w.width = nw;
    w.height = nh;
    ReadPieces(canvas);
}

// Reads the listed pieces of the canvas's background into the window, which
// already has its final place and size.
void MotionCheck::ReadPieces(const Canvas& canvas) {
    Window& w = window_;
    uint32_t* const g = w.pixels.data();
    long long pixels = 0;
    for (const Piece& p : pieces_) pixels += p.width * p.height;
    const int count = static_cast<int>(pieces_.size());
#pragma omp parallel for schedule(dynamic, 1) if (count > 1 && pixels >= StripPixelsForTeam)
    for (int i = 0; i < count; ++i) {
        const Piece& p = pieces_[i];
        canvas.GetBackground(static_cast<int>(p.x), static_cast<int>(p.y), static_cast<unsigned>(p.width),
                             static_cast<unsigned>(p.height), g + (p.y - w.y) * w.width + (p.x - w.x),
                             static_cast<size_t>(w.width));
    }
}

// Adds, for the cell rows [cellRow0, cellRow1), the compared and the
// agreeing detail pixels of each cell to `compared` and `agreed`, against a
// background picture whose rows are `stride` words and whose first row,
// `bgFirstRow`, lies under that frame row; its pixel x lies under the
// frame's column x.
void MotionCheck::CompareRows(const uint32_t* bg, size_t stride, unsigned bgFirstRow, unsigned cellRow0,
                              unsigned cellRow1, uint32_t* compared, uint32_t* agreed) const {
    if (tolerance_ > 0)
        CompareRowsAs<true>(bg, stride, bgFirstRow, cellRow0, cellRow1, compared, agreed);
    else
        CompareRowsAs<false>(bg, stride, bgFirstRow, cellRow0, cellRow1, compared, agreed);
}

template <bool Tolerant>
void MotionCheck::CompareRowsAs(const uint32_t* bg, size_t stride, unsigned bgFirstRow, unsigned cellRow0,
                                unsigned cellRow1, uint32_t* compared, uint32_t* agreed) const {
    const unsigned y0 = cellRow0 * CellSide, y1 = std::min(height_, cellRow1 * CellSide);
    // Where the partner lies, by side, in the frame and in the background.
    const int64_t frameStep[5] = {0, -1, 1, -static_cast<int64_t>(width_), width_};
    const int64_t bgStep[5] = {0, -1, 1, -static_cast<int64_t>(stride), static_cast<int64_t>(stride)};
    const size_t* runs = runStart_.data() + static_cast<size_t>(y0) * cellColumns_;
    for (unsigned y = y0; y < y1; ++y) {
        const uint32_t rowStart = y * width_;
        // row[at] lies under frame_[at]
        const uint32_t* row = bg + static_cast<size_t>(y - bgFirstRow) * stride;
        row -= rowStart;
        uint32_t* rowCompared = compared + (y / CellSide) * cellColumns_;
        uint32_t* rowAgreed = agreed + (y / CellSide) * cellColumns_;
        // Run by run (the detail of one cell in this row), with the counts
        // in registers.
        for (unsigned cx = 0; cx < cellColumns_; ++cx, ++runs) {
            uint32_t c = 0, a = 0;
            for (size_t k = runs[0]; k < runs[1]; ++k) {
                const uint32_t i = detail_[k];
                const unsigned side = side_[i];
                const uint32_t bi = row[i], bj = row[i + bgStep[side]];
                const bool both = IsOpaque(bi) & IsOpaque(bj);
                c += both;
                if constexpr (Tolerant)
                    a += both & AgreeWithin(frameLuma_[i], bi, tolerance_) &
                         AgreeWithin(frameLuma_[i + frameStep[side]], bj, tolerance_);
                else
                    a += both & Agree(frame_[i], bi) & Agree(frame_[i + frameStep[side]], bj);
            }
            rowCompared[cx] += c;
            rowAgreed[cx] += a;
        }
    }
}

// The counts of the k-th cell of cellOrder_ from its listed pixels, against
// a background picture whose pixel (0, 0) lies under the frame's top-left
// corner.
template <bool Tolerant>
void MotionCheck::CompareCellAs(const uint32_t* bg, size_t stride, size_t k, uint32_t& compared,
                                uint32_t& agreed) const {
    const size_t cell = cellOrder_[k];
    const uint32_t* base = bg + (cell / cellColumns_) * CellSide * stride + (cell % cellColumns_) * CellSide;
    const int64_t bgStep[5] = {0, -1, 1, -static_cast<int64_t>(stride), static_cast<int64_t>(stride)};
    uint32_t c = 0, a = 0;
    const CellPixel* const end = cellPixels_.data() + cellPixelStart_[k + 1];
    for (const CellPixel* p = cellPixels_.data() + cellPixelStart_[k]; p < end; ++p) {
        const uint32_t* at = base + p->dy * stride + p->dx;
        const uint32_t bi = at[0], bj = at[bgStep[p->side]];
        const bool both = IsOpaque(bi) & IsOpaque(bj);
        c += both;
        if constexpr (Tolerant)
            a += both & AgreeWithin(static_cast<int32_t>(p->colour), bi, tolerance_) &
                 AgreeWithin(static_cast<int32_t>(p->partnerColour), bj, tolerance_);
        else
            a += both & Agree(p->colour, bi) & Agree(p->partnerColour, bj);
    }
    compared += c;
    agreed += a;
}

// The cells in the order a check that may be cut short takes them, and the
// detail pixels cell by cell in that order, each with what a check
// compares: its colour and its partner's (their lumas, with a tolerance),
// and where both lie in the cell. Made on the first checks after Prepare
// that may be cut short, once for all of them.
void MotionCheck::ListCellPixels() {
    // The cells that hold detail, least first (in frame order among equals).
    cellOrder_.clear();
    for (size_t c = 0; c < cellCount_; ++c)
        if (cellDetail_[c] > 0) cellOrder_.push_back(static_cast<uint32_t>(c));
    std::stable_sort(cellOrder_.begin(), cellOrder_.end(),
                     [&](uint32_t a, uint32_t b) { return cellDetail_[a] < cellDetail_[b]; });
    cellPixels_.resize(detailCount_);
    cellPixelStart_.resize(cellOrder_.size() + 1);
    const int64_t frameStep[5] = {0, -1, 1, -static_cast<int64_t>(width_), width_};
    size_t n = 0;
    for (size_t k = 0; k < cellOrder_.size(); ++k) {
        cellPixelStart_[k] = n;
        const size_t cell = cellOrder_[k];
        const unsigned cx = static_cast<unsigned>(cell % cellColumns_);
        const unsigned y0 = static_cast<unsigned>(cell / cellColumns_) * CellSide, y1 = std::min(height_, y0 + CellSide);
        for (unsigned y = y0; y < y1; ++y) {
            const size_t* runs = runStart_.data() + static_cast<size_t>(y) * cellColumns_ + cx;
            for (size_t j = runs[0]; j < runs[1]; ++j) {
                const uint32_t i = detail_[j];
                const uint8_t side = side_[i];
                const uint32_t partner = static_cast<uint32_t>(i + frameStep[side]);
                CellPixel& p = cellPixels_[n++];
                if (tolerance_ > 0) {
                    p.colour = static_cast<uint32_t>(int32_t{frameLuma_[i]});
                    p.partnerColour = static_cast<uint32_t>(int32_t{frameLuma_[partner]});
                } else {
                    p.colour = frame_[i];
                    p.partnerColour = frame_[partner];
                }
                p.dx = static_cast<uint8_t>(i % width_ - cx * CellSide);
                p.dy = static_cast<uint8_t>(y - y0);
                p.side = side;
            }
        }
    }
    cellPixelStart_[cellOrder_.size()] = n;
    cellPixelsListed_ = true;
}

// The support and the cell votes from the per-cell counts.
MotionSupport MotionCheck::Tally(const uint32_t* compared, const uint32_t* agreed, uint16_t* cellVotes) const {
    MotionSupport s;
    if (cellVotes) std::fill(cellVotes, cellVotes + cellCount_, CellVotes::None);
    for (size_t cell = 0; cell < cellCount_; ++cell) {
        s.compared += compared[cell];
        s.agreed += agreed[cell];
        const uint16_t vote = CellVoteOf(compared[cell], agreed[cell]);
        if (vote == CellVotes::None) continue;
        ++s.cells;
        s.votes += vote;
        if (cellVotes) cellVotes[cell] = vote;
    }
    return s;
}

// Compare, a cell at a time and the cells with least detail first (each
// settles as much, whatever it costs), until `cutoff` is told enough: then
// the motion is cut (true), with no support and no votes. A check that would
// only be cut at its last cell is finished instead.
bool MotionCheck::CompareUnlessCut(const uint32_t* bg, size_t stride, Scratch& scratch, const CheckCutoff& cutoff,
                                   MotionSupport& support, uint16_t* cellVotes) const {
    scratch.compared.assign(cellCount_, 0);
    scratch.agreed.assign(cellCount_, 0);
    uint32_t* const compared = scratch.compared.data();
    uint32_t* const agreed = scratch.agreed.data();
    CheckCutoff::State state = cutoff.Start();
    const size_t last = cellOrder_.empty() ? 0 : cellOrder_.size() - 1;
    for (size_t k = 0; k < cellOrder_.size(); ++k) {
        const size_t c = cellOrder_[k];
        // The cells come in no order the processor could foresee: the
        // next one's background rows are fetched while this one is counted.
        if (k + 1 < cellOrder_.size()) {
            const size_t next = cellOrder_[k + 1];
            const uint32_t* at = bg + (next / cellColumns_) * CellSide * stride + (next % cellColumns_) * CellSide;
            const unsigned rows = std::min<unsigned>(CellSide, height_ - static_cast<unsigned>(next / cellColumns_) * CellSide);
            for (unsigned r = 0; r < rows; ++r, at += stride) {
                __builtin_prefetch(at);
                __builtin_prefetch(at + CellSide - 1);
            }
        }
        if (tolerance_ > 0)
            CompareCellAs<true>(bg, stride, k, compared[c], agreed[c]);
        else
            CompareCellAs<false>(bg, stride, k, compared[c], agreed[c]);
        if (k < last && cutoff.Settled(state, c, CellVoteOf(compared[c], agreed[c]))) {
            support = MotionSupport{};
            std::fill(cellVotes, cellVotes + cellCount_, CellVotes::None);
            return true;
        }
    }
    support = Tally(compared, agreed, cellVotes);
    return false;
}

// The frame's detail against a background picture whose pixel (0, 0) lies
// under the frame's top-left corner and whose rows are `stride` words.
MotionSupport MotionCheck::Compare(const uint32_t* bg, size_t stride, Scratch& scratch, uint16_t* cellVotes) const {
    if (detailCount_ == 0) {
        if (cellVotes) std::fill(cellVotes, cellVotes + cellCount_, CellVotes::None);
        return MotionSupport{};
    }
    scratch.compared.assign(cellCount_, 0);
    scratch.agreed.assign(cellCount_, 0);
    CompareRows(bg, stride, 0, 0, static_cast<unsigned>(cellCount_ / cellColumns_), scratch.compared.data(),
                scratch.agreed.data());
    return Tally(scratch.compared.data(), scratch.agreed.data(), cellVotes);
}

MotionSupport MotionCheck::Check(const Canvas& canvas, Motion motion) {
    if (scratch_.empty()) scratch_.resize(1);
    if (detailCount_ == 0) return MotionSupport{};
    const Canvas::Point origo = canvas.origo();
    const long long x = static_cast<long long>(origo.x) + motion.dx, y = static_cast<long long>(origo.y) + motion.dy;
    if (tolerance_ > 0 && rowStep_ > 1 && !(window_.canvas == &canvas && window_.Holds(x, y, width_, height_))) {
        // Only the sampled rows and those below them are read; the
        // comparison looks at nothing else.
        // A lossy canvas is slow to read per pixel, and this check runs for
        // nearly every frame: the row pairs are read on all threads once
        // they add up to a few thousand pixels.
        std::vector<uint32_t>& bg = scratch_[0].background;
        bg.resize(static_cast<size_t>(width_) * height_);
        uint32_t* const picture = bg.data();
        const unsigned width = width_, height = height_, step = rowStep_;
        const int pairs = static_cast<int>((height + step - 1) / step);
        const bool team = pairs > 1 && static_cast<unsigned long>(pairs) * 2 * width >= SampledPixelsForTeam;
#pragma omp parallel for schedule(dynamic, 1) if (team)
        for (int k = 0; k < pairs; ++k) {
            const unsigned r = static_cast<unsigned>(k) * step;
            const unsigned rows = std::min(2u, height - r);
            uint32_t* at = picture + static_cast<size_t>(r) * width;
            std::fill(at, at + static_cast<size_t>(rows) * width, NoPixel);
            canvas.GetBackground(static_cast<int>(x), static_cast<int>(y + r), width, rows, at, width);
        }
        return Compare(picture, width_, scratch_[0], nullptr);
    }
    if (!(window_.canvas == &canvas && window_.Holds(x, y, width_, height_)) && ReadsSparsely())
        return CompareSparse(canvas, x, y, scratch_[0], nullptr);
    Cover(canvas, x, y, width_, height_);
    return Compare(window_.At(x, y), static_cast<size_t>(window_.width), scratch_[0], nullptr);
}

// Whether a check alone had better read only the pixels it compares: sorting
// them by block and writing them one by one costs about as much again as
// reading them, so a frame that is mostly detail is read whole.
bool MotionCheck::ReadsSparsely() {
    size_t count = 0;
    ComparedPixels(count);
    return count <= static_cast<size_t>(width_) * height_ / 2;
}

// Every pixel the comparison reads, in frame order. Without a tolerance a
// partner is detail itself (it is opaque and differs from an opaque
// neighbour), so the detail list is already all of them; with one, the
// partner below a sampled row is no detail of its own, and the list of
// both is made on first use after Prepare.
const uint32_t* MotionCheck::ComparedPixels(size_t& count) {
    if (tolerance_ == 0) {
        count = detailCount_;
        return detail_.data();
    }
    if (!needListed_) ListNeeded();
    count = needed_.size();
    return needed_.data();
}

// A motion checked on its own, outside the window: usually the only check of
// a frame (the motion of the one before, which holds). The comparison looks
// only at the detail pixels and their partners, so only those are read, into
// a picture laid out as the frame; the rest is left as it was and is never
// looked at. The window is left as it was, for a search or other checks to
// grow as they need.
MotionSupport MotionCheck::CompareSparse(const Canvas& canvas, long long x, long long y, Scratch& scratch,
                                         uint16_t* cellVotes) {
    size_t count = 0;
    const uint32_t* at = ComparedPixels(count);
    // An empty window lends its room (it is filled anew when next covered),
    // so that this read needs no frame-sized picture of its own. Only the
    // listed pixels are written, and only they are looked at.
    std::vector<uint32_t>& bg = window_.valid ? scratch.background : window_.pixels;
    if (bg.size() < static_cast<size_t>(width_) * height_) bg.resize(static_cast<size_t>(width_) * height_);
    canvas.GetBackgroundAt(static_cast<int>(x), static_cast<int>(y), width_, height_, at, count, bg.data(), width_);
    return Compare(bg.data(), width_, scratch, cellVotes);
}

// The pixels a tolerant comparison reads: every detail pixel and its
// partner, each once, in frame order. (On sampled rows the partner below is
// no detail of its own.)
void MotionCheck::ListNeeded() {
    const size_t room = static_cast<size_t>(width_) * height_;
    neededMark_.assign(room, 0);
    uint8_t* const mark = neededMark_.data();
    for (size_t k = 0; k < detailCount_; ++k) {
        mark[detail_[k]] = 1;
        mark[Partner(detail_[k], side_[detail_[k]])] = 1;
    }
    needed_.resize(room);
    uint32_t* const list = needed_.data();
    size_t n = 0;
    for (uint32_t i = 0; i < room; ++i) {
        list[n] = i;
        n += mark[i];
    }
    needed_.resize(n);
    needListed_ = true;
}

void MotionCheck::CheckAll(const Canvas& canvas, const std::vector<Motion>& motions,
                           std::vector<MotionSupport>& out, CellVotes& votes) {
    CheckSome(canvas, motions, nullptr, nullptr, out, votes, nullptr);
}

void MotionCheck::CheckAll(const Canvas& canvas, const std::vector<Motion>& motions, const CheckCutoff& cutoff,
                           const std::vector<uint8_t>& whole, std::vector<MotionSupport>& out, CellVotes& votes,
                           std::vector<uint8_t>& cut) {
    cut.assign(motions.size(), 0);
    if (!cellPixelsListed_) ListCellPixels();
    CheckSome(canvas, motions, &cutoff, &whole, out, votes, &cut);
}

void MotionCheck::CheckSome(const Canvas& canvas, const std::vector<Motion>& motions, const CheckCutoff* cutoff,
                            const std::vector<uint8_t>* whole, std::vector<MotionSupport>& out, CellVotes& votes,
                            std::vector<uint8_t>* cut) {
    out.assign(motions.size(), MotionSupport{});
    votes.cells = cellCount_;
    votes.votes.resize(motions.size() * cellCount_);
    const int count = static_cast<int>(motions.size());
    // The whole team even for a few motions: a team of another size would
    // make the runtime retire or start threads.
    const int threads = omp_get_max_threads();
    if (scratch_.size() < static_cast<size_t>(threads)) scratch_.resize(threads);
    if (count == 0) return;
    // Without detail, or on a canvas that holds nothing yet (the first
    // frame), no pixel is compared: nothing needs reading.
    if (detailCount_ == 0 || canvas.blocks().empty()) {
        std::fill(votes.votes.begin(), votes.votes.end(), CellVotes::None);
        return;
    }
    // Nearby candidates overlap: the window is grown over all of them when
    // that reads fewer pixels than reading the background under each one
    // that lies outside it; candidates spread far apart are read one by one.
    const Canvas::Point origo = canvas.origo();
    const long long area = static_cast<long long>(width_) * height_;
    long long left = motions[0].dx, top = motions[0].dy, right = left, bottom = top;
    long long outside = 0;
    for (const Motion& m : motions) {
        left = std::min<long long>(left, m.dx);
        right = std::max<long long>(right, m.dx);
        top = std::min<long long>(top, m.dy);
        bottom = std::max<long long>(bottom, m.dy);
        outside += !(window_.canvas == &canvas &&
                     window_.Holds(origo.x + static_cast<long long>(m.dx), origo.y + static_cast<long long>(m.dy),
                                   width_, height_));
    }
    if (count == 1 && outside == 1 && ReadsSparsely()) {
        out[0] = CompareSparse(canvas, origo.x + left, origo.y + top, scratch_[0], votes.votes.data());
        return;
    }
    long long ux = origo.x + left, uy = origo.y + top;
    long long uw = right - left + width_, uh = bottom - top + height_;
    long long grownArea = uw * uh, heldArea = 0;
    if (window_.valid && window_.canvas == &canvas) {
        heldArea = window_.width * window_.height;
        const long long gx = std::min(ux, window_.x), gy = std::min(uy, window_.y);
        grownArea = (std::max(ux + uw, window_.x + window_.width) - gx) *
                    (std::max(uy + uh, window_.y + window_.height) - gy);
    }
    if (outside > 0 && grownArea - heldArea <= outside * area) Cover(canvas, ux, uy, uw, uh);
    // Each motion's count is independent of the others and of the thread
    // that makes it. A motion the window holds is one piece of work; one
    // outside it is cut into bands of cell rows, each reading only its own
    // rows of the background (and the rows beside them, where partners
    // lie), so that a thread holds a band, not a frame, of background
    // however many far motions there are.
    far_.clear();
    for (int i = 0; i < count; ++i) {
        const long long x = origo.x + static_cast<long long>(motions[i].dx);
        const long long y = origo.y + static_cast<long long>(motions[i].dy);
        if (!(window_.canvas == &canvas && window_.Holds(x, y, width_, height_))) far_.push_back(i);
    }
    const unsigned cellRows = static_cast<unsigned>(cellCount_ / cellColumns_);
    farCompared_.assign(far_.size() * cellCount_, 0);
    farAgreed_.assign(far_.size() * cellCount_, 0);
    const int nearCount = count - static_cast<int>(far_.size());
    const int items = nearCount + static_cast<int>(far_.size() * cellRows);
    auto work = [&](int item, Scratch& scratch) {
        if (item < nearCount) {
            // The near motions are those not in far_, in order.
            int i = item;
            for (const int f : far_) i += f <= i;
            const long long x = origo.x + static_cast<long long>(motions[i].dx);
            const long long y = origo.y + static_cast<long long>(motions[i].dy);
            const uint32_t* bg = window_.At(x, y);
            uint16_t* cellVotes = votes.votes.data() + i * cellCount_;
            if (cutoff && !(*whole)[i])
                (*cut)[i] = CompareUnlessCut(bg, static_cast<size_t>(window_.width), scratch, *cutoff, out[i], cellVotes);
            else
                out[i] = Compare(bg, static_cast<size_t>(window_.width), scratch, cellVotes);
            return;
        }
        const size_t f = static_cast<size_t>(item - nearCount) / cellRows;
        const unsigned band = static_cast<unsigned>(item - nearCount) % cellRows;
        const Motion m = motions[far_[f]];
        const unsigned y0 = band * CellSide, y1 = std::min(height_, y0 + CellSide);
        const unsigned first = y0 > 0 ? y0 - 1 : 0, last = std::min(height_, y1 + 1);
        canvas.GetBackground(static_cast<int>(origo.x + static_cast<long long>(m.dx)),
                             static_cast<int>(origo.y + static_cast<long long>(m.dy) + first), width_, last - first,
                             scratch.background);
        CompareRows(scratch.background.data(), width_, first, band, band + 1, farCompared_.data() + f * cellCount_,
                    farAgreed_.data() + f * cellCount_);
    };
    // The items are handed out one at a time, to the team here and, when
    // there are many, to the helper's team as well: each item writes only
    // its own counts, so who does which does not matter.
    std::atomic<int> next{0};
    auto team = [&](size_t lane) {
#pragma omp parallel if (items > 1)
        {
            Scratch& scratch = scratch_[lane * static_cast<size_t>(threads) + static_cast<size_t>(omp_get_thread_num())];
            for (int item = next++; item < items; item = next++) work(item, scratch);
        }
    };
    if (helper_ && !helper_->running() && items >= ItemsForHelper) {
        if (scratch_.size() < 2 * static_cast<size_t>(threads)) scratch_.resize(2 * static_cast<size_t>(threads));
        helper_->Start([&] { team(1); });
        helper_->WaitAfter([&] { team(0); });
    } else {
        team(0);
    }
    for (size_t f = 0; f < far_.size(); ++f)
        out[far_[f]] = Tally(farCompared_.data() + f * cellCount_, farAgreed_.data() + f * cellCount_,
                             votes.votes.data() + far_[f] * cellCount_);
}

void MotionCheck::CoverAround(const Canvas& canvas, Motion center, int reach) {
    if (detailCount_ == 0 || reach < 0 || canvas.blocks().empty()) return;
    const Canvas::Point origo = canvas.origo();
    Cover(canvas, static_cast<long long>(origo.x) + center.dx - reach, static_cast<long long>(origo.y) + center.dy - reach,
          width_ + 2ll * reach, height_ + 2ll * reach);
}

void MotionCheck::Search(const Canvas& canvas, Motion center, int reach, size_t keep, std::vector<Motion>& out) {
    out.clear();
    // A canvas that holds nothing agrees nowhere.
    if (detailCount_ == 0 || reach < 0 || keep == 0 || canvas.blocks().empty()) return;
    const unsigned side = 2 * static_cast<unsigned>(reach) + 1;
    const Canvas::Point origo = canvas.origo();
    const long long x = static_cast<long long>(origo.x) + center.dx - reach;
    const long long y = static_cast<long long>(origo.y) + center.dy - reach;
    CoverAround(canvas, center, reach);
    const uint32_t stride = static_cast<uint32_t>(window_.width);
    // An even spread of the detail is enough to rank nearby motions, and
    // keeps the search cheap on frames full of detail.
    const size_t step = std::max<size_t>(1, detailCount_ / SearchSamples);
    searchPoints_.clear();
    for (size_t k = 0; k < detailCount_; k += step)
    {
        const uint32_t i = detail_[k], j = Partner(i, side_[i]);
        searchPoints_.push_back({(i / width_) * stride + i % width_, (j / width_) * stride + j % width_, frame_[i],
                                 frame_[j]});
    }
    const int offsets = static_cast<int>(side * side);
    searchScores_.assign(offsets, 0);
    const uint32_t* bg = window_.At(x, y);
    // One row of offsets at a time: the offsets of a row differ only in x,
    // so a sample's agreement with all of them is read from one stretch of
    // each of two background rows, side by side, which the compiler turns
    // into wide comparisons. Each row's counts are made by one thread alone.
    const int rows = static_cast<int>(side);
    const int tolerance = tolerance_;
#pragma omp parallel for schedule(static)
    for (int oy = 0; oy < rows; ++oy) {
        uint32_t* __restrict agreed = searchScores_.data() + static_cast<size_t>(oy) * side;
        const uint32_t* band = bg + static_cast<size_t>(oy) * stride;
        if (tolerance > 0) {
            for (const SearchPoint& p : searchPoints_) {
                const int l = static_cast<int>(Luma(p.colour)), pl = static_cast<int>(Luma(p.partnerColour));
                const uint32_t* a = band + p.at;
                const uint32_t* b = band + p.partner;
                for (unsigned ox = 0; ox < side; ++ox)
                    agreed[ox] += AgreeWithin(l, a[ox], tolerance) & AgreeWithin(pl, b[ox], tolerance);
            }
        } else {
            for (const SearchPoint& p : searchPoints_) {
                const uint32_t* a = band + p.at;
                const uint32_t* b = band + p.partner;
                for (unsigned ox = 0; ox < side; ++ox)
                    agreed[ox] += Agree(p.colour, a[ox]) & Agree(p.partnerColour, b[ox]);
            }
        }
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
