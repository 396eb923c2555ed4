// Small helpers shared by the fuzz targets: turning the fuzzer's bytes into
// the texts and argument vectors the program's entry points take.
// Layer: fuzz/ stands outside the program, like tests/: it may call into any folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The bytes split at NUL: "a\0b" gives "a", "b". At most `limit` pieces, the
// last one keeping the rest (NULs included would end a C string, so they
// are the natural separator between the texts of one input).
inline std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size, size_t limit) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && pieces.size() < limit) pieces.emplace_back();
        else if (data[i] != 0) pieces.back().push_back(static_cast<char>(data[i]));
    }
    return pieces;
}

// argv for the option scanner: "framefuse" followed by `args`. The strings
// stay owned by `args`; getopt only permutes the pointer array.
inline std::vector<char*> MakeArgv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    static char program[] = "framefuse";
    argv.push_back(program);
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

}  // namespace fuzz
