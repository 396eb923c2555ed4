// The colour transformation formulas of --transform, compiled once per run.
#pragma once

#include <cstdint>

#include "core/formula_per_thread.h"
#include "core/settings.h"

class ColourTransform {
public:
    ColourTransform() = default;
    ColourTransform(const ColourTransform&) = delete;
    ColourTransform& operator=(const ColourTransform&) = delete;

    // Checks the formula settings, compiles the merged formula and finds out
    // which variables it uses. Parse errors are reported on stderr and leave
    // the transformation off, as do the identity formulas; the verbose
    // listings go to stdout. May be called again for other formulas while no
    // thread evaluates.
    void Setup(const TransformSettings& settings);

    bool Active() const { return active_; }
    bool UsesX() const { return usesX_; }
    bool UsesY() const { return usesY_; }
    bool UsesFrame() const { return usesFrame_; }

    // The transformed word; keeps the alpha byte of `word`. The word itself
    // when the transformation is off. Safe from any thread.
    uint32_t Apply(uint32_t word, unsigned frameno, unsigned x, unsigned y) const;

private:
    PerThreadFormula formula_;
    bool active_ = false, usesX_ = false, usesY_ = false, usesFrame_ = false;
};

// The low 32 bits of a formula value truncated toward zero to 64 bits; a
// value with no 64-bit integer (NaN, infinite, beyond +-2^63) gives 0.
uint32_t FormulaValueBits(double value);
