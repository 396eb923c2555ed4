#include "dither/dither_words.h"

#include <strings.h>

#include <cctype>

#include "dither/dither_methods.h"
#include "dither/error_diffusion.h"

namespace {

// The letter conditions of one recognition row, on the lower-cased word:
// every letter of `needs` occurs, no letter of `lacks` occurs, the first
// `before[0]` comes before the first `before[1]`, and the character of the
// original word right after the first `followedBy[0]` is `followedBy[1]`
// (case kept: "xv1i" is iterative, "xV1I" is not).
struct RecognitionRow {
    const char* needs;
    const char* lacks;
    char before[2];
    char followedBy[2];
    DitherWord result;
};

constexpr DitherWord Method(DitherMethod m) { return {DitherWord::Positional, m, ErrorDiffusion::None}; }
constexpr DitherWord Kernel(ErrorDiffusion k) { return {DitherWord::Kernel, DitherMethod::Vantor1Iterative, k}; }

// First match wins, so the order is part of the meaning: "sa" is
// Stevenson-Arce but "as" Atkinson, and any word with a v and a 1 is one of
// the Vantor1 variants whatever other digits it holds.
const RecognitionRow kRecognition[] = {
    {"kv", "", {}, {}, Method(DitherMethod::Vantor1Iterative)},
    {"v1", "", {}, {'1', 'i'}, Method(DitherMethod::Vantor1Iterative)},
    {"v1", "", {}, {}, Method(DitherMethod::Vantor1)},
    {"v2", "", {}, {}, Method(DitherMethod::Vantor2)},
    {"v3", "", {}, {}, Method(DitherMethod::Vantor3)},
    {"fs", "", {}, {}, Kernel(ErrorDiffusion::FloydSteinberg)},
    {"fy", "", {'f', 'y'}, {}, Kernel(ErrorDiffusion::FloydSteinberg)},  // "floyd"
    {"jn", "", {}, {}, Kernel(ErrorDiffusion::JarvisJudiceNinke)},
    {"b", "", {}, {}, Kernel(ErrorDiffusion::Burkes)},
    {"a", "s", {}, {}, Kernel(ErrorDiffusion::Atkinson)},
    {"s4", "", {}, {}, Kernel(ErrorDiffusion::Sierra2_4A)},
    {"s3", "", {}, {}, Kernel(ErrorDiffusion::Sierra3)},
    {"s2", "", {}, {}, Kernel(ErrorDiffusion::Sierra2)},
    {"s", "a", {}, {}, Kernel(ErrorDiffusion::Stucki)},
    {"as", "", {'a', 's'}, {}, Kernel(ErrorDiffusion::Atkinson)},
    {"as", "", {}, {}, Kernel(ErrorDiffusion::StevensonArce)},
};

// Whether `word` is, ignoring case, the row's name or one of the short names
// of its help column ("fs / floyd").
template <class Row>
bool IsNamed(const Row& row, const std::string& word) {
    if (strcasecmp(word.c_str(), row.name) == 0) return true;
    const std::string names = row.shortNames;
    for (size_t start = 0; start < names.size();) {
        size_t end = names.find(" / ", start);
        if (end == std::string::npos) end = names.size();
        if (end - start == word.size() && strncasecmp(names.c_str() + start, word.c_str(), word.size()) == 0)
            return true;
        start = end + 3;
    }
    return false;
}

bool Meets(const RecognitionRow& row, const std::string& word, const std::string& lower) {
    for (const char* c = row.needs; *c; ++c)
        if (lower.find(*c) == std::string::npos) return false;
    for (const char* c = row.lacks; *c; ++c)
        if (lower.find(*c) != std::string::npos) return false;
    if (row.before[0]) {
        const size_t first = lower.find(row.before[0]), second = lower.find(row.before[1]);
        if (first == std::string::npos || second == std::string::npos || first >= second) return false;
    }
    if (row.followedBy[0]) {
        const size_t at = lower.find(row.followedBy[0]);
        if (at == std::string::npos || at + 1 >= word.size() || word[at + 1] != row.followedBy[1]) return false;
    }
    return true;
}

}  // namespace

DitherWord RecogniseDitherWord(const std::string& word) {
    // The names come first: read by their letters, "jarvis-judice-ninke"
    // holds the k and v of "kv", and "Vantor1Iterative" a capital I.
    for (const DitherMethodRow& row : DitherMethodTable)
        if (IsNamed(row, word)) return Method(row.value);
    for (const ErrorDiffusionRow& row : ErrorDiffusionTable)
        if (row.value != ErrorDiffusion::None && IsNamed(row, word)) return Kernel(row.value);
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const RecognitionRow& row : kRecognition)
        if (Meets(row, word, lower)) return row.result;
    return {};
}
