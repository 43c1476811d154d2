// The Fenwick tree every path keeps its running sums in: sums over group
// ranks 0 .. count - 1 that take a value at a rank and give the total below
// a rank, both in O(log count). The sort path and the screen sum integer
// weights, the rounded path fixed-point ones, the non-finite check sets of
// weight classes, the replicates counts, the rows' pair contributions and
// permutations real weights; the tree is the same walk over nodes for all of
// them, templated over the node and over how one is added into another.
#ifndef BRISMOLT_FENWICK_TREE_H
#define BRISMOLT_FENWICK_TREE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brismolt {

// The two walks, for trees whose nodes are not one object each (the rounded
// path's wide sums, a row of limbs per node). Node k (1 .. count) holds the
// ranks [k - lowbit(k), k).
//
// visit(k) for every node that holds `rank`. 64-bit, because the step past
// the last node may exceed INT32_MAX, and a tree sized to a power of two may
// have 2^31 nodes.
template <typename Visit>
inline void for_each_node_holding(std::int32_t rank, std::int64_t count, Visit&& visit) {
  for (std::int64_t k = std::int64_t{rank} + 1; k <= count; k += k & -k) {
    visit(static_cast<std::size_t>(k));
  }
}

// visit(k) for the nodes that together hold the ranks below `rank`.
template <typename Visit>
inline void for_each_node_below(std::int32_t rank, Visit&& visit) {
  for (std::int32_t k = rank; k > 0; k &= k - 1) visit(static_cast<std::size_t>(k));
}

// How a tree adds one node into another: + on numbers.
struct Plus {
  template <typename Node>
  void operator()(Node& into, const Node& from) const {
    into += from;
  }
};

// `Node` starts as Node{}; Add()(Node& into, const Node& from) accumulates,
// and must be associative and commutative (+ on numbers, | on sets).
template <typename Node, typename Add = Plus>
class FenwickTree {
 public:
  // May throw std::bad_alloc.
  explicit FenwickTree(std::int64_t count)
      : count_(count), nodes_(static_cast<std::size_t>(count) + 1) {}

  // Empties the tree and sizes it for `count` ranks, in the memory it holds
  // when that suffices (a tree reused from sweep to sweep). May throw
  // std::bad_alloc.
  void reset(std::int64_t count) {
    count_ = count;
    nodes_.assign(static_cast<std::size_t>(count) + 1, Node{});
  }

  void insert(std::int32_t rank, const Node& value) {
    for_each_node_holding(rank, count_, [&](std::size_t k) { Add()(nodes_[k], value); });
  }

  // update(node) on every node that holds `rank`, for values that are not
  // themselves nodes (a magnitude and a sign, say).
  template <typename Update>
  void update(std::int32_t rank, Update&& update) {
    for_each_node_holding(rank, count_, [&](std::size_t k) { update(nodes_[k]); });
  }

  // The total of the values inserted at ranks below `rank`.
  Node below(std::int32_t rank) const {
    Node total{};
    for_each_node_below(rank, [&](std::size_t k) { Add()(total, nodes_[k]); });
    return total;
  }

  // Replaces the tree's values by values[r] at each rank r (values.size()
  // <= count), in O(count).
  template <typename Value>
  void assign(const std::vector<Value>& values) {
    const std::size_t size = nodes_.size();
    for (std::size_t k = 0; k < size; ++k) {
      nodes_[k] = k >= 1 && k <= values.size() ? Node(values[k - 1]) : Node{};
    }
    for (std::size_t k = 1; k < size; ++k) {
      const std::size_t parent = k + (k & (~k + 1));
      if (parent < size) Add()(nodes_[parent], nodes_[k]);
    }
  }

  // Node k (1 .. count), for searches that descend the tree.
  const Node& node(std::size_t k) const { return nodes_[k]; }

 private:
  std::int64_t count_;
  std::vector<Node> nodes_;
};

}  // namespace brismolt

#endif
