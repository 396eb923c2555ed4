// The named-choice tables: every word the manual suggests selects its own
// row, the letter rules of --dithmethod keep their order, and no word is
// claimed by two rows of one table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/delta_e_method.h"
#include "core/dither_method.h"
#include "core/gif_mode.h"
#include "core/mask_method.h"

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

TEST(NamedChoices, EveryShortNameOfTheManualSelectsItsRow) {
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

TEST(NamedChoices, DitherWordsAreReadByTheirLettersInRuleOrder) {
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
        {"V1I", DitherWord::Positional, int(M::Vantor1)},  // only a lower-case i after the 1 counts
        {"v1v2", DitherWord::Positional, int(M::Vantor1)},  // a 1 decides before a 2
        {"v32", DitherWord::Positional, int(M::Vantor2)},   // a 2 decides before a 3
        {"v", DitherWord::Bad, 0},
        // The k and v of these full names select the iterative Vantor1 and
        // the capital I is not the lower-case i: the rules read letters,
        // not names, and that is how the option has always behaved.
        {"jarvis-judice-ninke", DitherWord::Positional, int(M::Vantor1Iterative)},
        {"Vantor1Iterative", DitherWord::Positional, int(M::Vantor1)},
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

template <class E, size_t N>
void ExpectEveryWordOnce(const NamedChoice<E> (&table)[N], LetterCase letterCase, const char* what) {
    for (const NamedChoice<E>& row : table)
        for (const char* word : row.spellings) {
            if (!word) break;
            const NamedChoice<E>* found = FindChoice(table, word, letterCase);
            ASSERT_NE(found, nullptr) << what << " " << word;
            EXPECT_EQ(found->value, row.value) << what << ": " << word << " is taken by an earlier row";
        }
}

TEST(NamedChoices, EveryWordSelectsTheRowThatListsIt) {
    ExpectEveryWordOnce(MaskMethodTable, LetterCase::Ignore, "mask method");
    ExpectEveryWordOnce(GifModeTable, LetterCase::Exact, "gif mode");
    ExpectEveryWordOnce(DeltaEMethodTable, LetterCase::Exact, "deltae");
    EXPECT_EQ(FindChoice(DeltaEMethodTable, "Rgb", LetterCase::Exact), nullptr);  // case matters here
    EXPECT_EQ(FindChoice(MaskMethodTable, "BLUR", LetterCase::Ignore)->value, MaskMethod::Delogo);
    EXPECT_STREQ(ChoiceName(DeltaEMethodTable, DeltaEMethod::CIE94), "CIE94");
    EXPECT_STREQ(ChoiceName(GifModeTable, static_cast<GifMode>(7)), "?");
}

}  // namespace
