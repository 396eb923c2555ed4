/*
 * Gives the palette reduction methods one common signature and lists them in a constant table,
 * each row tying an enum value and its names to the function that runs it. The wrappers hold no
 * logic of their own; each passes on just the options its method takes.
 */
#include "palette/quantizers.h"

#include "palette/diversity.h"
#include "palette/kmeans.h"
#include "palette/median_cut.h"
#include "palette/merging.h"
#include "palette/neuquant.h"
#include "palette/octree.h"
#include "palette/reduce_palette.h"

namespace {

void ReduceMedianCut(ColorHistogram& h, unsigned n, const ReduceOptions& o) { MedianCut(h, n, o.yuv); }
// No yuv here, unlike the blending variant below, which takes both options.
void ReduceDiversity(ColorHistogram& h, unsigned n, const ReduceOptions& o) { Diversity(h, n, o.comparer); }
void ReduceBlendDiversity(ColorHistogram& h, unsigned n, const ReduceOptions& o) {
    BlendDiversity(h, n, o.comparer, o.yuv);
}
void ReduceMerging(ColorHistogram& h, unsigned n, const ReduceOptions& o) { Merging(h, n, o.yuv); }
void ReduceOctree(ColorHistogram& h, unsigned n, const ReduceOptions& o) { Octree(h, n, o.yuv); }
// The options parameter stays unnamed because this method uses none of them, yet the shared
// signature requires it.
void ReduceNeuQuant(ColorHistogram& h, unsigned n, const ReduceOptions&) { NeuQuant(h, n); }
void ReduceKMeans(ColorHistogram& h, unsigned n, const ReduceOptions& o) { KMeans(h, n, o.yuv); }

}  // namespace

constexpr Quantizer QuantizerTable[QuantizeMethodCount] = {
    {{QuantizeMethod::MedianCut, "MedianCut", {"m"}, {"MedianCut"}}, ReduceMedianCut},
    {{QuantizeMethod::Diversity, "Diversity", {"d"}, {"Diversity"}}, ReduceDiversity},
    {{QuantizeMethod::BlendDiversity, "BlendDiversity", {"b"}, {"BlendDiversity"}}, ReduceBlendDiversity},
    {{QuantizeMethod::Merging, "Merging", {"g"}, {"Merging"}}, ReduceMerging},
    {{QuantizeMethod::Octree, "Octree", {"o"}, {"Octree"}}, ReduceOctree},
    {{QuantizeMethod::NeuQuant, "NeuQuant", {"q"}, {"NeuQuant"}}, ReduceNeuQuant},
    {{QuantizeMethod::KMeans, "KMeans", {"k"}, {"KMeans"}}, ReduceKMeans},
};
// The array bound alone rejects surplus rows but not absent ones, which would be silently
// value-initialised, so the contents are checked at compile time.
static_assert(ListsEachValueOnce(QuantizerTable, 0, QuantizeMethodCount), "one row per QuantizeMethod");
