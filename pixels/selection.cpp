// Choosing the run's block storage class: the cheapest one that answers
// every requested method.
#include "pixels/implementations.h"

unsigned RunMethodMask(const PixelSettings& s) {
    return MethodBit(s.BgMethod) | MethodBit(s.BgMethod0) | MethodBit(s.BgMethod1) | s.PixelMethods;
}

// Strict comparisons let the earlier entry win a tie in cost. If no implementation covers the
// whole mask, the costliest one is returned, so the list must not be empty.
const PixelImplementation& ChoosePixelImplementation(unsigned mask) {
    const PixelImplementation* best = nullptr;
    const PixelImplementation* richest = nullptr;
    for (const PixelImplementation& impl : AllPixelImplementations()) {
        // Extra methods do no harm: a mask of 0b101 accepts 0b111 but rejects 0b100.
        if ((impl.Provided & mask) == mask && (!best || PixelCost(impl) < PixelCost(*best))) best = &impl;
        if (!richest || PixelCost(impl) > PixelCost(*richest)) richest = &impl;
    }
    return best ? *best : *richest;
}

const PixelImplementation& PixelImplementationFor(const PixelSettings& settings) {
    return ChoosePixelImplementation(RunMethodMask(settings));
}
