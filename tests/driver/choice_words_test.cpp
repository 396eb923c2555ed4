// The words the option parser accepts for the named choices: every word a
// table lists selects the row that lists it, so no later row's word is
// shadowed by an earlier row.
#include <gtest/gtest.h>

#include "color/delta_e_methods.h"
#include "input/mask_method_table.h"
#include "output/gif_modes.h"
#include "palette/quantizers.h"
#include "pixels/pixel_methods.h"

namespace {

// Taking the array by reference keeps its length in the type, so the loop covers the whole table.
// Rows are compared by address, which needs FindChoice to return a pointer into this same array.
template <class Row, size_t N>
void ExpectEveryWordSelectsItsRow(const Row (&table)[N], const char* what) {
    for (const Row& row : table)
        for (const auto* words : {&row.exact, &row.anyCase})
            for (const char* word : *words) {
                // A null ends a word list that is shorter than its array. The break leaves the
                // innermost loop alone, so anyCase is still read after exact.
                if (!word) break;
                const Row* found = FindChoice(table, word);
                // A failed assertion returns from this helper, not from the test that calls it, so
                // the remaining tables are still checked.
                ASSERT_NE(found, nullptr) << what << " " << word;
                EXPECT_EQ(found, &row) << what << ": " << word << " is taken by another row";
            }
}

TEST(ChoiceWords, EveryWordSelectsTheRowThatListsIt) {
    ExpectEveryWordSelectsItsRow(PixelMethodTable, "pixel method");
    ExpectEveryWordSelectsItsRow(QuantizerTable, "quantizer");
    ExpectEveryWordSelectsItsRow(MaskMethodTable, "mask method");
    ExpectEveryWordSelectsItsRow(GifModeTable, "gif mode");
    ExpectEveryWordSelectsItsRow(DeltaEMethodTable, "deltae");
}

TEST(ChoiceWords, CaseMattersWhereTheOptionsSaySo) {
    EXPECT_EQ(FindChoice(DeltaEMethodTable, "Rgb"), nullptr);
    EXPECT_EQ(FindChoice(GifModeTable, "Always"), nullptr);
    // BLUR and NEUQUANT are found in capitals through the any-case list, whereas "o" and "O" are
    // exact letters for two different pixel methods.
    EXPECT_EQ(FindChoice(MaskMethodTable, "BLUR")->value, MaskMethod::Delogo);
    EXPECT_EQ(FindChoice(PixelMethodTable, "o")->value, PixelMethod::LoopingLog);
    EXPECT_EQ(FindChoice(PixelMethodTable, "O")->value, PixelMethod::Solid);
    EXPECT_EQ(FindChoice(PixelMethodTable, "loopinglast")->value, PixelMethod::LoopingLog);
    EXPECT_EQ(FindChoice(QuantizerTable, "NEUQUANT")->value, QuantizeMethod::NeuQuant);
    EXPECT_EQ(FindChoice(QuantizerTable, "Q"), nullptr);
}

}  // namespace
