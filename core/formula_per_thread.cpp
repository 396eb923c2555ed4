/*
 * Assign replaces the master and draws a new version number; Eval finds the calling thread's
 * entry, copies the master again if the numbers differ, and evaluates without holding the lock.
 */
#include "core/formula_per_thread.h"

#include <memory>
#include <vector>

namespace {

// Shared by all formulas, so a new object at a destroyed one's address does not match the version
// of the old copy.
std::atomic<uint64_t> gNextVersion{1};

struct ThreadCopy {
    const PerThreadFormula* owner;
    uint64_t version;
    std::unique_ptr<FunctionParser> parser;
};

}  // namespace

PerThreadFormula::PerThreadFormula() : version_(gNextVersion++) {}

void PerThreadFormula::Assign(const FunctionParser& compiled) {
    std::lock_guard<std::mutex> lock(copyMutex_);
    master_ = compiled;
    master_.ForceDeepCopy();  // independent of the caller's parser
    version_ = gNextVersion++;
}

double PerThreadFormula::Eval(const double* variables) const {
    // A thread rarely serves more than one or two formulas: a short list.
    thread_local std::vector<ThreadCopy> copies;
    const uint64_t version = version_.load(std::memory_order_acquire);
    ThreadCopy* mine = nullptr;
    for (ThreadCopy& c : copies)
        if (c.owner == this) mine = &c;
    if (!mine) {
        // Numbering starts at 1, so version 0 marks an entry not yet filled.
        copies.push_back({this, 0, nullptr});
        mine = &copies.back();
    }
    if (!mine->parser || mine->version != version) {
        std::lock_guard<std::mutex> lock(copyMutex_);
        auto copy = std::make_unique<FunctionParser>(master_);
        copy->ForceDeepCopy();
        mine->parser = std::move(copy);
        mine->version = version;
    }
    return mine->parser->Eval(variables);
}
