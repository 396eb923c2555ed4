// A k-d tree over points of Dims doubles, for nearest-point queries by
// squared Euclidean distance.
//
// The tree is built once by inserting points in a fixed order and is then
// only read, by any number of threads. It is never rebalanced, so its shape
// (and with it which of two equally near points a query finds first)
// follows the insertion order. Nodes live in one array and refer to their
// children by position, so building allocates only when the array grows and
// copying or moving a tree is copying or moving that array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Value, int Dims>
class KDTree {
public:
    using Point = std::array<double, Dims>;

    struct Result {
        const Value* value = nullptr;  // null when the tree is empty
        double distance = 1e99;        // squared distance to the query
    };

    // Adds the point unless a node has exactly the same point already, in
    // which case the earlier value keeps it. Equal coordinates go left.
    void Insert(const Point& point, Value value) {
        int32_t* link = &root_;
        int axis = 0;
        while (*link >= 0) {
            const Node& node = nodes_[static_cast<size_t>(*link)];
            if (node.point == point) return;
            link = point[axis] > node.point[axis] ? &nodes_[static_cast<size_t>(*link)].right
                                                  : &nodes_[static_cast<size_t>(*link)].left;
            axis = (axis + 1) % Dims;
        }
        // The link points into nodes_, which the push may move: store the
        // index first.
        const int32_t index = static_cast<int32_t>(nodes_.size());
        *link = index;
        nodes_.push_back(Node{point, value, -1, -1});
    }

    // The nearest point. Of equally near points the first one visited wins,
    // visiting the query's side of each split, then the node, then the far
    // side when its box can hold a point nearer than the best so far.
    Result Nearest(const Point& query) const {
        Result best;
        if (root_ < 0) return best;
        Box box;
        box.min.fill(-1e99);
        box.max.fill(1e99);
        int32_t bestNode = -1;
        Search(root_, box, 0, query, bestNode, best.distance);
        best.value = &nodes_[static_cast<size_t>(bestNode)].value;
        return best;
    }

    size_t count() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }

private:
    struct Node {
        Point point;
        Value value;
        int32_t left, right;  // positions in nodes_, -1 when absent
    };
    struct Box {
        Point min, max;
    };

    static double SquaredDistance(const Point& a, const Point& b) {
        double sum = 0;
        for (int i = 0; i < Dims; ++i) {
            const double d = a[i] - b[i];
            sum += d * d;
        }
        return sum;
    }

    static double SquaredDistanceToBox(const Point& q, const Box& box) {
        double sum = 0;
        for (int i = 0; i < Dims; ++i) {
            const double c = q[i] < box.min[i] ? box.min[i] : q[i] > box.max[i] ? box.max[i] : q[i];
            const double d = q[i] - c;
            sum += d * d;
        }
        return sum;
    }

    // The box is narrowed in place for each child and restored afterwards.
    void Search(int32_t index, Box& box, int axis, const Point& q, int32_t& bestNode, double& bestDistance) const {
        if (index < 0) return;
        const Node& node = nodes_[static_cast<size_t>(index)];
        const double d = SquaredDistance(q, node.point);
        const double s = node.point[axis];
        const int next = (axis + 1) % Dims;
        const bool leftIsNear = q[axis] < s;
        const int32_t nearChild = leftIsNear ? node.left : node.right;
        const int32_t farChild = leftIsNear ? node.right : node.left;
        double& nearBound = leftIsNear ? box.max[axis] : box.min[axis];
        double& farBound = leftIsNear ? box.min[axis] : box.max[axis];

        const double saved = nearBound;
        nearBound = s;
        Search(nearChild, box, next, q, bestNode, bestDistance);
        nearBound = saved;

        // The far box is this box with the opposite bound moved to the split.
        const double savedFar = farBound;
        farBound = s;
        const double f = SquaredDistanceToBox(q, box);
        const double before = bestDistance;
        if (d < bestDistance) {
            bestDistance = d;
            bestNode = index;
        }
        if (f < before) Search(farChild, box, next, q, bestNode, bestDistance);
        farBound = savedFar;
    }

    std::vector<Node> nodes_;
    int32_t root_ = -1;
};
