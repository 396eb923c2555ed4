// The words of --dithmethod: every short name the manual suggests selects
// its own row, and the letter rules keep their order.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dither/dither_methods.h"
#include "dither/dither_words.h"
#include "dither/error_diffusion.h"

namespace {

// The help's short names ("fs / floyd") one by one.
std::set<std::string> ShortNames(const std::string& column) {
    std::set<std::string> names;
    for (size_t start = 0; start < column.size();) {
        size_t end = column.find(" / ", start);
        if (end == std::string::npos) end = column.size();
        names.insert(column.substr(start, end - start));
        start = end + 3;
    }
    return names;
}

TEST(DitherWords, EveryShortNameOfTheManualSelectsItsRow) {
    for (const DitherMethodRow& row : DitherMethodTable)
        for (const std::string& name : ShortNames(row.shortNames)) {
            const DitherWord word = RecogniseDitherWord(name);
            EXPECT_EQ(word.kind, DitherWord::Positional) << name;
            EXPECT_EQ(word.method, row.value) << name;
        }
    for (const ErrorDiffusionRow& row : ErrorDiffusionTable) {
        if (row.value == ErrorDiffusion::None) continue;
        for (const std::string& name : ShortNames(row.shortNames)) {
            const DitherWord word = RecogniseDitherWord(name);
            EXPECT_EQ(word.kind, DitherWord::Kernel) << name;
            EXPECT_EQ(word.kernel, row.value) << name;
        }
    }
}

TEST(DitherWords, DitherWordsAreReadByTheirLettersInRuleOrder) {
    using K = ErrorDiffusion;
    using M = DitherMethod;
    struct Case {
        const char* word;
        DitherWord::Kind kind;
        int value;  // the method or the kernel
    };
    const Case cases[] = {
        {"floyd-steinberg", DitherWord::Kernel, int(K::FloydSteinberg)},
        {"FLOYD", DitherWord::Kernel, int(K::FloydSteinberg)},  // any case
        {"yf", DitherWord::Bad, 0},                               // the f must come before the y
        {"f", DitherWord::Bad, 0},
        {"stucki", DitherWord::Kernel, int(K::Stucki)},
        {"burkes", DitherWord::Kernel, int(K::Burkes)},           // the b wins over the s
        {"sierra-3", DitherWord::Kernel, int(K::Sierra3)},
        {"sierra-2-4a", DitherWord::Kernel, int(K::Sierra2_4A)},  // the 4 wins over the 2
        {"atkinson", DitherWord::Kernel, int(K::Atkinson)},       // a before s
        {"stevenson-arce", DitherWord::Kernel, int(K::StevensonArce)},
        {"as", DitherWord::Kernel, int(K::Atkinson)},
        {"sa", DitherWord::Kernel, int(K::StevensonArce)},
        {"v1i", DitherWord::Positional, int(M::Vantor1Iterative)},
        {"V1I", DitherWord::Positional, int(M::Vantor1Iterative)},  // a short name, in any case
        {"xV1I", DitherWord::Positional, int(M::Vantor1)},  // by letters only a lower-case i after the 1 counts
        {"v1v2", DitherWord::Positional, int(M::Vantor1)},  // a 1 decides before a 2
        {"v32", DitherWord::Positional, int(M::Vantor2)},   // a 2 decides before a 3
        {"v", DitherWord::Bad, 0},
        // Full names are names before they are letters: read by letters,
        // the first holds the k and v of "kv" and the second a capital I.
        {"jarvis-judice-ninke", DitherWord::Kernel, int(K::JarvisJudiceNinke)},
        {"Vantor1Iterative", DitherWord::Positional, int(M::Vantor1Iterative)},
        {"vantor1", DitherWord::Positional, int(M::Vantor1)},
        {"nONE", DitherWord::Bad, 0},  // the kernel without a help row has no name to give
        {"jjn", DitherWord::Kernel, int(K::JarvisJudiceNinke)},
        {"", DitherWord::Bad, 0},
    };
    for (const Case& c : cases) {
        const DitherWord word = RecogniseDitherWord(c.word);
        EXPECT_EQ(word.kind, c.kind) << c.word;
        if (c.kind == DitherWord::Kernel) {
            EXPECT_EQ(int(word.kernel), c.value) << c.word;
        } else if (c.kind == DitherWord::Positional) {
            EXPECT_EQ(int(word.method), c.value) << c.word;
        }
    }
}

}  // namespace
