// The one way rows are split over threads for loaders and writers:
// contiguous blocks, the first (rows mod threads) one row longer, the calling
// thread being one of the workers.
#pragma once

#include <omp.h>

struct RowRange {
    unsigned begin, end;
};

// The rows of thread `t` out of `threads`.
inline RowRange RowsOfThread(unsigned rows, unsigned threads, unsigned t) {
    const unsigned q = rows / threads, r = rows % threads;
    const unsigned begin = t < r ? t * (q + 1) : t * q + r;
    return {begin, begin + (t < r ? q + 1 : q)};
}

// Below this many pixels, waking the team costs more than the copying it
// would take over: a 320x240 frame is converted on the calling thread alone,
// a large output picture on all threads.
constexpr unsigned long PixelsForTeam = 1u << 19;

// Runs body(y) for every row, each thread over its own block of rows.
// `rowWidth` only decides whether the pass is worth the team. The team is
// always the whole one: a team of another size would make the runtime retire
// or start threads.
template <typename Body>
void ForEachRowParallel(unsigned rows, unsigned rowWidth, Body body) {
    const bool team = static_cast<unsigned long>(rows) * rowWidth >= PixelsForTeam;
#pragma omp parallel if (team)
    {
        const RowRange range = RowsOfThread(rows, static_cast<unsigned>(omp_get_num_threads()),
                                            static_cast<unsigned>(omp_get_thread_num()));
        for (unsigned y = range.begin; y < range.end; ++y) body(y);
    }
}
