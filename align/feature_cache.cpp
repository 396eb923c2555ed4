#include "align/feature_cache.h"

#include <omp.h>

#include <algorithm>

#include "canvas/canvas.h"

namespace {

struct Job {
    const Array256x256of_Base* storage;  // null: a block without storage has no features
    int x, y;
    std::vector<Feature>* features;
};

}  // namespace

void FeatureCache::Refresh(const Canvas& canvas, unsigned cellWidth, unsigned cellHeight,
                           std::vector<Feature>& out) {
    std::vector<Job> jobs;
    for (const auto& [row, columns] : canvas.blocks()) {
        for (const auto& [column, block] : columns) {
            const Key key{column * static_cast<int>(BlockSide), row * static_cast<int>(BlockSide)};
            auto [it, inserted] = entries_.try_emplace(key);
            Entry& entry = it->second;
            if (inserted || entry.stamp != block.stamp)
                jobs.push_back({block.storage.get(), key.x, key.y, &entry.features});
            entry.stamp = block.stamp;
        }
    }

    if (!jobs.empty()) {
        const unsigned cw = cellWidth, ch = cellHeight;
        const int count = static_cast<int>(jobs.size());
        // The whole team or none: a team sized by the changed blocks would
        // make the runtime retire and start threads from frame to frame.
        const int threads = omp_get_max_threads();
        if (scratch_.size() < static_cast<size_t>(threads)) scratch_.resize(threads);
        // Blocks are independent: each thread renders into its own buffer
        // and writes only its job's entry, which already exists. Dealt out
        // one by one in thread order, so only as many buffers exist as
        // blocks ever changed at once.
#pragma omp parallel for schedule(static, 1) if (count > 1)
        for (int i = 0; i < count; ++i) {
            Scratch& s = scratch_[omp_get_thread_num()];
            const Job& job = jobs[i];
            if (!job.storage) {
                job.features->clear();
                continue;
            }
            s.pixels.resize(BlockPixels);
            job.storage->GetBackgroundBlock(s.pixels.data(), BlockSide);
            s.extractor.Extract(s.pixels.data(), job.x, job.y, BlockSide, BlockSide, cw, ch, *job.features);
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
