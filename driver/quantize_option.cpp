// --quantize: a palette file, a regular RGB grid R x G x B [x I], or a
// comma-separated list of reduction methods with sizes and hexadecimal
// colours. Each form may add one fixed palette; methods add reduction steps.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/digits.h"
#include "driver/option_handlers.h"
#include "palette/fixed_palettes.h"
#include "palette/quantizers.h"

namespace {

constexpr unsigned long MaxPaletteSize = 16777216;


bool IsReadableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

// R x G x B [x I]: digit strings (an empty one counts as 0) separated by the
// letter x, nothing else. A fourth x without digits gives I = 0.
bool ParseGrid(const std::string& arg, unsigned long parts[4]) {
    parts[3] = 1;
    size_t count = 0, pos = 0;
    for (;;) {
        // Anything above the largest palette is refused alike, so the value
        // only needs to stay above it.
        const DigitRun run = ReadDigits(arg, pos);
        parts[count++] = run.value > MaxPaletteSize ? MaxPaletteSize + 1 : static_cast<unsigned long>(run.value);
        if (pos == arg.size()) break;
        if (arg[pos] != 'x' || count == 4) return false;
        ++pos;
    }
    return count >= 3;
}

void AddFixedPalette(std::vector<uint32_t> colours, Settings& s) {
    if (colours.empty()) return;
    if (s.Verbosity >= 1)
        std::fprintf(stderr, "Adding fixed palette of %u colors\n", static_cast<unsigned>(colours.size()));
    QuantizeStep step;
    step.colours = std::move(colours);
    s.palette.QuantizeSteps.push_back(std::move(step));
}

void HandleGrid(const std::string& arg, const unsigned long parts[4], Settings& s, OptionResult& result) {
    const auto inRange = [](unsigned long v) { return v >= 2 && v <= 256; };
    // The grid may repeat colours for a large I, but a list longer than the
    // largest palette the program handles only exhausts memory.
    const bool tooLarge = parts[3] > MaxPaletteSize ||
                          static_cast<uint64_t>(parts[0]) * parts[1] * parts[2] * parts[3] > MaxPaletteSize;
    if (!inRange(parts[0]) || !inRange(parts[1]) || !inRange(parts[2]) || tooLarge) {
        RefuseOption(result, 1, "Invalid parameter to -Q: %s\n", arg.c_str());
        return;
    }
    AddFixedPalette(MakeGridPalette(static_cast<unsigned>(parts[0]), static_cast<unsigned>(parts[1]),
                                    static_cast<unsigned>(parts[2]), static_cast<unsigned>(parts[3])), s);
}

void HandleList(const std::string& arg, Settings& s, OptionResult& result) {
    std::vector<uint32_t> colours;
    bool haveStep = false;
    QuantizeStep step;
    size_t start = 0;
    for (;;) {
        const size_t comma = arg.find(',', start);
        const std::string piece = arg.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (comma == std::string::npos) {
            // The last piece is a colour. A trailing comma leaves it empty, which
            // names no colour at all; anything strtol cannot start on is refused.
            if (piece.empty()) break;
            char* end = nullptr;
            const long colour = std::strtol(piece.c_str(), &end, 16);
            if (end == piece.c_str()) {
                RefuseOption(result, 1, "Unknown quantization mode: %s\n", piece.c_str());
                return;
            }
            colours.push_back(static_cast<uint32_t>(colour));
            break;
        }
        if (const Quantizer* method = FindChoice(QuantizerTable, piece)) {
            const long size = std::strtol(arg.c_str() + comma + 1, nullptr, 10);
            if (size >= 1 && static_cast<unsigned long>(size) <= MaxPaletteSize) {
                step.method = method->value;
                step.size = static_cast<unsigned>(size);
                haveStep = true;
            } else {
                RefuseOption(result, 1, "Invalid palette size: %ld\n", size);
            }
            break;  // the size ends the argument
        }
        char* end = nullptr;
        const long colour = std::strtol(piece.c_str(), &end, 16);
        if (piece.size() != 6 || end != piece.c_str() + 6) {
            RefuseOption(result, 1, "Unknown quantization mode: %s\n", piece.c_str());
            return;
        }
        colours.push_back(static_cast<uint32_t>(colour));
        start = comma + 1;
    }
    if (haveStep) s.palette.QuantizeSteps.push_back(step);
    AddFixedPalette(std::move(colours), s);
}

}  // namespace

void HandleQuantizeOption(const std::string& arg, Settings& s, OptionResult& result) {
    if (IsReadableFile(arg)) {
        std::vector<uint32_t> colours;
        int status = 0;
        if (LoadPaletteFile(arg, &colours, &status, s.Verbosity >= 1))
            AddFixedPalette(std::move(colours), s);
        else {
            result.exitRequested = true;
            result.exitStatus = status;
        }
        return;
    }
    unsigned long grid[4];
    if (ParseGrid(arg, grid)) {
        HandleGrid(arg, grid, s, result);
        return;
    }
    if (arg.find(',') == std::string::npos) {
        RefuseOption(result, 1, "Invalid parameter to -Q: %s\n", arg.c_str());
        return;
    }
    HandleList(arg, s, result);
}
