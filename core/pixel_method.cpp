/*
 * Lists the pixel methods with their letters and names, and finds a row by value or by word.
 */
#include "core/pixel_method.h"

#include "core/choice_table.h"

const PixelMethodRow PixelMethodTable[14] = {
    {"f", "First", First, false},
    {"l", "Last", Last, false},
    {"O", "Solid", Solid, false},
    {"F", "FirstNMost", FirstNMost, false},
    {"L", "LastNMost", LastNMost, false},
    {"a", "Average", Average, false},
    {"A", "TinyAverage", TinyAverage, false},
    {"t", "ActionAvg", ActionAvg, false},
    {"m", "MostUsed", MostUsed, false},
    {"e", "LeastUsed", LeastUsed, false},
    {"c", "ChangeLog", ChangeLog, true},
    {"v", "LoopingAvg", LoopingAvg, true},
    {"o", "LoopingLog", LoopingLog, true},
    {"s", "LoopingLast", LoopingLog, true},
};

const char* PixelMethodName(int method) {
    // The value is the row index, so rows must follow the enum's order: 10 gives ChangeLog. Values
    // outside 0 to 12 give "?".
    if (method < 0 || method >= PixelMethodCount) return "?";
    return PixelMethodTable[method].name;
}

const PixelMethodRow* FindPixelMethod(const std::string& word) { return FindByLetterThenName(PixelMethodTable, word); }
