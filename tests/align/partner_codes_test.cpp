#include <gtest/gtest.h>

#include <vector>

#include "align/partner_codes.h"
#include "core/pixel_word.h"
#include "tests/align/plain_detail.h"

namespace {

// Rows are coded 16 pixels at a time between their ends: every width up to
// a few such runs, one-row and one-column frames included, must give the
// plain rule's codes, whatever kinds of words meet: opaque colours, words
// that differ from them only in alpha, partly and fully transparent ones,
// masked ones (top byte 0xFF, which a signed comparison could take for
// opaque) and the key that stands for them all.
TEST(PartnerCodes, FollowThePlainRuleAtEveryWidth) {
    const uint32_t kinds[] = {0x00000000u, 0x00404040u, 0x00808080u, 0x01404040u, NoPixel,
                              0x7F404040u, 0xFF404040u, 0xFF000000u, 0x80000000u, 0x00FFFFFFu};
    for (unsigned h : {1u, 2u, 5u}) {
        for (unsigned w = 1; w <= 53; ++w) {
            for (unsigned seed = 0; seed < 3; ++seed) {
                std::vector<uint32_t> f(static_cast<size_t>(w) * h);
                for (size_t i = 0; i < f.size(); ++i) {
                    // Mostly three opaque colours (runs of detail and of flat
                    // colour), the other kinds now and then.
                    const uint32_t r = static_cast<uint32_t>((i + 1) * 2654435761u + seed * 40503u) >> 9;
                    f[i] = r % 4 == 0 ? kinds[(r >> 4) % 10] : kinds[(r >> 4) % 3];
                }
                std::vector<uint32_t> keys(f.size());
                for (unsigned y = 0; y < h; ++y) PartnerKeys(f.data() + y * w, w, keys.data() + y * w);
                for (unsigned y = 0; y < h; ++y) {
                    const uint32_t* row = keys.data() + y * w;
                    // Room beyond the row shows a code written past its end.
                    std::vector<uint8_t> code(w + 16, 0xEE);
                    PartnerCodes(y > 0 ? row - w : row, row, y + 1 < h ? row + w : row, w, code.data());
                    for (unsigned x = 0; x < w; ++x)
                        ASSERT_EQ(code[x], aligntest::PlainPartnerCode(f, w, h, x, y))
                            << w << "x" << h << " seed " << seed << " at " << x << "," << y;
                    for (unsigned x = w; x < w + 16; ++x) ASSERT_EQ(code[x], 0xEE) << w << "x" << h << " beyond the row";
                }
            }
        }
    }
}

}  // namespace
