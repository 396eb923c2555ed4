// Tables are selected by the OpenMP thread number, so no lock is taken.
#include "output/plan_cache.h"

#include <omp.h>

#include <cstddef>

void PlanCache::Prepare() {
    const size_t threads = static_cast<size_t>(omp_get_max_threads());
    if (threads_.size() < threads) threads_.resize(threads);
}

PlanCache::Thread& PlanCache::ForThisThread(const DitherPalette& palette) {
    Thread& t = threads_[static_cast<size_t>(omp_get_thread_num())];
    if (t.generation != palette.generation) {
        t.Clear();
        t.generation = palette.generation;
    }
    return t;
}

void PlanCache::Clear() {
    for (Thread& t : threads_) t.Clear();
}
