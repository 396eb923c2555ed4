// The colour transformation formulas of --transform, compiled once.
#pragma once

#include <cstdint>

extern bool TransformActive;
extern bool TransformUsesX;
extern bool TransformUsesY;
extern bool TransformUsesFrame;

// Reads the formula settings, compiles the merged formula and sets the flags.
void SetupTransform();

// The transformed word; keeps the alpha byte of `word`.
uint32_t TransformWord(uint32_t word, unsigned frameno, unsigned x, unsigned y);
