// A compiled formula that many threads can evaluate at the same time.
//
// The formula library keeps its evaluation stack inside the parser data,
// and plain copies of a parser share that data, so concurrent evaluation on
// one parser or on plain copies corrupts results. Each thread therefore
// evaluates on its own deep copy, made the first time it evaluates.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <fparser.hh>

class PerThreadFormula {
public:
    PerThreadFormula();
    PerThreadFormula(const PerThreadFormula&) = delete;
    PerThreadFormula& operator=(const PerThreadFormula&) = delete;

    // Takes `compiled` as the formula from now on. Must not run while any
    // thread evaluates; threads pick up the new formula on their next Eval.
    void Assign(const FunctionParser& compiled);

    // Evaluates on the calling thread's own copy; safe from any thread.
    double Eval(const double* variables) const;

private:
    FunctionParser master_;
    std::atomic<uint64_t> version_;  // unique per assignment, so stale copies are noticed
    mutable std::mutex copyMutex_;   // copying touches the master's shared reference count
};
