// The plain model of the zoomable map's downsampling, one pixel at a time,
// for the tests of the pyramid and of the map a run writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace testsupport {

// A picture whose pixels outside it read as `none`.
struct VotePicture {
    unsigned width = 0, height = 0;
    std::vector<uint32_t> words;
    uint32_t none = 0;
    uint32_t at(unsigned x, unsigned y) const {
        return x < width && y < height ? words[static_cast<size_t>(y) * width + x] : none;
    }
};

// The level above: the most used colour of each 2x2 group, the pixels that
// `uncovered` names not voting (a group of none gives `none`), a tie going
// to the first of the tied colours in reading order.
template <typename Uncovered>
VotePicture HalveByVote(const VotePicture& p, Uncovered uncovered) {
    VotePicture h{(p.width + 1) / 2, (p.height + 1) / 2, {}, p.none};
    for (unsigned y = 0; y < h.height; ++y)
        for (unsigned x = 0; x < h.width; ++x) {
            const uint32_t group[4] = {p.at(2 * x, 2 * y), p.at(2 * x + 1, 2 * y), p.at(2 * x, 2 * y + 1),
                                       p.at(2 * x + 1, 2 * y + 1)};
            uint32_t best = p.none;
            long most = 0;
            for (uint32_t c : group) {
                if (uncovered(c)) continue;
                const long n = std::count(group, group + 4, c);
                if (n > most) best = c, most = n;
            }
            h.words.push_back(best);
        }
    return h;
}

}  // namespace testsupport
