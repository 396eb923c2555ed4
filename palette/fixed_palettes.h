// Fixed palettes for --quantize: a regular RGB grid, or the colour table of
// an image file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// R x G x B colours (blue varying fastest) for each of I intensity levels,
// level i covering its own slice [i*256/I, (i+1)*256/I) of every channel.
// I < 1 gives an empty list. Colours have alpha 0.
std::vector<uint32_t> MakeGridPalette(unsigned R, unsigned G, unsigned B, unsigned I);

// Reads the colour table of a PNG, GIF or WBMP file (alpha included, in
// table order) into `colours`. A truecolour image is first reduced to 256
// colours by the image library, with a notice. On failure prints why and
// returns false with `status` set: the system error number when the file
// cannot be opened, 1 when no reader accepts it. `verbose` adds a line
// saying how many colours were loaded.
bool LoadPaletteFile(const std::string& path, std::vector<uint32_t>* colours, int* status, bool verbose);
