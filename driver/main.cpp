// framefuse: stitches the frames of a scrolling game into one picture.
#include <malloc.h>

#include <cstdlib>

#include "driver/driver.h"
#include "driver/process_guard.h"

namespace {

// The threads of the parallel loops sleep when they run out of work instead
// of spinning: the loops are many and short, and spinning threads take the
// processors that the main thread and the frame decoders need, the more so
// on a machine shared with other work. The OpenMP runtime reads its wait
// policy once, in its own constructor; the program links the runtime in
// (see CMakeLists.txt), so this constructor, of the first priority, runs
// before it and sets the default. A policy given by the user is left as it
// is.
__attribute__((constructor(101))) void SleepingThreadsByDefault() { setenv("OMP_WAIT_POLICY", "PASSIVE", 0); }

// All threads allocate from one heap. The decoding, encoding and loop
// threads allocate little but in large pieces (frames, images, file bytes)
// that one thread makes and another frees; a heap of their own per thread
// would keep each one's freed pieces apart from the others' and add them up
// in the peak memory. Set before the first thread starts.
void OneHeapForAllThreads() { mallopt(M_ARENA_MAX, 1); }

}  // namespace

int main(int argc, char** argv) {
    OneHeapForAllThreads();
    GuardProcess();
    int status = RunFramefuse(argc, argv);
    // The pictures are saved by now; an output error still fails the run,
    // unless it already failed for a reason of its own.
    if (!FinishStandardOutput() && status == 0) status = 1;
    // -1 (the refused configurations) reaches the system as 255.
    return status & 0xFF;
}
