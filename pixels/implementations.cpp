// The block storage classes of the program: every pixel type alone and the
// combinations worth having, each checked at compile time against the size,
// list allowance and methods it is listed with.
#include "pixels/implementations.h"

#include "pixels/and.h"
#include "pixels/array256.h"
#include "pixels/average.h"
#include "pixels/change_log.h"
#include "pixels/first_last.h"
#include "pixels/most_used.h"
#include "pixels/solid.h"
#include "pixels/tiny_average.h"

namespace {

// Builds one table row and makes the compiler compare the class with the numbers written beside
// it, so a changed record or method set stops the build until its row is brought up to date.
template <class T, uint16_t Size, uint16_t DynamicSize, unsigned Provided>
constexpr PixelImplementation Row() {
    // Checks both the declared constant and the real sizeof, so a new field or padding can't leave
    // Size stale.
    static_assert(T::Size == Size && sizeof(T) == Size, "record size differs from its listing");
    // Lists live in the pool, outside sizeof, so only the declared allowance can be compared.
    static_assert(T::DynamicSize == DynamicSize, "list allowance differs from its listing");
    // Equality, not inclusion: a method gained fails just as one lost does.
    static_assert(T::Provided == Provided, "provided methods differ from the listing");
    return MakePixelImplementation<T>();
}

using F = FirstPixel;
using L = LastPixel;
using S = SolidPixel;
using A = AveragePixel;
using T = TinyAveragePixel;
using M = MostUsedPixel;
using C = ChangeLogPixel;
// Nests to the left: And3<T, F, L> is And<And<T, F>, L>, with 8 + 4 + 4 = 16 bytes.
template <class X, class Y, class Z>
using And3 = And<And<X, Y>, Z>;
template <class W, class X, class Y, class Z>
using And4 = And<And<And<W, X>, Y>, Z>;

// Rows must stay in ascending Size + DynamicSize: M costs 12 + 16 = 28 and so follows the plain
// 28-byte records. A combination's mask is the OR of its parts, as 0x3E0 | 0x004 = 0x3E4 for
// And<M, S>.
const PixelImplementation kImplementations[] = {
    Row<L, 4, 0, 0x002>(),
    Row<F, 4, 0, 0x001>(),
    Row<And<F, L>, 8, 0, 0x003>(),
    Row<T, 8, 0, 0x040>(),
    Row<S, 12, 0, 0x004>(),
    Row<And<T, L>, 12, 0, 0x042>(),
    Row<And<T, F>, 12, 0, 0x041>(),
    Row<And<S, L>, 16, 0, 0x006>(),
    Row<And<S, F>, 16, 0, 0x005>(),
    Row<And3<T, F, L>, 16, 0, 0x043>(),
    Row<A, 16, 0, 0x020>(),
    Row<And3<S, F, L>, 20, 0, 0x007>(),
    Row<And<T, S>, 20, 0, 0x044>(),
    Row<And<A, L>, 20, 0, 0x022>(),
    Row<And<A, F>, 20, 0, 0x021>(),
    Row<And3<T, S, L>, 24, 0, 0x046>(),
    Row<And3<T, S, F>, 24, 0, 0x045>(),
    Row<And3<A, F, L>, 24, 0, 0x023>(),
    Row<And<A, T>, 24, 0, 0x060>(),
    Row<And4<T, S, F, L>, 28, 0, 0x047>(),
    Row<And<A, S>, 28, 0, 0x024>(),
    Row<And3<A, T, L>, 28, 0, 0x062>(),
    Row<And3<A, T, F>, 28, 0, 0x061>(),
    Row<M, 12, 16, 0x3E0>(),
    Row<And3<A, S, L>, 32, 0, 0x026>(),
    Row<And3<A, S, F>, 32, 0, 0x025>(),
    Row<And4<A, T, F, L>, 32, 0, 0x063>(),
    Row<And<M, L>, 16, 16, 0x3E2>(),
    Row<And<M, F>, 16, 16, 0x3E1>(),
    Row<And4<A, S, F, L>, 36, 0, 0x027>(),
    Row<And3<A, T, S>, 36, 0, 0x064>(),
    Row<And3<M, F, L>, 20, 16, 0x3E3>(),
    Row<And4<A, T, S, L>, 40, 0, 0x066>(),
    Row<And4<A, T, S, F>, 40, 0, 0x065>(),
    Row<And<M, S>, 24, 16, 0x3E4>(),
    Row<C, 12, 32, 0x1FFF>(),
};

}  // namespace

PixelImplementationList AllPixelImplementations() {
    // The count follows the array, so adding a row needs no change here; the rows have static
    // storage and the returned pointer stays valid.
    return {kImplementations, sizeof kImplementations / sizeof kImplementations[0]};
}
