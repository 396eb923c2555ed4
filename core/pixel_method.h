// The thirteen pixel methods. A method's value is also its bit number in a
// method mask; pixels/pixel_methods.h holds their names and which of them
// are animated.
#pragma once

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
constexpr int PixelMethodCount = LoopingLog + 1;
constexpr unsigned AllMethodsMask = (1u << PixelMethodCount) - 1;

// The mask bit of a method value; 0 for values outside 0..31.
constexpr unsigned MethodBit(int method) { return method >= 0 && method < 32 ? 1u << method : 0u; }
