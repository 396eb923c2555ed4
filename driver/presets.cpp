/*
 * Holds the table of named option bundles and rewrites an argument list by replacing each preset
 * request with its bundle. The expansion is purely textual: it runs over a copy of the arguments,
 * looks names up in the table and splices in the words, leaving their meaning to the option
 * scanner.
 */
#include "driver/presets.h"

#include <cstdio>
#include <sstream>

// An entry must not lead back to itself through a --preset option, because inserted words are
// expanded again and the loop would never end.
const std::map<std::string, Preset> PresetTable = {
    {"c64palette",
     {"VIC-II (Commodore 64) palette only", "Chooses the VIC-II 16-color palette.",
      {"-Q000000,FFFFFF,894036,7ABFC7,8A46AE,68A941,3E31A2,D0DC71,905F25,5C4700,BB776D,555555,808080,ACEA88,"
       "7C70DA,ABABAB"}}},
    {"monopalette", {"Choose 2-color monochrome palette", "Chooses a black-white monochrome palette.",
                     {"-Q000000,FFFFFF"}}},
    {"egapalette",
     {"Choose 16-color EGA palette", "Chooses the 16-color standard CGA/EGA/VGA palette.",
      {"-Q000000,0000AA,00AA00,00AAAA,AA0000,AA00AA,AA5500,555555,AAAAAA,5555FF,55FF55,55FFFF,FF5555,FF55FF,"
       "FFFF55,FFFFFF"}}},
    {"bbcpalette",
     {"Choose 8-color BBC-Micro palette", "Chooses a 8-color palette comprised of slightly desaturated RGB extremes.",
      {"-Q000000,1010FA,10FA10,10FAFA,FA1010,FA10FA,FAFA40,FAFAFA"}}},
    {"dcpu16palette",
     {"Choose Velmor's 16-color DCPU-16 palette", "Chooses Velmor's 16-color DCPU-16 palette",
      {"-Q000000,1B2632,493C2B,2F484E,005784,BE2633,44891A,A46422,31A2F2,E06F8B,EB8931,9D9D9D,A3CE27,B2DCEF,"
       "FFE26B,FFFFFF"}}},
    {"fastdither", {"Fast ordered dithering", "", {"--dm 8x8", "--dc 16", "-Dkv", "--dr 1"}}},
    {"dither", {"Medium ordered dithering", "", {"--dm 8x8", "--dc 16", "-Dv2", "--dr 2"}}},
    {"lowdither", {"Low ordered dithering", "", {"--dm 32x32", "--dc 3", "-Dv2", "--dr 3,2,-2"}}},
    {"slowdither", {"Slow ordered dithering", "", {"--dm 8x8", "--dc 32", "-Dv2", "--dr 3,4,-2"}}},
};

std::vector<std::string> ExpandPresets(const std::vector<std::string>& args, OptionResult& result) {
    static const std::string kPrefix = "--preset=";
    std::vector<std::string> list = args;
    // Position 0 is the program name.
    for (size_t pos = 1; pos < list.size();) {
        // A --preset that is the last argument has no name to take, so it falls through to the
        // final branch and stays in the list.
        std::string name;
        size_t span = 0;
        if (list[pos] == "--preset" && pos + 1 < list.size()) {
            name = list[pos + 1];
            span = 2;
        } else if (list[pos].compare(0, kPrefix.size(), kPrefix) == 0) {
            name = list[pos].substr(kPrefix.size());
            span = 1;
        } else {
            ++pos;
            continue;
        }
        // For an unknown name the scan moves on by one argument only, so the name after a separate
        // --preset is examined next like any other.
        const auto found = PresetTable.find(name);
        if (found == PresetTable.end()) {
            std::fprintf(stderr, "framefuse: Unknown preset: %s\n", name.c_str());
            result.exitRequested = true;
            result.exitStatus = 1;
            ++pos;
            continue;
        }
        // Splitting at blanks turns "--dm 8x8" into two arguments, as a shell would.
        std::vector<std::string> inserted;
        for (const char* text : found->second.options) {
            std::istringstream words(text);
            for (std::string word; words >> word;) inserted.push_back(word);
        }
        // With prog, --preset, monopalette, a.png and pos 1, two arguments go and one comes in:
        // prog, -Q000000,FFFFFF, a.png.
        list.erase(list.begin() + static_cast<long>(pos), list.begin() + static_cast<long>(pos + span));
        list.insert(list.begin() + static_cast<long>(pos), inserted.begin(), inserted.end());
        // The same position is examined again: it now holds the first inserted argument.
    }
    return list;
}
