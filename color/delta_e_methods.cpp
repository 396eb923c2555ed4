/*
 * Ties each colour-difference method to its display name and accepted words, which match only as
 * typed because the any-case lists are empty.
 */
#include "color/delta_e_methods.h"

constexpr NamedChoice<DeltaEMethod> DeltaEMethodTable[DeltaEMethodCount] = {
    {DeltaEMethod::RGB, "RGB", {"default", "0", "rgb", "RGB"}, {}},
    {DeltaEMethod::CIE76, "CIE76", {"implied", "simple", "1", "76", "cie76", "CIE76"}, {}},
    {DeltaEMethod::CIE94, "CIE94", {"94", "cie94", "CIE94"}, {}},
    {DeltaEMethod::CMC, "CMC", {"cmc", "CMC"}, {}},
    {DeltaEMethod::BFD, "BFD", {"bfd", "BFD"}, {}},
    {DeltaEMethod::CIEDE2000, "CIEDE2000", {"2000", "ciede2000", "CIEDE2000", "cie2000", "CIE2000"}, {}},
    {DeltaEMethod::Formula, "user-defined", {}, {}},
    {DeltaEMethod::OkLab, "OkLab", {"oklab", "OkLab", "OKLAB"}, {}},
};
// Fails the build when an enum value lacks a row or has two.
static_assert(ListsEachValueOnce(DeltaEMethodTable, 0, DeltaEMethodCount), "one row per DeltaEMethod");
