// The colour transformation formulas of --transform, compiled once.
#pragma once

#include <cstdint>

#include "core/settings.h"

extern bool TransformActive;
extern bool TransformUsesX;
extern bool TransformUsesY;
extern bool TransformUsesFrame;

// Reads the formula settings, compiles the merged formula and sets the flags.
void SetupTransform(const TransformSettings& settings);

// The transformed word; keeps the alpha byte of `word`.
uint32_t TransformWord(uint32_t word, unsigned frameno, unsigned x, unsigned y);

// The low 32 bits of a formula value truncated toward zero to 64 bits; a
// value with no 64-bit integer (NaN, infinite, beyond +-2^63) gives 0.
uint32_t FormulaValueBits(double value);
