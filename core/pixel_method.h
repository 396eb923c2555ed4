// The thirteen pixel methods. A method's value is also its bit number in a
// method mask; pixels/pixel_methods.h holds their names and which of them
// are animated.
#pragma once

enum class PixelMethod : int {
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
constexpr int PixelMethodCount = static_cast<int>(PixelMethod::LoopingLog) + 1;
constexpr unsigned AllMethodsMask = (1u << PixelMethodCount) - 1;

// The mask bit of a method.
constexpr unsigned MethodBit(PixelMethod method) { return 1u << static_cast<int>(method); }

// Every method in value order, for loops over the methods of a mask.
constexpr PixelMethod AllPixelMethods[PixelMethodCount] = {
    PixelMethod::First,      PixelMethod::Last,      PixelMethod::Solid,       PixelMethod::FirstNMost,
    PixelMethod::LastNMost,  PixelMethod::Average,   PixelMethod::TinyAverage, PixelMethod::ActionAvg,
    PixelMethod::MostUsed,   PixelMethod::LeastUsed, PixelMethod::ChangeLog,   PixelMethod::LoopingAvg,
    PixelMethod::LoopingLog,
};
