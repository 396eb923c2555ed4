// The block storage classes: 65536 records of one pixel type T, row-major,
// and the block's EntryPool for the lists the records keep.
//
// Array256x256ofImpl<T, false> owns the records; Array256x256of<T> answers
// the per-pixel virtual operations through T. MakePixelImplementation<T>()
// gives the constant descriptor of a class.
// Layer: pixels/ uses core/ only.
#pragma once

#include <cstdint>

#include "pixels/block.h"
#include "pixels/entry_pool.h"

template <class T, bool Unused>
class Array256x256ofImpl : public Array256x256of_Base {
    static_assert(!Unused, "only the false variant exists");

public:
    using Pixel = T;
    using Pool = EntryPool<typename T::Entry>;

    // Every record starts in its type's initial state (its member initialisers).
    explicit Array256x256ofImpl(const PixelSettings& settings) : Array256x256of_Base(settings) {}
    // Lists are copied with their capacity equal to their length.
    Array256x256ofImpl(const Array256x256ofImpl& other) : Array256x256of_Base(other) { CopyPixels(other); }
    Array256x256ofImpl& operator=(const Array256x256ofImpl& other) {
        if (this != &other) {
            Array256x256of_Base::operator=(other);
            CopyPixels(other);
        }
        return *this;
    }
    // The pool releases every list at once.
    ~Array256x256ofImpl() override = default;

    const T& pixel(unsigned index) const { return pixels_[index]; }
    const Pool& pool() const { return pool_; }

protected:
    void CopyPixels(const Array256x256ofImpl& other) {
        pool_.Clear();
        for (unsigned i = 0; i < BlockPixels; ++i) pixels_[i].CopyFrom(other.pixels_[i], other.pool_, pool_);
    }

    T pixels_[BlockPixels];
    Pool pool_;
};

template <class T>
class Array256x256of final : public Array256x256ofImpl<T, false> {
    using Impl = Array256x256ofImpl<T, false>;

public:
    explicit Array256x256of(const PixelSettings& settings) : Impl(settings) {}
    Array256x256of(const Array256x256of&) = default;
    Array256x256of& operator=(const Array256x256of&) = default;

    uint32_t GetPixel(int method, unsigned index, unsigned frameno) const override {
        return this->pixels_[index].Get(method, frameno, this->pool_, *this->settings_);
    }
    void PutPixel(unsigned index, uint32_t colour, unsigned frameno) override {
        this->pixels_[index].Set(colour, frameno, this->pool_, *this->settings_);
    }
};

namespace pixel_storage_detail {

template <class T>
Array256x256of_Base* Create(const PixelSettings& settings) {
    return new Array256x256of<T>(settings);
}
template <class T>
Array256x256of_Base* Clone(const Array256x256of_Base& source) {
    return new Array256x256of<T>(static_cast<const Array256x256of<T>&>(source));
}
template <class T>
void Assign(Array256x256of_Base& target, const Array256x256of_Base& source) {
    static_cast<Array256x256of<T>&>(target) = static_cast<const Array256x256of<T>&>(source);
}

}  // namespace pixel_storage_detail

template <class T>
constexpr PixelImplementation MakePixelImplementation() {
    static_assert(sizeof(T) == T::Size, "a record must be exactly as large as its parts");
    static_assert(sizeof(T) % 4 == 0, "records are whole words, so combined parts need no padding");
    return PixelImplementation{&pixel_storage_detail::Create<T>, &pixel_storage_detail::Clone<T>,
                               &pixel_storage_detail::Assign<T>, &T::TypeName,
                               T::Size, T::DynamicSize, T::Provided};
}
