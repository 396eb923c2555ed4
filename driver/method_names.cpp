/*
 * Looks up a typed word in the pixel-method table, letters first.
 */
#include "driver/method_names.h"

const PixelMethodRow* FindPixelMethod(const std::string& word) { return FindByLetterThenName(PixelMethodTable, word); }
