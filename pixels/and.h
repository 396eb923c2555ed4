// And<A, B>: two pixel types kept side by side in one record.
//
// Set feeds both parts; Get asks the part that provides the method. A method
// neither part provides is answered by the part holding the earliest of
// First, Last, Solid, Average (each type's StrayRank), which fixes the answer
// to stray requests. Combinations nest to the left, so the leftmost type
// comes first in memory and in the name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/pixel_method.h"
#include "core/settings.h"
#include "pixels/entry_pool.h"
#include "pixels/pixel_traits.h"

template <class A, class B>
struct And {
    static_assert(std::is_same_v<typename A::Entry, NoEntry> || std::is_same_v<typename B::Entry, NoEntry>,
                  "a block has one list pool, so at most one part may keep lists");
    using Entry = std::conditional_t<std::is_same_v<typename A::Entry, NoEntry>, typename B::Entry,
                                     typename A::Entry>;
    static constexpr unsigned Provided = A::Provided | B::Provided;
    static constexpr uint16_t Size = A::Size + B::Size;
    static constexpr uint16_t DynamicSize = A::DynamicSize + B::DynamicSize;
    static constexpr int StrayRank = std::min(A::StrayRank, B::StrayRank);
    static const char* TypeName() {
        static const std::string name = std::string(A::TypeName()) + "+" + B::TypeName();
        return name.c_str();
    }

    A a;
    B b;

    template <class Pool>
    void Set(uint32_t colour, unsigned frameno, Pool& pool, const PixelSettings& settings) {
        a.Set(colour, frameno, pool, settings);
        b.Set(colour, frameno, pool, settings);
    }
    // The part with the list goes first: when it cannot be set in place,
    // neither part is.
    static constexpr bool SetsInPlace = SetsSideBySide<A> && SetsSideBySide<B>;
    template <class Pool>
    bool SetInPlace(uint32_t colour, unsigned frameno, Pool& pool, const PixelSettings& settings) {
        static_assert(SetsInPlace, "only for parts that can be set in place");
        if constexpr (KeepsLists<A>) {
            if (!a.SetInPlace(colour, frameno, pool, settings)) return false;
            b.Set(colour, frameno, pool, settings);
        } else if constexpr (KeepsLists<B>) {
            if (!b.SetInPlace(colour, frameno, pool, settings)) return false;
            a.Set(colour, frameno, pool, settings);
        } else {
            Set(colour, frameno, pool, settings);
        }
        return true;
    }
    template <class Pool>
    uint32_t Get(PixelMethod method, unsigned frameno, const Pool& pool, const PixelSettings& settings) const {
        unsigned bit = MethodBit(method);
        if (bit & A::Provided) return a.Get(method, frameno, pool, settings);
        if (bit & B::Provided) return b.Get(method, frameno, pool, settings);
        return A::StrayRank <= B::StrayRank ? a.Get(method, frameno, pool, settings)
                                            : b.Get(method, frameno, pool, settings);
    }
    template <class Pool>
    void CopyFrom(const And& source, const Pool& sourcePool, Pool& pool) {
        a.CopyFrom(source.a, sourcePool, pool);
        b.CopyFrom(source.b, sourcePool, pool);
    }
};
