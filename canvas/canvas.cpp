#include "canvas/canvas.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <vector>

#include <omp.h>

namespace {

// Floor division by 256 that also works below zero; the canvas starts far
// from zero, so this only matters for frames that drift that far.
inline int BlockOf(int coordinate) { return coordinate >> 8; }
inline unsigned InBlock(int coordinate) { return static_cast<unsigned>(coordinate) & 0xFFu; }

// The part of [start, start + length) that falls into block `b` of the same axis.
struct Span {
    unsigned first, count;  // in-block start and length
    unsigned offset;        // distance from `start` to the span's first pixel
};
inline Span SpanIn(int b, int start, unsigned length) {
    const int lastCoord = start + static_cast<int>(length) - 1;
    const unsigned first = (b == BlockOf(start)) ? InBlock(start) : 0;
    const unsigned last = (b == BlockOf(lastCoord)) ? InBlock(lastCoord) : 255;
    const unsigned offset = static_cast<unsigned>(b * 256 + static_cast<int>(first) - start);
    return {first, last - first + 1, offset};
}

constexpr unsigned long PicturePixelsForTeam = 1u << 14;
constexpr unsigned long BackgroundPixelsForTeam = 1u << 17;
// A frame of a small game screen (320x240) is already worth the team.
constexpr unsigned long PlacedPixelsForTeam = 1u << 14;

// The part of a frame that falls into one block, and the rows of it that
// one thread writes at a time: as few as give the team enough pieces when a
// frame covers only two or three blocks.
struct Piece {
    Array256x256of_Base* storage;
    const uint32_t* source;             // the frame word of the piece's first pixel
    unsigned left, top, columns, rows;  // in the block
    bool inTwoSteps;                    // rows side by side, then the pixels left over
    unsigned firstStrip, strips;
};
struct Strip {
    unsigned piece, firstRow, rows;
};
constexpr unsigned StripRows = 32;

// What placing a frame reuses from frame to frame.
struct PlacingLists {
    std::vector<Piece> pieces;
    std::vector<Strip> strips;
    std::vector<std::vector<uint16_t>> later;  // per strip, the pixels left for the second step
    std::vector<std::exception_ptr> failures;  // per strip or piece
};

// No exception may leave a team: each is kept by the work it came from,
// and the first of them is thrown afterwards.
void ThrowFirstFailure(std::vector<std::exception_ptr>& failures, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (failures[i]) {
            const std::exception_ptr failure = failures[i];
            for (size_t k = i; k < count; ++k) failures[k] = nullptr;
            std::rethrow_exception(failure);
        }
}

// A piece of a read: rows of one block, at most BandRows of them. Cutting a
// read into such bands gives enough pieces to keep every thread busy on a
// narrow canvas, and no two of them read the same row of a block, as the
// storage requires.
struct Band {
    Array256x256of_Base* storage;
    uint32_t* destination;
    unsigned left, top, columns, rows;
};
constexpr unsigned BandRows = 32;

// Appends to `bands` the bands of the rectangle (x, y, width, height) over
// the blocks that hold storage, writing into `out` with rows `stride` words
// apart (a null `out`: bands that write nothing), and calls `onBlock` with each such block's storage once. Returns
// the number of pixels the bands cover.
template <class Blocks, class OnBlock>
unsigned long SplitIntoBands(const Blocks& blocks, int x, int y, unsigned width, unsigned height, uint32_t* out,
                             size_t stride, std::vector<Band>& bands, OnBlock onBlock) {
    unsigned long pixels = 0;
    const int lastRow = BlockOf(y + static_cast<int>(height) - 1);
    const int lastCol = BlockOf(x + static_cast<int>(width) - 1);
    for (auto rowIt = blocks.lower_bound(BlockOf(y)); rowIt != blocks.end() && rowIt->first <= lastRow; ++rowIt) {
        const Span rows = SpanIn(rowIt->first, y, height);
        const auto& row = rowIt->second;
        for (auto it = row.lower_bound(BlockOf(x)); it != row.end() && it->first <= lastCol; ++it) {
            Array256x256of_Base* storage = it->second.storage.get();
            if (!storage) continue;
            onBlock(*storage);
            const Span cols = SpanIn(it->first, x, width);
            for (unsigned r = 0; r < rows.count; r += BandRows) {
                uint32_t* destination =
                    out ? out + static_cast<size_t>(rows.offset + r) * stride + cols.offset : nullptr;
                bands.push_back({storage, destination, cols.first, rows.first + r, cols.count,
                                 std::min(BandRows, rows.count - r)});
            }
            pixels += static_cast<unsigned long>(cols.count) * rows.count;
        }
    }
    return pixels;
}

}  // namespace

void Canvas::Reset() {
    frameCounter_ = 0;
    std::fputs(" Resetting\n", stderr);
    ++writes_;
    RecordWrite({LLONG_MIN, LLONG_MIN, LLONG_MAX, LLONG_MAX});
    blocks_.clear();
    origo_ = Point{};
    bounds_ = Bounds{};
}

bool Canvas::FrameFits(Motion motion, unsigned width, unsigned height) const {
    const long long x = static_cast<long long>(origo_.x) + motion.dx;
    const long long y = static_cast<long long>(origo_.y) + motion.dy;
    return x >= 0 && y >= 0 && x + width <= INT_MAX && y + height <= INT_MAX;
}

void Canvas::PlaceFrame(const uint32_t* frame, unsigned width, unsigned height, Motion motion) {
    std::fprintf(stderr, "[frame%5u] Motion(%d,%d), Origo(%d,%d)\n", frameCounter_, motion.dx, motion.dy,
                 origo_.x, origo_.y);
    origo_.x += motion.dx;
    origo_.y += motion.dy;
    const int px = origo_.x, py = origo_.y;
    const int right = px + static_cast<int>(width), bottom = py + static_cast<int>(height);
    if (frameCounter_ == 0) {
        bounds_ = Bounds{px, py, right, bottom};
    } else {
        bounds_.xmin = std::min(bounds_.xmin, px);
        bounds_.ymin = std::min(bounds_.ymin, py);
        bounds_.xmax = std::max(bounds_.xmax, right);
        bounds_.ymax = std::max(bounds_.ymax, bottom);
    }
    PutPixels(frame, px, py, width, height, frameCounter_);
}

void Canvas::PutPixels(const uint32_t* frame, int x, int y, unsigned width, unsigned height,
                       unsigned frameNumber) {
    if (width == 0 || height == 0) return;
    // Blocks are found or made here, as the maps must not change while the
    // team writes.
    thread_local PlacingLists lists;
    std::vector<Piece>& pieces = lists.pieces;
    std::vector<Strip>& strips = lists.strips;
    pieces.clear();
    strips.clear();
    const bool team = static_cast<unsigned long>(width) * height >= PlacedPixelsForTeam;
    const uint64_t stamp = ++writes_;
    RecordWrite({x, y, static_cast<long long>(x) + width, static_cast<long long>(y) + height});
    const int lastRow = BlockOf(y + static_cast<int>(height) - 1);
    const int lastCol = BlockOf(x + static_cast<int>(width) - 1);
    for (int r = BlockOf(y); r <= lastRow; ++r) {
        const Span rows = SpanIn(r, y, height);
        BlockRow& row = blocks_[r];
        for (int c = BlockOf(x); c <= lastCol; ++c) {
            const Span cols = SpanIn(c, x, width);
            Block& block = row[c];
            block.storage.EnsureCreated(*pixels_);
            block.stamp = stamp;
            Piece piece{block.storage.get(), frame + static_cast<size_t>(rows.offset) * width + cols.offset,
                        cols.first, rows.first, cols.count, rows.count, false, unsigned(strips.size()), 1};
            piece.inTwoSteps = team && piece.storage->PutsRowsSideBySide();
            if (piece.inTwoSteps) piece.storage->PrepareWrite();
            const unsigned pieceNumber = static_cast<unsigned>(pieces.size());
            if (!piece.inTwoSteps) {
                strips.push_back({pieceNumber, 0, rows.count});
            } else {
                piece.strips = 0;
                for (unsigned first = 0; first < rows.count; first += StripRows, ++piece.strips)
                    strips.push_back({pieceNumber, first, std::min(StripRows, rows.count - first)});
            }
            pieces.push_back(piece);
        }
    }
    if (lists.later.size() < strips.size()) lists.later.resize(strips.size());
    if (lists.failures.size() < std::max(strips.size(), pieces.size()))
        lists.failures.resize(std::max(strips.size(), pieces.size()));

    // Each block takes exactly the writes it would take alone, in the same
    // order where they touch its pool, so neither the pictures nor the
    // blocks' lists depend on the number of threads.
    const int stripCount = static_cast<int>(strips.size());
    const Piece* pieceList = pieces.data();
    const Strip* stripList = strips.data();
    std::vector<uint16_t>* later = lists.later.data();
    std::exception_ptr* failures = lists.failures.data();
    const bool stripTeam = team && stripCount > 1;
    // The whole team or none: a smaller team than the last makes the runtime
    // retire threads that it must start again for the next full one.
#pragma omp parallel for schedule(dynamic, 1) if (stripTeam)
    for (int i = 0; i < stripCount; ++i) {
        const Strip& s = stripList[i];
        const Piece& p = pieceList[s.piece];
        try {
            if (p.inTwoSteps) {
                later[i].clear();
                p.storage->PutRectInPlace(frameNumber, p.source + static_cast<size_t>(s.firstRow) * width, width,
                                          p.left, p.top + s.firstRow, p.columns, s.rows, later[i]);
            } else {
                p.storage->PutRect(frameNumber, p.source, width, p.left, p.top, p.columns, p.rows);
            }
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
    ThrowFirstFailure(lists.failures, strips.size());

    // The pixels whose lists need more room, a block's in row order, one
    // thread per block.
    unsigned long leftOver = 0;
    int blocksWithLeftOver = 0;
    for (const Piece& p : pieces) {
        if (!p.inTwoSteps) continue;
        size_t n = 0;
        for (unsigned k = 0; k < p.strips; ++k) n += later[p.firstStrip + k].size();
        leftOver += n;
        blocksWithLeftOver += n > 0;
    }
    if (leftOver == 0) return;
    const int pieceCount = static_cast<int>(pieces.size());
    const bool pieceTeam = blocksWithLeftOver > 1 && leftOver >= PlacedPixelsForTeam;
#pragma omp parallel for schedule(dynamic, 1) if (pieceTeam)
    for (int i = 0; i < pieceCount; ++i) {
        const Piece& p = pieceList[i];
        if (!p.inTwoSteps) continue;
        try {
            for (unsigned k = 0; k < p.strips; ++k) {
                const std::vector<uint16_t>& indices = later[p.firstStrip + k];
                if (!indices.empty())
                    p.storage->PutLater(frameNumber, p.source, width, p.left, p.top, indices.data(), indices.size());
            }
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
    ThrowFirstFailure(lists.failures, pieces.size());
}

std::vector<uint32_t> Canvas::GetPicture(PixelMethod method, unsigned frameNumber, int x, int y, unsigned width,
                                         unsigned height) const {
    std::vector<uint32_t> picture(static_cast<size_t>(width) * height, NoPixel);
    if (width == 0 || height == 0) return picture;

    std::vector<Band> bands;
    const unsigned long pixels =
        SplitIntoBands(blocks_, x, y, width, height, picture.data(), width, bands,
                       [method](Array256x256of_Base& storage) { storage.PrepareRead(method); });

    const int count = static_cast<int>(bands.size());
    // Reading a pixel costs far more than copying one, so a small picture
    // is already worth the team.
#pragma omp parallel for schedule(dynamic, 1) if (count > 1 && pixels >= PicturePixelsForTeam)
    for (int i = 0; i < count; ++i) {
        const Band& b = bands[i];
        b.storage->GetRect(method, frameNumber, b.destination, width, b.left, b.top, b.columns, b.rows);
    }
    return picture;
}

std::vector<std::vector<uint32_t>> Canvas::GetPictures(PixelMethod method, unsigned first, unsigned count, int x,
                                                       int y, unsigned width, unsigned height) const {
    std::vector<std::vector<uint32_t>> pictures(count);
    for (std::vector<uint32_t>& picture : pictures) picture.assign(static_cast<size_t>(width) * height, NoPixel);
    if (width == 0 || height == 0 || count == 0) return pictures;

    // The bands of the first picture; those of picture k lie as far from
    // its start as these from the first's.
    std::vector<Band> bands;
    const unsigned long pixels =
        SplitIntoBands(blocks_, x, y, width, height, pictures[0].data(), width, bands,
                       [method](Array256x256of_Base& storage) { storage.PrepareRead(method); });
    const int bandCount = static_cast<int>(bands.size());
    const uint32_t* origin = pictures[0].data();
#pragma omp parallel for schedule(dynamic, 1) if (bandCount > 1 && pixels * count >= PicturePixelsForTeam)
    for (int i = 0; i < bandCount; ++i) {
        const Band& b = bands[static_cast<size_t>(i)];
        const size_t offset = static_cast<size_t>(b.destination - origin);
        for (unsigned k = 0; k < count; ++k)
            b.storage->GetRect(method, first + k, pictures[k].data() + offset, width, b.left, b.top, b.columns,
                               b.rows);
    }
    return pictures;
}

bool Canvas::CountsPlayback(PixelMethod method) const {
    for (const auto& row : blocks_)
        for (const auto& cell : row.second)
            if (!cell.second.storage->CountsPlayback(method)) return false;
    return true;
}

bool Canvas::CountPlayback(PixelMethod method, unsigned pictures, int x, int y, unsigned width, unsigned height,
                           PlaybackCount& count) const {
    if (width == 0 || height == 0 || pictures == 0) return true;
    std::vector<Band> bands;
    // The bands write nothing: they only say which rows of which block to count.
    const unsigned long pixels =
        SplitIntoBands(blocks_, x, y, width, height, nullptr, width, bands, [](Array256x256of_Base&) {});
    if (pixels < static_cast<unsigned long>(width) * height) count.MarkUncovered();
    const int bandCount = static_cast<int>(bands.size());
    if (bandCount == 0) return true;
    std::vector<PlaybackCount> counts(static_cast<size_t>(omp_get_max_threads()));
    std::vector<std::exception_ptr> failures(bands.size());
    bool told = true;
#pragma omp parallel for schedule(dynamic, 1) reduction(&& : told) if (bandCount > 1 && pixels >= PicturePixelsForTeam)
    for (int i = 0; i < bandCount; ++i) {
        const Band& b = bands[static_cast<size_t>(i)];
        PlaybackCount& mine = counts[static_cast<size_t>(omp_get_thread_num())];
        try {
            told = b.storage->CountPlayback(method, pictures, b.left, b.top, b.columns, b.rows, mine) && told;
        } catch (...) {
            failures[static_cast<size_t>(i)] = std::current_exception();
        }
    }
    ThrowFirstFailure(failures, failures.size());
    if (!told) return false;
    for (const PlaybackCount& c : counts) count.Merge(c);
    return true;
}

void Canvas::GetBackground(int x, int y, unsigned width, unsigned height, std::vector<uint32_t>& out) const {
    out.assign(static_cast<size_t>(width) * height, NoPixel);
    GetBackground(x, y, width, height, out.data(), width);
}

void Canvas::GetBackground(int x, int y, unsigned width, unsigned height, uint32_t* out, size_t stride) const {
    if (width == 0 || height == 0) return;
    // Bands as in GetPicture, read by the team only when large: for one
    // frame's rectangle, waking the team costs more than it saves. The list
    // is reused from call to call, one per calling thread, as several reads
    // may run at once.
    thread_local std::vector<Band> bands;
    bands.clear();
    const unsigned long pixels =
        SplitIntoBands(blocks_, x, y, width, height, out, stride, bands, [](Array256x256of_Base&) {});
    const int count = static_cast<int>(bands.size());
    // The team's threads see their own (empty) lists: hand them this one.
    const Band* list = bands.data();
#pragma omp parallel for schedule(dynamic, 1) if (count > 1 && pixels >= BackgroundPixelsForTeam)
    for (int i = 0; i < count; ++i) {
        const Band& b = list[i];
        b.storage->GetBackgroundRect(b.destination, static_cast<unsigned>(stride), b.left, b.top, b.columns, b.rows);
    }
}

void Canvas::GetBackgroundAt(int x, int y, unsigned width, unsigned height, const uint32_t* at, size_t count,
                             uint32_t* out, size_t stride) const {
    if (width == 0 || height == 0 || count == 0) return;
    // Column c of the rectangle lies in block column (x0 + c) / 256 of the
    // ones it touches, at (x0 + c) % 256 in it; likewise for the rows.
    const int firstRow = BlockOf(y), firstCol = BlockOf(x);
    const unsigned x0 = InBlock(x), y0 = InBlock(y);
    const unsigned rows = static_cast<unsigned>(BlockOf(y + static_cast<int>(height) - 1) - firstRow) + 1;
    const unsigned cols = static_cast<unsigned>(BlockOf(x + static_cast<int>(width) - 1) - firstCol) + 1;
    // The listed pixels come in ascending order, row after row, and within a
    // rectangle row those of one block column follow each other. Each row
    // keeps a cursor at its first pixel not yet handed to a block; block by
    // block, each of its rows hands over the run of pixels up to the
    // block's last column, as in-block indices: the listed position plus an
    // offset fixed for the row and the block. So one list, of at most one
    // block's pixels, serves every block in turn. The list and the cursors
    // are reused from call to call, one set per calling thread.
    const size_t room = std::min<size_t>(count, BlockPixels);
    thread_local std::vector<uint16_t> list;
    thread_local std::vector<size_t> cursor;
    if (list.size() < room) list.resize(room);
    cursor.resize(height);
    for (size_t r = 0, k = 0; r < height; ++r) {
        k = static_cast<size_t>(std::lower_bound(at + k, at + count, r * static_cast<uint64_t>(width)) - at);
        cursor[r] = k;
    }
    for (unsigned br = 0; br < rows; ++br) {
        const unsigned r0 = br == 0 ? 0 : br * 256 - y0;
        const unsigned r1 = std::min(height, (br + 1) * 256 - y0);
        const auto rowIt = blocks_.find(firstRow + static_cast<int>(br));
        for (unsigned bc = 0; bc < cols; ++bc) {
            size_t filled = 0;
            for (unsigned r = r0; r < r1; ++r) {
                const uint32_t rowStart = r * width;
                // This block's columns end at rectangle column `end`.
                const uint32_t end = rowStart + std::min(width, (bc + 1) * 256 - x0);
                // index = rowIndex + (x0 + at - rowStart) - bc * 256, in 16 bits
                const uint32_t rowIndex = (y0 + r - br * 256) * BlockSide;
                const uint16_t offset = static_cast<uint16_t>(rowIndex + x0 - bc * 256 - rowStart);
                size_t k = cursor[r];
                for (; k < count && at[k] < end; ++k) list[filled++] = static_cast<uint16_t>(offset + at[k]);
                cursor[r] = k;
            }
            if (filled == 0) continue;
            // Where the block's pixel (0, 0) lies in `out`, before or above
            // it for a block the rectangle starts inside.
            const long long top = static_cast<long long>(br) * 256 - y0;
            const long long left = static_cast<long long>(bc) * 256 - x0;
            const ptrdiff_t origin = static_cast<ptrdiff_t>(top * static_cast<long long>(stride) + left);
            const Array256x256of_Base* storage = nullptr;
            if (rowIt != blocks_.end()) {
                const auto it = rowIt->second.find(firstCol + static_cast<int>(bc));
                if (it != rowIt->second.end()) storage = it->second.storage.get();
            }
            if (storage) {
                storage->GetBackgroundAt(out, origin, stride, list.data(), filled);
            } else {
                for (size_t i = 0; i < filled; ++i)
                    out[origin + static_cast<ptrdiff_t>(list[i] / BlockSide) * static_cast<ptrdiff_t>(stride) +
                        list[i] % BlockSide] = NoPixel;
            }
        }
    }
}

void Canvas::RecordWrite(const Area& area) {
    written_.push_back(area);
    if (written_.size() >= 2 * KeptWrites) {
        const size_t dropped = written_.size() - KeptWrites;
        written_.erase(written_.begin(), written_.begin() + static_cast<ptrdiff_t>(dropped));
        firstKept_ += dropped;
    }
}

Canvas::Area Canvas::ChangedSince(uint64_t stamp, Area within) const {
    // The writes after the reader's look are stamp + 1 .. writes_; when the
    // first of them is no longer recorded, all of `within` may have changed.
    if (stamp < writes_ && stamp + 1 < firstKept_) return within.Empty() ? Area{} : within;
    Area box{LLONG_MAX, LLONG_MAX, LLONG_MIN, LLONG_MIN};
    for (uint64_t n = stamp + 1; n <= writes_; ++n) {
        const Area& w = written_[n - firstKept_];
        const Area part{std::max(w.x0, within.x0), std::max(w.y0, within.y0), std::min(w.x1, within.x1),
                        std::min(w.y1, within.y1)};
        if (part.Empty()) continue;
        box = {std::min(box.x0, part.x0), std::min(box.y0, part.y0), std::max(box.x1, part.x1),
               std::max(box.y1, part.y1)};
    }
    return box.Empty() ? Area{} : box;
}

void Canvas::FinishFrame() {
    std::printf("/*%5u*/ %d,%d,\n", frameCounter_, origo_.x - bounds_.xmin, origo_.y - bounds_.ymin);
    std::fflush(stdout);
    ++frameCounter_;
}
