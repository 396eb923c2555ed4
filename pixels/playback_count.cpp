/*
 * Adds up a weight per colour in a hash table probed linearly from a word's home slot, and keeps
 * the earliest picture seen for it. New colours take the first free slot, which the half-empty
 * table guarantees. Merging replays another count's entries the same way.
 */
#include "pixels/playback_count.h"

#include <algorithm>

#include "core/pixel_word.h"

namespace {
constexpr unsigned InitialBits = 8;
}

PlaybackCount::PlaybackCount() : slots_(size_t(1) << InitialBits, Colour{0, 0, 0}), shift_(32 - InitialBits) {}

void PlaybackCount::AddSlow(uint32_t word, uint32_t picture) {
    if (word == NoPixel) {
        uncovered_ = true;
        return;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(word);; i = (i + 1) & mask) {
        Colour& c = slots_[i];
        if (c.weight == 0) {
            // Growing moves every entry, so the search restarts with a new mask: in a table of 256
            // slots the 129th colour triggers it.
            if ((count_ + 1) * 2 > slots_.size()) {
                Grow();
                AddSlow(word, picture);
                return;
            }
            c = Colour{word, picture, 1};
            ++count_;
        } else if (c.word == word) {
            ++c.weight;
            if (picture < c.firstPicture) c.firstPicture = picture;
        } else {
            continue;
        }
        // Lets Add skip the probe when the word repeats; the index holds until Grow moves the
        // entries.
        lastWord_ = word;
        lastSlot_ = i;
        haveLast_ = true;
        return;
    }
}

void PlaybackCount::Insert(const Colour& colour) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(colour.word);; i = (i + 1) & mask) {
        Colour& c = slots_[i];
        if (c.weight == 0) {
            c = colour;
            ++count_;
            return;
        }
        if (c.word == colour.word) {
            c.weight += colour.weight;
            c.firstPicture = std::min(c.firstPicture, colour.firstPicture);
            return;
        }
    }
}

void PlaybackCount::Grow() {
    std::vector<Colour> old(slots_.size() * 2, Colour{0, 0, 0});
    old.swap(slots_);
    // Twice the slots need one more hash bit: 512 slots take 9, a shift of 23.
    --shift_;
    count_ = 0;
    haveLast_ = false;
    for (const Colour& c : old)
        if (c.weight) Insert(c);
}

void PlaybackCount::Merge(const PlaybackCount& other) {
    uncovered_ = uncovered_ || other.uncovered_;
    haveLast_ = false;
    for (const Colour& c : other.slots_) {
        if (!c.weight) continue;
        // Insert never grows the table, so room is made first, even if the colour is already
        // present.
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        Insert(c);
    }
}

std::vector<PlaybackCount::Colour> PlaybackCount::Colours() const {
    std::vector<Colour> colours;
    colours.reserve(count_);
    for (const Colour& c : slots_)
        if (c.weight) colours.push_back(c);
    // Slot order depends on table size and insertion order; sorting by the unique words removes
    // that.
    std::sort(colours.begin(), colours.end(), [](const Colour& a, const Colour& b) { return a.word < b.word; });
    return colours;
}
