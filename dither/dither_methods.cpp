/*
 * Ties each dithering method to its names and to two optional hooks, one that clamps settings and
 * one that prints warnings to stderr. ApplyDitherLimits and WarnAboutDitherLimits find the chosen
 * method's row and call its hook if it has one. The warnings have to see the settings before the
 * limits change them: a Vantor3 recursion limit of 5 is cut to 2, and the check for more than 2
 * then stays silent.
 */
#include "dither/dither_methods.h"

#include <cstdio>

namespace {

void Vantor1Warnings(const DitherSettings& d) {
    if (d.DitherRecursionLimit == 1 || d.DitherMaxChanges == 1)
        std::fprintf(stderr,
                     "framefuse: Warning: For %s dithering to work properly, more than 1 distinct elements should "
                     "be allowed in a mix (--dithcombine).\n",
                     ChoiceName(DitherMethodTable, DitherMethod::Vantor1));
}

// Vantor3 mixes pairs: at most two elements and exactly two changes, and
// never the same colour twice.
void Vantor3Limits(DitherSettings& d) {
    // 0 and anything above 2 become 2, while 1 stays 1.
    if (d.DitherRecursionLimit == 0 || d.DitherRecursionLimit > 2) d.DitherRecursionLimit = 2;
    // 0 is automatic; -1 (no limit) counts as the largest value here.
    if (d.DitherMaxChanges == 0 || static_cast<unsigned>(d.DitherMaxChanges) > 2u) d.DitherMaxChanges = 2;
    d.DitherAllowSame = false;
}

void Vantor3Warnings(const DitherSettings& d) {
    const char* name = ChoiceName(DitherMethodTable, DitherMethod::Vantor3);
    if (d.DitherRecursionLimit > 2)
        std::fprintf(stderr, "framefuse: Warning: For %s dithering, upper limit for combination limit is 2.\n", name);
    // 0 draws no warning because Vantor3Limits turns it into 2; -1 does draw one.
    if (d.DitherMaxChanges != 0 && d.DitherMaxChanges != 2)
        std::fprintf(stderr, "framefuse: Warning: For %s dithering to work properly, changes limit should be 2.\n",
                     name);
}

}  // namespace

// The last two fields of a row are limits, then warnings; nullptr means the method has no such
// hook.
constexpr DitherMethodRow DitherMethodTable[DitherMethodCount] = {
    {{DitherMethod::Vantor1, "Vantor1", {}, {}}, "v1", "Yes (positional)", "Vantor1 ordered dithering (single-shot)",
     nullptr, Vantor1Warnings},
    {{DitherMethod::Vantor2, "Vantor2", {}, {}}, "v2", "Yes (positional)", "Vantor2 positional dithering", nullptr,
     nullptr},
    {{DitherMethod::Vantor3, "Vantor3", {}, {}}, "v3", "Yes (positional)", "Vantor3 positional dithering",
     Vantor3Limits, Vantor3Warnings},
    {{DitherMethod::Vantor1Iterative, "Vantor1Iterative", {}, {}}, "v1i / kv", "Yes (positional)",
     "Vantor1 ordered dithering (iterative)", nullptr, nullptr},
};
static_assert(ListsEachValueOnce(DitherMethodTable, 0, DitherMethodCount), "one row per DitherMethod");

void ApplyDitherLimits(DitherSettings& settings) {
    if (DitherLimits limits = ChoiceRow(DitherMethodTable, settings.DitherMethod).limits) limits(settings);
}

void WarnAboutDitherLimits(const DitherSettings& given) {
    if (DitherWarnings warnings = ChoiceRow(DitherMethodTable, given.DitherMethod).warnings) warnings(given);
}
