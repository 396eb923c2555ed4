// Telling a JPEG whose header announces far more pixels than its data can
// hold.
//
// The image library makes the whole announced picture before decoding and
// the JPEG decoder fills what the data lacks, so a few kilobytes claiming
// 30000x30000 pixels cost gigabytes and many seconds before the decoder's
// warning shows the file was short. With Huffman coding every 8x8 block
// takes at least one bit, so a file of n bytes holds at most 512 n pixels;
// the check refuses a header beyond that before anything is allocated.
// Arithmetic-coded files have no such floor and are not checked.
#pragma once

#include <cstdio>
#include <string>

// True unless the JPEG in `file` (read from its start) announces more
// pixels than its size can hold; `problem` tells why otherwise.
bool JpegSizeIsPlausible(FILE* file, std::string& problem);
