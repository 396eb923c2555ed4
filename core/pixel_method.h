// The thirteen pixel methods and their name table.
//
// A method's value is also its bit number in a method mask. The table has a
// 14th row, "s"/"LoopingLast", an alias of LoopingLog used by the option
// parser; the first 13 rows are indexed by method value.
// Layer: core/, the bottom; includes nothing of the program above it.
#pragma once

#include <cstdint>
#include <string>

enum PixelMethod : int {
    First = 0,
    Last = 1,
    Solid = 2,
    FirstNMost = 3,
    LastNMost = 4,
    Average = 5,
    TinyAverage = 6,
    ActionAvg = 7,
    MostUsed = 8,
    LeastUsed = 9,
    ChangeLog = 10,
    LoopingAvg = 11,
    LoopingLog = 12,
};

constexpr int PixelMethodCount = 13;
constexpr unsigned AllMethodsMask = 0x1FFFu;
constexpr unsigned AnimatedMethodsMask = 0x1C00u;  // ChangeLog, LoopingAvg, LoopingLog
constexpr unsigned LoopingMethodsMask = 0x1800u;   // LoopingAvg, LoopingLog

struct PixelMethodRow {
    const char* letter;
    const char* name;
    int value;
    bool animated;
};

extern const PixelMethodRow PixelMethodTable[14];

// The mask bit of a method value; 0 for values outside 0..31.
constexpr unsigned MethodBit(int method) {
    return method >= 0 && method < 32 ? 1u << method : 0u;
}

inline bool IsAnimatedMethod(int method) {
    return method >= 0 && method < 32 && ((AnimatedMethodsMask >> method) & 1u);
}

// Name of a method value 0..12 ("First" ... "LoopingLog").
const char* PixelMethodName(int method);

// The row a word typed by the user names: the letters are matched first
// (exact, the whole word), then the names (any case), in table order, so
// aliases such as "s"/"LoopingLast" resolve to their method. nullptr when
// nothing matches.
const PixelMethodRow* FindPixelMethod(const std::string& word);
