// The table of every block storage class, cheapest first, and the choice of
// the cheapest class that answers a given set of pixel methods.
#pragma once

#include <cstddef>

#include "pixels/block.h"

struct PixelImplementationList {
    const PixelImplementation* rows;
    size_t count;
    const PixelImplementation* begin() const { return rows; }
    const PixelImplementation* end() const { return rows + count; }
};

PixelImplementationList AllPixelImplementations();

// Bytes per pixel by which classes are compared: the record plus the
// allowance for its growing lists.
inline unsigned PixelCost(const PixelImplementation& impl) { return impl.Size + impl.DynamicSize; }

// The method mask of a run: the --bgmethod, --bgmethod0 and --bgmethod1
// bits (each value taken modulo 32) and the --method mask.
unsigned RunMethodMask(const PixelSettings& settings);

// The cheapest class whose methods include every bit of `mask`. A mask with
// bits no class provides gets the change log, which answers everything.
const PixelImplementation& ChoosePixelImplementation(unsigned mask);
