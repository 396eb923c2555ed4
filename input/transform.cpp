#include "input/transform.h"

bool TransformActive = false;
bool TransformUsesX = false;
bool TransformUsesY = false;
bool TransformUsesFrame = false;

// Placeholder until the formula compiler lands.
void SetupTransform() {}
uint32_t TransformWord(uint32_t word, unsigned, unsigned, unsigned) { return word; }
