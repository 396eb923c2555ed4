// The block storage classes: 65536 records of one pixel type T, row-major,
// and the block's EntryPool for the lists the records keep.
//
// Array256x256ofImpl<T, false> owns the records; Array256x256of<T> answers
// the virtual operations through T, the rectangle ones with one loop over
// the records, in which T's Get and Set are direct calls. MakePixelImplementation<T>()
// gives the constant descriptor of a class.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/pixel_word.h"
#include "pixels/block.h"
#include "pixels/entry_pool.h"
#include "pixels/pixel_methods.h"
#include "pixels/pixel_traits.h"
#include "pixels/playback_count.h"
#include "pixels/pooled_list.h"
#include "pixels/static_cache.h"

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

// Types with animated methods keep the backgrounds of an animation being
// read out (StaticCache); the others need nothing between reads.
struct NoStaticCache {};

template <class T>
class Array256x256of final : public Array256x256ofImpl<T, false> {
    using Impl = Array256x256ofImpl<T, false>;
    using Pool = typename Impl::Pool;
    static constexpr bool Animated = (T::Provided & AnimatedMethodsMask) != 0;
    // The kept backgrounds of an animation are dropped by every write: for
    // rows written side by side, once before (PrepareWrite).
    static constexpr bool SideBySide = SetsSideBySide<T>;
    // How many pixels of a row ahead the lists of the pixels to be placed
    // are asked for.
    static constexpr unsigned PlaceAhead = 16;
    // And how many ahead those of the pixels whose background is read.
    static constexpr unsigned ReadAhead = 16;

public:
    explicit Array256x256of(const PixelSettings& settings) : Impl(settings) {}
    Array256x256of(const Array256x256of&) = default;
    Array256x256of& operator=(const Array256x256of&) = default;

    uint32_t GetPixel(PixelMethod method, unsigned index, unsigned frameno) const override {
        return this->pixels_[index].Get(method, frameno, this->pool_, *this->settings_);
    }
    void PutPixel(unsigned index, uint32_t colour, unsigned frameno) override {
        if constexpr (Animated) statics_.Drop();
        this->pixels_[index].Set(colour, frameno, this->pool_, *this->settings_);
    }
    void PutRect(unsigned frameno, const uint32_t* in, unsigned stride, unsigned x, unsigned y, unsigned width,
                 unsigned height) override {
        // Dropped before any record changes, even if none does: the cache
        // only saves work, and no read runs during placement.
        if constexpr (Animated) statics_.Drop();
        T* pixels = this->pixels_;
        Pool& pool = this->pool_;
        const PixelSettings& settings = *this->settings_;
        for (unsigned r = 0; r < height; ++r) {
            const uint32_t* row = in + size_t(r) * stride;
            T* target = pixels + (y + r) * BlockSide + x;
            for (unsigned c = 0; c < width; ++c) {
                if constexpr (PrefetchesLists<T>)
                    if (c + PlaceAhead < width) target[c + PlaceAhead].PrefetchList(pool);
                if (IsRecordable(row[c])) target[c].Set(row[c], frameno, pool, settings);
            }
        }
    }
    bool PutsRowsSideBySide() const override { return SideBySide; }
    void PrepareWrite() override {
        if constexpr (Animated) statics_.Drop();
    }
    void PutRectInPlace(unsigned frameno, const uint32_t* in, unsigned stride, unsigned x, unsigned y,
                        unsigned width, unsigned height, std::vector<uint16_t>& later) override {
        if constexpr (SideBySide) {
            T* pixels = this->pixels_;
            Pool& pool = this->pool_;
            const PixelSettings& settings = *this->settings_;
            for (unsigned r = 0; r < height; ++r) {
                const uint32_t* row = in + size_t(r) * stride;
                const unsigned index = (y + r) * BlockSide + x;
                for (unsigned c = 0; c < width; ++c) {
                    if constexpr (PrefetchesLists<T>)
                        if (c + PlaceAhead < width) pixels[index + c + PlaceAhead].PrefetchList(pool);
                    if (!IsRecordable(row[c])) continue;
                    if constexpr (KeepsLists<T>) {
                        if (!pixels[index + c].SetInPlace(row[c], frameno, pool, settings))
                            later.push_back(static_cast<uint16_t>(index + c));
                    } else {
                        pixels[index + c].Set(row[c], frameno, pool, settings);
                    }
                }
            }
        } else {
            (void)later;
            PutRect(frameno, in, stride, x, y, width, height);
        }
    }
    void PutLater(unsigned frameno, const uint32_t* in, unsigned stride, unsigned x, unsigned y,
                  const uint16_t* indices, size_t count) override {
        if constexpr (Animated) statics_.Drop();
        T* pixels = this->pixels_;
        Pool& pool = this->pool_;
        const PixelSettings& settings = *this->settings_;
        for (size_t i = 0; i < count; ++i) {
            const unsigned index = indices[i];
            const uint32_t word = in[size_t(index / BlockSide - y) * stride + (index % BlockSide - x)];
            pixels[index].Set(word, frameno, pool, settings);
        }
    }
    void GetBackgroundRect(uint32_t* out, unsigned stride, unsigned x, unsigned y, unsigned width,
                           unsigned height) const override {
        const T* pixels = this->pixels_;
        const Pool& pool = this->pool_;
        const PixelSettings& settings = *this->settings_;
        const PixelMethod method = settings.BgMethod;
        // The lists lie wherever their pixels first needed room: what the
        // most used colour (the aligner's background) loads is asked for
        // well ahead.
        const bool ahead = PrefetchesBackground<T> && method == PixelMethod::MostUsed;
        for (unsigned r = 0; r < height; ++r) {
            uint32_t* row = out + size_t(r) * stride;
            const T* source = pixels + (y + r) * BlockSide + x;
            for (unsigned c = 0; c < width; ++c) {
                if constexpr (PrefetchesBackground<T>)
                    if (ahead && c + ReadAhead < width) source[c + ReadAhead].PrefetchBackground(pool);
                row[c] = source[c].Get(method, 0, pool, settings);
            }
        }
    }
    void GetBackgroundAt(uint32_t* out, ptrdiff_t origin, size_t stride, const uint16_t* indices,
                         size_t count) const override {
        const T* pixels = this->pixels_;
        const Pool& pool = this->pool_;
        const PixelSettings& settings = *this->settings_;
        const PixelMethod method = settings.BgMethod;
        const ptrdiff_t rowStep = static_cast<ptrdiff_t>(stride);
        // The records and lists read here were last written while a frame
        // was placed, on other cores, and a list lies wherever its pixel
        // first needed room: the wait for each would dominate the read, so
        // they are asked for well ahead, a record before its list, whose
        // place the record tells.
        constexpr size_t RecordAhead = 64, ListAhead = 32;
        constexpr bool IsList = KeepsLists<T> && std::is_base_of_v<PooledList<typename T::Entry>, T>;
        for (size_t k = 0; k < count; ++k) {
            const unsigned i = indices[k];
            if (k + RecordAhead < count) __builtin_prefetch(&pixels[indices[k + RecordAhead]]);
            if constexpr (IsList) {
                if (k + ListAhead < count) {
                    const T& ahead = pixels[indices[k + ListAhead]];
                    if (ahead.capacity) __builtin_prefetch(pool.At(ahead.offset));
                }
            }
            out[origin + static_cast<ptrdiff_t>(i / BlockSide) * rowStep + static_cast<ptrdiff_t>(i % BlockSide)] =
                pixels[i].Get(method, 0, pool, settings);
        }
    }
    void GetRect(PixelMethod method, unsigned frameno, uint32_t* out, unsigned stride, unsigned x, unsigned y,
                 unsigned width, unsigned height) const override {
        const T* pixels = this->pixels_;
        const auto& pool = this->pool_;
        const PixelSettings& settings = *this->settings_;
        if constexpr (Animated) {
            if (statics_.PreparedFor(method)) {
                typename T::Known known;
                const int count = statics_.count();
                known.count = count;
                for (int s = 0; s < count; ++s) known.method[s] = statics_.method(s);
                const bool cursors = method == PixelMethod::ChangeLog && settings.MotionBlurLength <= 0;
                for (unsigned r = 0; r < height; ++r) {
                    statics_.FillRow(y + r,
                                     [&](PixelMethod m, unsigned i) { return pixels[i].Get(m, 0, pool, settings); });
                    uint32_t* row = out + size_t(r) * stride;
                    const unsigned index = (y + r) * BlockSide + x;
                    if (cursors) {
                        // The cursors of a row are set for the whole row, so
                        // a fresh row starts from 0 across its full width.
                        bool fresh;
                        uint32_t* after = statics_.Cursors(y + r, frameno, fresh);
                        uint32_t* shown = statics_.Shown(y + r);
                        uint32_t* until = statics_.Until(y + r);
                        if (fresh)
                            for (unsigned c = 0; c < BlockSide; ++c) after[c] = until[c] = 0;
                        after += x;
                        shown += x;
                        until += x;
                        // Each log lies wherever its pixel first needed room:
                        // the entry a cursor points at is asked for ahead, for
                        // the pixels whose colour may change.
                        constexpr unsigned Ahead = 16;
                        for (unsigned c = 0; c < width; ++c) {
                            if (c + Ahead < width && until[c + Ahead] <= frameno) {
                                const T& ahead = pixels[index + c + Ahead];
                                if (ahead.capacity) __builtin_prefetch(pool.At(ahead.offset) + after[c + Ahead]);
                            }
                            if (until[c] > frameno) {
                                row[c] = shown[c];
                                continue;
                            }
                            for (int s = 0; s < count; ++s) known.value[s] = statics_.value(s, index + c);
                            row[c] = shown[c] = pixels[index + c].GetChangeLogFrom(frameno, after[c], pool, settings,
                                                                                   &known, &until[c]);
                        }
                        continue;
                    }
                    for (unsigned c = 0; c < width; ++c) {
                        for (int s = 0; s < count; ++s) known.value[s] = statics_.value(s, index + c);
                        row[c] = pixels[index + c].Get(method, frameno, pool, settings, &known);
                    }
                }
                return;
            }
        }
        for (unsigned r = 0; r < height; ++r) {
            uint32_t* row = out + size_t(r) * stride;
            const unsigned index = (y + r) * BlockSide + x;
            for (unsigned c = 0; c < width; ++c) row[c] = pixels[index + c].Get(method, frameno, pool, settings);
        }
    }
    bool CountsPlayback(PixelMethod method) const override {
        if constexpr (Animated) return PlaybackCountable(method, *this->settings_);
        (void)method;
        return false;
    }
    bool CountPlayback(PixelMethod method, unsigned pictures, unsigned x, unsigned y, unsigned width,
                       unsigned height, PlaybackCount& count) const override {
        if constexpr (Animated) {
            const PixelSettings& settings = *this->settings_;
            if (!CountsPlayback(method)) return false;
            const T* pixels = this->pixels_;
            const Pool& pool = this->pool_;
            for (unsigned r = 0; r < height; ++r) {
                const unsigned index = (y + r) * BlockSide + x;
                for (unsigned c = 0; c < width; ++c) pixels[index + c].CountPlayback(pictures, pool, settings, count);
            }
            return true;
        } else {
            (void)method, (void)pictures, (void)x, (void)y, (void)width, (void)height, (void)count;
            return false;
        }
    }
    void PrepareRead(PixelMethod method) override {
        if constexpr (Animated) {
            if (!IsAnimatedMethod(method)) return;
            PixelMethod methods[2];
            const int count = T::PlaybackStatics(method, *this->settings_, methods);
            statics_.Prepare(method, methods, count);
        } else {
            (void)method;
        }
    }

private:
    mutable std::conditional_t<Animated, StaticCache, NoStaticCache> statics_;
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
