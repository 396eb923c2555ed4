// PlaybackCount: the colour count of an animation gathered from its pixels'
// logs instead of from its pictures.
//
// The palette of an animation counts its pictures one after another: the
// first picture adds 1 for the colour at every position, and each later
// picture adds 1 for both the old and the new colour at every position that
// changed. A log already says at which pictures its pixel changes and to
// what, so the same weights come from one walk over each log, without
// rendering a single picture. Besides the weight the count keeps, per
// colour, the first picture that added it, from which the number of colours
// counted after any number of pictures follows.
//
// One count per thread; counts of disjoint pixels are merged afterwards.
// Weights are summed in 64 bits, so merging in any order gives the same
// totals.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pixel_method.h"
#include "core/settings.h"

// Whether the pictures of `method` can be counted from the logs: those of
// ChangeLog without motion blur, which show at every pixel either an entry
// of its log or one of its backgrounds.
inline bool PlaybackCountable(PixelMethod method, const PixelSettings& settings) {
    return method == PixelMethod::ChangeLog && settings.MotionBlurLength <= 0;
}

class PlaybackCount {
public:
    struct Colour {
        uint32_t word;
        uint32_t firstPicture;
        uint64_t weight;
    };

    PlaybackCount();

    // Picture `picture` adds 1 to `word` at one position; the no-colour word
    // adds nothing and only marks the pictures as having uncovered positions.
    void Add(uint32_t word, uint32_t picture) {
        if (word == lastWord_ && haveLast_) {
            Colour& c = slots_[lastSlot_];
            ++c.weight;
            if (picture < c.firstPicture) c.firstPicture = picture;
            return;
        }
        AddSlow(word, picture);
    }
    // Every position of the pictures without a colour (none recorded there).
    void MarkUncovered() { uncovered_ = true; }

    // Adds everything `other` counted.
    void Merge(const PlaybackCount& other);

    bool uncovered() const { return uncovered_; }
    // The counted colours in ascending word order.
    std::vector<Colour> Colours() const;

private:
    void AddSlow(uint32_t word, uint32_t picture);
    void Grow();
    void Insert(const Colour& colour);
    size_t Home(uint32_t word) const { return static_cast<size_t>((word * 0x9E3779B1u) >> shift_); }

    // Open addressing over a power-of-two table at most half full; a slot
    // with weight 0 is free (every stored colour has weight 1 or more).
    std::vector<Colour> slots_;
    unsigned shift_;
    size_t count_ = 0;
    uint32_t lastWord_ = 0;
    size_t lastSlot_ = 0;
    bool haveLast_ = false;
    bool uncovered_ = false;
};
