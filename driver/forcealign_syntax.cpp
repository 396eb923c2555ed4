#include "driver/forcealign_syntax.h"

#include <climits>
#include <cstdint>

#include "core/digits.h"

namespace {

// Reads one or more digits at text[pos]; false when there is no digit or the
// value exceeds `limit`.
bool ReadNumber(const std::string& text, size_t& pos, uint64_t limit, uint64_t& value) {
    const DigitRun run = ReadDigits(text, pos);
    value = run.value;
    return run.digits != 0 && !run.overflow && run.value <= limit;
}

}  // namespace

bool ParseForceAlign(const std::string& text, ForceAlignRequest& request) {
    request.ranges.clear();
    size_t pos = 0;
    for (;;) {
        uint64_t first = 0, last = 0;
        if (!ReadNumber(text, pos, UINT_MAX, first)) return false;
        if (pos < text.size() && text[pos] == '-') {
            ++pos;
            if (!ReadNumber(text, pos, UINT_MAX, last) || last < first) return false;
            request.ranges.emplace_back(static_cast<unsigned>(first), static_cast<unsigned>(last));
        } else {
            // A single frame n covers [n, n+1); the last frame number has no end.
            if (first == UINT_MAX) return false;
            request.ranges.emplace_back(static_cast<unsigned>(first), static_cast<unsigned>(first + 1));
        }
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            continue;
        }
        break;
    }
    if (pos >= text.size() || text[pos] != '=') return false;
    ++pos;
    uint64_t x = 0, y = 0;
    if (!ReadNumber(text, pos, INT_MAX, x)) return false;
    if (pos >= text.size() || text[pos] != ',') return false;
    ++pos;
    if (!ReadNumber(text, pos, INT_MAX, y)) return false;
    request.x = static_cast<int>(x);
    request.y = static_cast<int>(y);
    return true;
}
