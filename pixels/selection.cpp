// Choosing the run's block storage class: the cheapest one that answers
// every requested method, chosen once per method mask and cached.
#include "driver/settings.h"
#include "pixels/implementations.h"

unsigned RunMethodMask() {
    auto bit = [](int method) { return 1u << (static_cast<unsigned>(method) & 31u); };
    return bit(gSettings.BgMethod) | bit(gSettings.BgMethod0) | bit(gSettings.BgMethod1) | gSettings.PixelMethods;
}

const PixelImplementation& ChoosePixelImplementation(unsigned mask) {
    const PixelImplementation* best = nullptr;
    const PixelImplementation* richest = nullptr;
    for (const PixelImplementation& impl : AllPixelImplementations()) {
        if ((impl.Provided & mask) == mask && (!best || PixelCost(impl) < PixelCost(*best))) best = &impl;
        if (!richest || PixelCost(impl) > PixelCost(*richest)) richest = &impl;
    }
    return best ? *best : *richest;
}

const PixelImplementation& GetPixelImplementation() {
    static unsigned cachedMask = 0xFFFFFFFFu;
    static const PixelImplementation* cached = nullptr;
    unsigned mask = RunMethodMask();
    if (mask != cachedMask || !cached) {
        cached = &ChoosePixelImplementation(mask);
        cachedMask = mask;
    }
    return *cached;
}
