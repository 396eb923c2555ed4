// The pixel methods of --method and --bgmethod: per method its letters and
// names, and whether it is animated (played back as a sequence of frames)
// and looping (played back over --looplength frames).
#pragma once

#include "core/choice_table.h"
#include "core/pixel_method.h"

// A method is named by a letter (exact, the whole word) or a name (any
// case); LoopingLog is also "s"/"LoopingLast".
struct PixelMethodRow : NamedChoice<PixelMethod> {
    bool animated;
    bool looping;
};

// In value order.
inline constexpr PixelMethodRow PixelMethodTable[PixelMethodCount] = {
    {{PixelMethod::First, "First", {"f"}, {"First"}}, false, false},
    {{PixelMethod::Last, "Last", {"l"}, {"Last"}}, false, false},
    {{PixelMethod::Solid, "Solid", {"O"}, {"Solid"}}, false, false},
    {{PixelMethod::FirstNMost, "FirstNMost", {"F"}, {"FirstNMost"}}, false, false},
    {{PixelMethod::LastNMost, "LastNMost", {"L"}, {"LastNMost"}}, false, false},
    {{PixelMethod::Average, "Average", {"a"}, {"Average"}}, false, false},
    {{PixelMethod::TinyAverage, "TinyAverage", {"A"}, {"TinyAverage"}}, false, false},
    {{PixelMethod::ActionAvg, "ActionAvg", {"t"}, {"ActionAvg"}}, false, false},
    {{PixelMethod::MostUsed, "MostUsed", {"m"}, {"MostUsed"}}, false, false},
    {{PixelMethod::LeastUsed, "LeastUsed", {"e"}, {"LeastUsed"}}, false, false},
    {{PixelMethod::ChangeLog, "ChangeLog", {"c"}, {"ChangeLog"}}, true, false},
    {{PixelMethod::LoopingAvg, "LoopingAvg", {"v"}, {"LoopingAvg"}}, true, true},
    {{PixelMethod::LoopingLog, "LoopingLog", {"o", "s"}, {"LoopingLog", "LoopingLast"}}, true, true},
};
static_assert(ListsEachValueOnce(PixelMethodTable, 0, PixelMethodCount), "one row per PixelMethod");

namespace pixel_methods_detail {
constexpr unsigned MaskOf(bool PixelMethodRow::*column) {
    unsigned mask = 0;
    for (const PixelMethodRow& row : PixelMethodTable)
        if (row.*column) mask |= MethodBit(row.value);
    return mask;
}
}  // namespace pixel_methods_detail

constexpr unsigned AnimatedMethodsMask = pixel_methods_detail::MaskOf(&PixelMethodRow::animated);
constexpr unsigned LoopingMethodsMask = pixel_methods_detail::MaskOf(&PixelMethodRow::looping);

constexpr bool IsAnimatedMethod(PixelMethod method) { return (AnimatedMethodsMask & MethodBit(method)) != 0; }

// Name of a method ("First" ... "LoopingLog").
inline const char* PixelMethodName(PixelMethod method) { return ChoiceName(PixelMethodTable, method); }
