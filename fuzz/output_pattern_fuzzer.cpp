// The --output pattern formatter. The first four bytes are the file number,
// then pattern, method name and extension separated by NUL. A pattern the
// option accepts must format exactly as the C library's snprintf would (cut
// to 512 characters) whenever the C library's own rules make that defined:
// positions either all given or all implied, the given ones 1..k, and no
// length modifier that widens the number.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "export/output_name.h"
#include "fuzz/fuzz_support.h"

namespace {

// Which arguments the pattern addresses, and how: a bit per position, and
// whether positional and sequential conversions are mixed.
struct Usage {
    unsigned positions = 0;
    bool positional = false, sequential = false;
    bool wide = false;  // l, ll, z, j, t: the C library would read more than the unsigned int passed
};

Usage Scan(const std::string& p) {
    Usage u;
    unsigned next = 1;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%') continue;
        if (i + 1 < p.size() && p[i + 1] == '%') { ++i; continue; }
        size_t j = i + 1;
        unsigned n = 0;
        while (j < p.size() && p[j] >= '0' && p[j] <= '9' && n < 1000) n = n * 10 + unsigned(p[j++] - '0');
        if (j < p.size() && p[j] == '$' && j > i + 1) {
            u.positional = true;
            u.positions |= 1u << (n & 7);
        } else {
            u.sequential = true;
            u.positions |= 1u << (next++ & 7);
        }
        // Skip to the conversion letter.
        while (j < p.size() && std::strchr("0123456789$.-+ #hlzjt", p[j])) {
            if (std::strchr("lzjt", p[j])) u.wide = true;
            ++j;
        }
        i = j;
    }
    return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    unsigned number;
    std::memcpy(&number, data, 4);
    std::vector<std::string> texts = fuzz::SplitAtNul(data + 4, size - 4, 3);
    texts.resize(3);
    const std::string& pattern = texts[0];
    const std::string name = texts[1].substr(0, 32), extension = texts[2].substr(0, 32);
    const bool valid = IsValidOutputPattern(pattern);
    const std::string result = FormatOutputName(pattern, number, name, extension);
    if (result.size() > 512) std::abort();
    if (!valid) return 0;

    const Usage u = Scan(pattern);
    if ((u.positional && u.sequential) || u.wide) return 0;
    if (u.positional && u.positions != 0x2 && u.positions != 0x6 && u.positions != 0xE) return 0;
    // The width and precision digits can ask for more than fits in memory;
    // past a few thousand characters the cut result no longer changes.
    for (size_t i = 0, run = 0; i < pattern.size(); ++i) {
        run = (pattern[i] >= '0' && pattern[i] <= '9') ? run + 1 : 0;
        if (run > 4) return 0;
    }
    static char expected[1 << 16];
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#ifdef __clang__
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-security"
#endif
    const int n = std::snprintf(expected, sizeof expected, pattern.c_str(), number, name.c_str(), extension.c_str());
    if (n < 0 || static_cast<size_t>(n) >= sizeof expected) return 0;
    std::string wanted(expected, static_cast<size_t>(n));
    if (wanted.size() > 512) wanted.resize(512);
    if (wanted != result) {
        std::fprintf(stderr, "pattern \"%s\" number %u: formatter gave \"%s\", C library \"%s\"\n", pattern.c_str(),
                     number, result.c_str(), wanted.c_str());
        std::abort();
    }
    return 0;
}
