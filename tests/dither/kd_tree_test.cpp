#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dither/kd_tree.h"

namespace {

using Tree = KDTree<unsigned, 4>;

TEST(KDTree, EmptySingleAndDuplicatePoints) {
    Tree tree;
    EXPECT_EQ(tree.Nearest({1, 2, 3, 4}).value, nullptr);
    EXPECT_EQ(tree.Nearest({1, 2, 3, 4}).distance, 1e99);

    tree.Insert({10, 20, 30, 0}, 0);
    Tree::Result r = tree.Nearest({11, 18, 30, 3});
    ASSERT_NE(r.value, nullptr);
    EXPECT_EQ(*r.value, 0u);
    EXPECT_EQ(r.distance, 1.0 + 4.0 + 0.0 + 9.0);

    // The same point again keeps the earlier value.
    tree.Insert({10, 20, 30, 0}, 1);
    EXPECT_EQ(tree.count(), 1u);
    EXPECT_EQ(*tree.Nearest({10, 20, 30, 0}).value, 0u);
}

TEST(KDTree, QueryOnTheSplitStillSearchesTheLeft) {
    // Equal coordinates are inserted to the left; a query on the split
    // coordinate looks right first but must still find the left point.
    Tree tree;
    tree.Insert({100, 0, 0, 0}, 0);
    tree.Insert({100, 50, 0, 0}, 1);  // x equal: left subtree
    tree.Insert({200, 0, 0, 0}, 2);   // right subtree
    const Tree::Result r = tree.Nearest({100, 49, 0, 0});
    EXPECT_EQ(*r.value, 1u);
    EXPECT_EQ(r.distance, 1.0);
}

}  // namespace
