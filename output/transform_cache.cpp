// Per-thread caches of transformed words. Evaluating a formula per pixel is
// slow, while pictures repeat colours a lot; a formula that depends only on
// the colour is evaluated once per distinct word and thread. A position key
// built from just the coordinates the formula uses keeps the cache correct
// for formulas of x, y or the frame number.
#include "output/transform_cache.h"

#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <vector>


namespace {

// Open-addressing table from (position key, source word) to the transformed
// word. Flat storage keeps lookups cheap and allocation-free between growths.
class WordCache {
public:
    bool Find(uint64_t key, uint32_t word, uint32_t& result) const {
        if (entries_.empty()) return false;
        for (size_t i = Slot(key, word);; i = (i + 1) & mask_) {
            const Entry& e = entries_[i];
            if (e.keyPlusOne == 0) return false;
            if (e.keyPlusOne == key + 1 && e.word == word) {
                result = e.result;
                return true;
            }
        }
    }

    void Insert(uint64_t key, uint32_t word, uint32_t result) {
        if ((used_ + 1) * 2 > entries_.size()) Grow();
        Place({key + 1, word, result});
        ++used_;
    }

    void Clear() {
        entries_.clear();
        entries_.shrink_to_fit();
        used_ = 0;
        mask_ = 0;
    }

private:
    struct Entry {
        uint64_t keyPlusOne;  // 0 marks a free slot
        uint32_t word;
        uint32_t result;
    };

    size_t Slot(uint64_t key, uint32_t word) const {
        uint64_t h = key * 0x9E3779B97F4A7C15ull ^ word;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return static_cast<size_t>(h) & mask_;
    }

    void Place(const Entry& entry) {
        size_t i = Slot(entry.keyPlusOne - 1, entry.word);
        while (entries_[i].keyPlusOne != 0) i = (i + 1) & mask_;
        entries_[i] = entry;
    }

    void Grow() {
        std::vector<Entry> old;
        old.swap(entries_);
        entries_.assign(old.empty() ? 1024 : old.size() * 2, Entry{0, 0, 0});
        mask_ = entries_.size() - 1;
        for (const Entry& e : old)
            if (e.keyPlusOne != 0) Place(e);
    }

    std::vector<Entry> entries_;
    size_t used_ = 0;
    size_t mask_ = 0;
};

}  // namespace

// One per worker thread, on its own cache lines.
struct alignas(64) TransformCache::ThreadCache {
    WordCache table;
    // The last lookup, which answers runs of equal pixels without hashing.
    bool haveLast = false;
    uint64_t lastKey = 0;
    uint32_t lastWord = 0, lastResult = 0;
    // Keys of a formula of the frame number are never asked again once a
    // later frame is written, so they are dropped then instead of piling up
    // over a long animation.
    unsigned frame = 0;

    void Clear() {
        table.Clear();
        haveLast = false;
    }
};

TransformCache::TransformCache(const ColourTransform& transform) : transform_(&transform) {}
TransformCache::~TransformCache() = default;

void TransformCache::Prepare(unsigned width, unsigned height) {
    if (width != width_ || height != height_) {
        // A key names a position only for one picture size.
        for (ThreadCache& cache : caches_) cache.Clear();
        width_ = width;
        height_ = height;
    }
    const size_t threads = static_cast<size_t>(omp_get_max_threads());
    if (caches_.size() < threads) caches_.resize(threads);
}

void TransformCache::Clear() {
    for (ThreadCache& cache : caches_) cache.Clear();
}

uint32_t TransformCache::Pixel(uint32_t word, unsigned x, unsigned y, unsigned frameIndex) {
    const ColourTransform& transform = *transform_;
    const size_t thread = static_cast<size_t>(omp_get_thread_num());
    // A thread without a prepared cache still gets the right answer.
    if (thread >= caches_.size()) return transform.Apply(word, frameIndex, x, y);
    ThreadCache& cache = caches_[thread];

    uint64_t key = 0, multiplier = 1;
    if (transform.UsesX()) {
        key = x;
        multiplier = width_;
    }
    if (transform.UsesY()) {
        key += multiplier * y;
        multiplier *= height_;
    }
    if (transform.UsesFrame()) {
        key += multiplier * frameIndex;
        if (frameIndex != cache.frame) {
            cache.Clear();
            cache.frame = frameIndex;
        }
    }

    if (cache.haveLast && cache.lastKey == key && cache.lastWord == word) return cache.lastResult;
    uint32_t result;
    if (!cache.table.Find(key, word, result)) {
        result = transform.Apply(word, frameIndex, x, y);
        cache.table.Insert(key, word, result);
    }
    cache.haveLast = true;
    cache.lastKey = key;
    cache.lastWord = word;
    cache.lastResult = result;
    return result;
}
