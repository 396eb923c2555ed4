// Reading a run of decimal digits inside a longer text, for the option
// syntaxes that are digit strings separated by punctuation.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

struct DigitRun {
    size_t digits = 0;      // how many digits were read (0: none at pos)
    bool overflow = false;  // the run does not fit 64 bits
    uint64_t value = 0;     // the number; UINT64_MAX on overflow, 0 without digits
};

// Reads the digits at text[pos] and moves pos past them. No sign, no blanks:
// only the characters 0-9 belong to the run.
inline DigitRun ReadDigits(const std::string& text, size_t& pos) {
    DigitRun run;
    size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    run.digits = end - pos;
    if (run.digits != 0) {
        const auto parsed = std::from_chars(text.data() + pos, text.data() + end, run.value);
        run.overflow = parsed.ec == std::errc::result_out_of_range;
        if (run.overflow) run.value = UINT64_MAX;
    }
    pos = end;
    return run;
}
