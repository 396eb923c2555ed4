#include "align/feature_cache.h"

#include <omp.h>

#include <algorithm>

#include "canvas/canvas.h"

namespace {

constexpr unsigned Window = 4;                         // a feature's window side
constexpr unsigned Positions = BlockSide - Window + 1;  // window positions per block row

// The cells of a block to extract again: ranges [first, last] of cell
// columns and of cell rows.
struct Cells {
    unsigned firstColumn, lastColumn, firstRow, lastRow;
};

struct Job {
    const Array256x256of_Base* storage;  // null: a block without storage has no features
    int x, y;
    std::vector<Feature>* features;
    bool whole;   // every cell, the list made anew
    Cells cells;  // otherwise only these, replaced in the list
};

// The cells whose windows hold a pixel of [from, to) along one axis of a
// block: a window at position p covers pixels p .. p + Window - 1.
void CellsOver(long long from, long long to, unsigned cell, unsigned& first, unsigned& last) {
    const long long lowest = std::max<long long>(0, from - (Window - 1));
    const long long highest = std::min<long long>(Positions - 1, to - 1);
    first = static_cast<unsigned>(lowest / cell);
    last = static_cast<unsigned>(highest / cell);
}

}  // namespace

void FeatureCache::Refresh(const Canvas& canvas, unsigned cellWidth, unsigned cellHeight,
                           std::vector<Feature>& out) {
    const unsigned cw = std::max(cellWidth, 1u), ch = std::max(cellHeight, 1u);
    const unsigned columnsPerBlock = (Positions + cw - 1) / cw, rowsPerBlock = (Positions + ch - 1) / ch;
    // With one cell per window the features are every valid window, as
    // many as there are: such a block is always extracted whole.
    const bool byCell = cw > 1 || ch > 1;
    std::vector<Job> jobs;
    for (const auto& [row, columns] : canvas.blocks()) {
        for (const auto& [column, block] : columns) {
            const Key key{column * static_cast<int>(BlockSide), row * static_cast<int>(BlockSide)};
            auto [it, inserted] = entries_.try_emplace(key);
            Entry& entry = it->second;
            const uint64_t seen = entry.stamp;
            entry.stamp = block.stamp;
            if (!inserted && seen == block.stamp) continue;
            Job job{block.storage.get(), key.x, key.y, &entry.features, true, {}};
            if (!inserted && byCell && job.storage &&
                entry.features.size() == static_cast<size_t>(columnsPerBlock) * rowsPerBlock) {
                const Canvas::Area changed =
                    canvas.ChangedSince(seen, {key.x, key.y, static_cast<long long>(key.x) + BlockSide,
                                               static_cast<long long>(key.y) + BlockSide});
                if (changed.Empty()) continue;
                job.whole = false;
                CellsOver(changed.x0 - key.x, changed.x1 - key.x, cw, job.cells.firstColumn, job.cells.lastColumn);
                unsigned firstRow, lastRow;
                CellsOver(changed.y0 - key.y, changed.y1 - key.y, ch, firstRow, lastRow);
                // One job per row of cells: a frame changes only the few
                // blocks it covers, and the canvas alignment that waits for
                // these cells would otherwise keep most of the team idle.
                for (unsigned r = firstRow; r <= lastRow; ++r) {
                    job.cells.firstRow = job.cells.lastRow = r;
                    jobs.push_back(job);
                }
                continue;
            }
            jobs.push_back(job);
        }
    }

    if (!jobs.empty()) {
        const int count = static_cast<int>(jobs.size());
        // The whole team or none: a team sized by the changed blocks would
        // make the runtime retire and start threads from frame to frame.
        const int threads = omp_get_max_threads();
        if (scratch_.size() < static_cast<size_t>(threads)) scratch_.resize(threads);
        // Jobs are independent: each thread renders into its own buffer
        // and writes only its job's cells of an entry, which already
        // exists. Dealt out one by one in thread order, so only as many
        // buffers exist as jobs ever came at once.
#pragma omp parallel for schedule(static, 1) if (count > 1)
        for (int i = 0; i < count; ++i) {
            Scratch& s = scratch_[omp_get_thread_num()];
            const Job& job = jobs[i];
            if (!job.storage) {
                job.features->clear();
                continue;
            }
            s.pixels.resize(BlockPixels);
            if (job.whole) {
                job.storage->GetBackgroundBlock(s.pixels.data(), BlockSide);
                s.extractor.Extract(s.pixels.data(), job.x, job.y, BlockSide, BlockSide, cw, ch, *job.features);
                continue;
            }
            // The pixels of the changed cells' windows alone: cut at cell
            // boundaries (and the block's own edges), they make the same
            // cells with the same windows as the whole block does.
            const Cells& c = job.cells;
            const unsigned left = c.firstColumn * cw, top = c.firstRow * ch;
            const unsigned right = std::min(BlockSide, (c.lastColumn + 1) * cw + Window - 1);
            const unsigned bottom = std::min(BlockSide, (c.lastRow + 1) * ch + Window - 1);
            const unsigned w = right - left, h = bottom - top;
            job.storage->GetBackgroundRect(s.pixels.data(), w, left, top, w, h);
            s.extractor.Extract(s.pixels.data(), job.x + static_cast<int>(left), job.y + static_cast<int>(top), w, h,
                                cw, ch, s.cells);
            const unsigned across = c.lastColumn - c.firstColumn + 1;
            for (size_t k = 0; k < s.cells.size(); ++k) {
                const size_t cellRow = c.firstRow + k / across, cellColumn = c.firstColumn + k % across;
                (*job.features)[cellRow * columnsPerBlock + cellColumn] = s.cells[k];
            }
        }
    }

    out.clear();
    for (const auto& [row, columns] : canvas.blocks()) {
        for (const auto& [column, block] : columns) {
            const std::vector<Feature>& features =
                entries_.find(Key{column * static_cast<int>(BlockSide), row * static_cast<int>(BlockSide)})
                    ->second.features;
            out.insert(out.end(), features.begin(), features.end());
        }
    }
}
