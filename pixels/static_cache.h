// The static results (backgrounds) of every pixel of one block, kept while
// an animation is read out frame after frame: playing a log back falls back
// on such a result for every frame outside the pixel's span, and tallying
// the log anew each time costs more than the playback itself.
//
// Prepared for one animated method before a picture is read; rows are
// filled on their first read. Beside the results it keeps a playback cursor
// per pixel: frames are mostly read in ascending order, so each pixel's
// place in its log moves on by a step or none instead of being searched.
// With the cursor it keeps the colour the pixel last showed and until which
// frame it shows it: most pixels change at few frames, and a read of one
// that did not change since touches neither its record nor its log.
// Readers running at the same time must read disjoint rows (a picture is
// split into bands of rows), so the fill needs no lock. Any write to the
// block drops the results.
#pragma once

#include <cstdint>
#include <memory>

#include "pixels/block.h"

class StaticCache {
public:
    StaticCache() = default;
    // A copied block starts without results: they are cheap to rebuild.
    StaticCache(const StaticCache&) {}
    StaticCache& operator=(const StaticCache&) {
        Drop();
        return *this;
    }

    // Sets up the results for `methods` (one or two static methods) of the
    // animated method `animated`; rows already filled for a method that is
    // still wanted are kept.
    void Prepare(PixelMethod animated, const PixelMethod* methods, int count) {
        Slot kept[2];
        for (int i = 0; i < count; ++i)
            for (Slot& s : slots_)
                if (s.words && s.method == methods[i]) kept[i] = std::move(s);
        for (int i = 0; i < 2; ++i) slots_[i] = i < count ? std::move(kept[i]) : Slot{};
        for (int i = 0; i < count; ++i) {
            Slot& s = slots_[i];
            if (s.words) continue;
            s.method = methods[i];
            s.words.reset(new uint32_t[BlockPixels]);
            s.filled.reset(new bool[BlockSide]());
        }
        count_ = count;
        // Allocated here, with no reader running, since readers of
        // different rows share the arrays.
        if (!cursors_) {
            cursors_.reset(new uint32_t[BlockPixels]);
            shown_.reset(new uint32_t[BlockPixels]);
            until_.reset(new uint32_t[BlockPixels]);
        }
        if (!rowFrame_ || animated_ != animated) {
            if (!rowFrame_) rowFrame_.reset(new uint32_t[BlockSide]);
            for (unsigned r = 0; r < BlockSide; ++r) rowFrame_[r] = kNoFrame;
        }
        animated_ = animated;
    }
    bool PreparedFor(PixelMethod animated) const { return count_ > 0 && animated_ == animated; }
    void Drop() {
        if (count_ == 0) return;
        slots_[0] = Slot{};
        slots_[1] = Slot{};
        count_ = 0;
        if (rowFrame_)
            for (unsigned r = 0; r < BlockSide; ++r) rowFrame_[r] = kNoFrame;
    }

    // The playback cursors of row `row` for a read at `frameno`. `fresh` says
    // that they hold nothing usable (first read of the row since the cursors
    // were dropped, or a frame before the row's last one): the caller then
    // sets them from scratch. Otherwise each holds what the caller left at
    // an earlier frame of this row.
    // Only between Prepare and the next Drop.
    uint32_t* Cursors(unsigned row, unsigned frameno, bool& fresh) {
        fresh = rowFrame_[row] == kNoFrame || rowFrame_[row] > frameno;
        rowFrame_[row] = frameno;
        return cursors_.get() + row * BlockSide;
    }

    // Beside the cursors of a row: the colour each pixel showed at the last
    // frame it was read and the frame up to which (exclusive) it shows that
    // colour. A fresh row's frames hold nothing usable and are set by the
    // caller along with its cursors.
    uint32_t* Shown(unsigned row) { return shown_.get() + row * BlockSide; }
    uint32_t* Until(unsigned row) { return until_.get() + row * BlockSide; }

    // Row `row` of the block, computed by result(method, index) on first use.
    template <class Result>
    void FillRow(unsigned row, Result result) {
        for (int i = 0; i < count_; ++i) {
            Slot& s = slots_[i];
            if (s.filled[row]) continue;
            const unsigned first = row * BlockSide;
            for (unsigned x = 0; x < BlockSide; ++x) s.words[first + x] = result(s.method, first + x);
            s.filled[row] = true;
        }
    }
    int count() const { return count_; }
    PixelMethod method(int slot) const { return slots_[slot].method; }
    uint32_t value(int slot, unsigned index) const { return slots_[slot].words[index]; }

private:
    struct Slot {
        PixelMethod method = PixelMethod::MostUsed;  // meaningful only with words
        std::unique_ptr<uint32_t[]> words;
        std::unique_ptr<bool[]> filled;  // per row of the block
    };
    static constexpr uint32_t kNoFrame = 0xFFFFFFFFu;
    Slot slots_[2];
    int count_ = 0;
    PixelMethod animated_ = PixelMethod::ChangeLog;  // meaningful only with count_ > 0
    // Kept across drops, which only mark every row as having no cursors.
    std::unique_ptr<uint32_t[]> cursors_;   // per pixel
    std::unique_ptr<uint32_t[]> shown_;     // per pixel, with the cursors
    std::unique_ptr<uint32_t[]> until_;     // per pixel, with the cursors
    std::unique_ptr<uint32_t[]> rowFrame_;  // per row: the frame its cursors are at, or kNoFrame
};
