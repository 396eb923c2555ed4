#include "palette/octree.h"

#include <cstdio>
#include <memory>

#include "core/pixel_word.h"
#include "core/yuv.h"

namespace {

constexpr int kDepth = 5;

struct Node {
    int level = 0;
    unsigned count = 0;
    // Integer sums of R, G, B, or single-precision sums of Y, U, V with --yuv.
    unsigned long sum[3] = {0, 0, 0};
    float yuvSum[3] = {0, 0, 0};
    std::unique_ptr<Node> children[8];
    Node* parent = nullptr;
    unsigned leaves = 1;  // leaves of the subtree, this node included when it is one

    bool IsLeaf() const {
        for (const auto& child : children)
            if (child) return false;
        return true;
    }
};

void AddColour(Node& node, unsigned r, unsigned g, unsigned b, bool yuv) {
    ++node.count;
    if (yuv) {
        const Yuv c = YuvFromRgb(r, g, b);
        node.yuvSum[0] += static_cast<float>(c.y);
        node.yuvSum[1] += static_cast<float>(c.u);
        node.yuvSum[2] += static_cast<float>(c.v);
    } else {
        node.sum[0] += r;
        node.sum[1] += g;
        node.sum[2] += b;
    }
}

// A colour walks down the existing nodes, adding itself to each, and stops
// at the first node it has to create (or at the deepest level).
void Insert(Node& root, uint32_t word, bool yuv) {
    const unsigned r = RedOf(word), g = GreenOf(word), b = BlueOf(word);
    Node* node = &root;
    for (;;) {
        AddColour(*node, r, g, b, yuv);
        if (node->level >= kDepth) return;
        const unsigned bit = 1u << (7 - node->level);
        const int index = ((r & bit) ? 4 : 0) + ((g & bit) ? 2 : 0) + ((b & bit) ? 1 : 0);
        std::unique_ptr<Node>& child = node->children[index];
        if (child) {
            node = child.get();
            continue;
        }
        child = std::make_unique<Node>();
        child->level = node->level + 1;
        child->parent = node;
        AddColour(*child, r, g, b, yuv);
        return;
    }
}

// Fills in every node's leaf count once the tree is built.
unsigned CountLeaves(Node& node) {
    unsigned k = 0;
    for (const auto& child : node.children)
        if (child) k += CountLeaves(*child);
    node.leaves = k == 0 ? 1 : k;
    return node.leaves;
}

// The leaves below `node` through its children: 0 for a leaf.
unsigned LeavesBelow(const Node& node) { return node.IsLeaf() ? 0 : node.leaves; }

// Removes the least populated branch that holds at most one leaf: from the
// root, follow the child of smallest count (lowest index on ties) until the
// node has at most one leaf below it. Returns false when nothing could be
// removed (a tree of one leaf).
bool PruneOnce(Node& root) {
    Node* node = &root;
    for (;;) {
        Node* best = nullptr;
        for (const auto& child : node->children)
            if (child && (!best || child->count < best->count)) best = child.get();
        if (!best || LeavesBelow(*node) <= 1) break;
        node = best;
    }
    Node* parent = node->parent;
    if (!parent) return false;
    const unsigned removed = node->leaves;
    for (auto& child : parent->children)
        if (child.get() == node) child.reset();
    // A parent left without children is a leaf itself from now on, so the
    // tree loses one leaf less than the branch held. Counting that case as a
    // full loss would end the pruning with more leaves than asked for.
    const unsigned lost = parent->IsLeaf() ? removed - 1 : removed;
    parent->leaves = parent->IsLeaf() ? 1 : parent->leaves - removed;
    for (Node* up = parent->parent; up; up = up->parent) up->leaves -= lost;
    return true;
}

uint32_t LeafColour(const Node& leaf, bool yuv) {
    if (leaf.count == 0) return NoPixel;
    if (yuv)
        return RgbFromYuv(leaf.yuvSum[0] / leaf.count, leaf.yuvSum[1] / leaf.count, leaf.yuvSum[2] / leaf.count);
    const unsigned long half = leaf.count / 2;
    return static_cast<uint32_t>((leaf.sum[0] + half) / leaf.count << 16 | (leaf.sum[1] + half) / leaf.count << 8 |
                                 (leaf.sum[2] + half) / leaf.count);
}

void Emit(const Node& node, ColorHistogram& histogram, bool yuv) {
    if (node.IsLeaf()) {
        AddWeight(histogram, LeafColour(node, yuv), 1);
        return;
    }
    for (const auto& child : node.children)
        if (child) Emit(*child, histogram, yuv);
}

}  // namespace

void Octree(ColorHistogram& histogram, unsigned n, bool yuv) {
    Node root;
    for (const auto& entry : histogram) Insert(root, entry.first, yuv);
    histogram.clear();

    CountLeaves(root);
    while (n < root.leaves && PruneOnce(root)) {
    }

    Emit(root, histogram, yuv);
    std::fprintf(stderr, "Octree-reduced to %u colors (aimed for %u)\n", static_cast<unsigned>(histogram.size()), n);
}
