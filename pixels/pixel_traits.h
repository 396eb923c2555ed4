// What the block storage may ask of a pixel type besides Set and Get: does
// it keep lists in its block's pool, and can it be set without growing them.
//
// A type whose Entry is NoEntry never touches the pool, so any pixels of a
// block may be set at the same time. A type with lists may declare
// `static constexpr bool SetsInPlace = true` and offer
// `bool SetInPlace(colour, frameno, pool, settings)`: Set when that needs no
// new room in the pool (true), else nothing at all (false), touching only
// the pixel's own entries either way.
#pragma once

#include <type_traits>

#include "pixels/entry_pool.h"

template <class T>
constexpr bool KeepsLists = !std::is_same_v<typename T::Entry, NoEntry>;

namespace pixel_traits_detail {
template <class T, class = void>
struct SetsInPlace : std::false_type {};
template <class T>
struct SetsInPlace<T, std::void_t<decltype(T::SetsInPlace)>> : std::bool_constant<T::SetsInPlace> {};
template <class T, class = void>
struct PrefetchesLists : std::false_type {};
template <class T>
struct PrefetchesLists<T, std::void_t<decltype(&T::PrefetchList)>> : std::true_type {};
template <class T, class = void>
struct PrefetchesBackground : std::false_type {};
template <class T>
struct PrefetchesBackground<T, std::void_t<decltype(&T::PrefetchBackground)>> : std::true_type {};
}  // namespace pixel_traits_detail

// Whether the type can ask for the list entries that its next Set will read
// (`void PrefetchList(const Pool&) const`), for the pixels placed after it.
template <class T>
constexpr bool PrefetchesLists = pixel_traits_detail::PrefetchesLists<T>::value;

// Whether pixels of one block may be set on several threads at once, those
// that need more room being set afterwards, one thread per block.
template <class T>
constexpr bool SetsSideBySide = !KeepsLists<T> || pixel_traits_detail::SetsInPlace<T>::value;

// Whether the type can ask for the list entries that reading its most used
// colour will load (`void PrefetchBackground(const Pool&) const`), for the
// pixels read after it.
template <class T>
constexpr bool PrefetchesBackground = pixel_traits_detail::PrefetchesBackground<T>::value;
