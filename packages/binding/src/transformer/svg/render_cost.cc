/*
 * Adds up what a drawing costs once references repeat their targets. Each open pushes a frame, the
 * add calls write to the innermost one, and close folds it into its parent or, for the outermost,
 * into the top node, so the calls must nest as the elements do. Ids become dense indexes shared by
 * three parallel vectors, and total follows the references depth first with sums that saturate
 * instead of wrapping.
 */
#include "transformer/svg/render_cost.h"

#include <limits>

namespace imgbind::transformer::svg {

namespace {

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

constexpr int kMaxReferenceDepth = 256;

uint64_t add(uint64_t a, uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; }

template <class T>
void merge(std::vector<T>& into, std::vector<T>& from) {
  if (into.empty()) {
    into.swap(from);
  } else {
    into.insert(into.end(), from.begin(), from.end());
  }
}

}  // namespace

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  return a != 0 && b > kSaturated / a ? kSaturated : a * b;
}

RenderCost operator+(RenderCost a, RenderCost b) {
  return RenderCost{add(a.elements, b.elements), add(a.filter_passes, b.filter_passes)};
}

RenderCost& operator+=(RenderCost& a, RenderCost b) { return a = a + b; }

uint32_t CostGraph::intern(std::string_view id) {
  auto [it, inserted] = ids_.try_emplace(std::string(id), static_cast<uint32_t>(ids_.size()));
  if (inserted) {
    // Grown together, so that a new id is a valid index into all three vectors.
    defined_.emplace_back();
    memo_.emplace_back();
    visiting_.push_back(false);
  }
  return it->second;
}

void CostGraph::open(std::string_view id) {
  Frame frame;
  if (!id.empty()) frame.id = intern(id);
  open_.push_back(std::move(frame));
}

void CostGraph::add_own(RenderCost cost) {
  if (!open_.empty()) open_.back().node.own += cost;
}

void CostGraph::add_reference(std::string_view id, uint64_t times) {
  if (!open_.empty() && !id.empty()) open_.back().node.references.emplace_back(intern(id), times);
}

void CostGraph::close(bool counted_in_place) {
  if (open_.empty()) return;
  Frame frame = std::move(open_.back());
  open_.pop_back();
  // The first definition of an id is the one references reach.
  if (frame.id && !defined_[*frame.id]) defined_[*frame.id] = frame.node;
  Node& parent_node = open_.empty() ? top_ : open_.back().node;
  if (counted_in_place) {
    parent_node.own += frame.node.own;
    merge(parent_node.references, frame.node.references);
  } else {
    parent_node.own += RenderCost{frame.node.own.elements, 0};
  }
}

namespace {

RenderCost times_cost(RenderCost c, uint64_t times) {
  return RenderCost{saturating_mul(c.elements, times), saturating_mul(c.filter_passes, times)};
}

}  // namespace

// A node with 2 elements of its own that names a 3-element node 4 times costs 2 + 3 × 4 = 14.
RenderCost CostGraph::expanded(uint32_t id, int depth) {
  if (memo_[id]) return *memo_[id];
  // Chains deeper than any drawing needs are not followed to their end: they count as
  // too much.
  if (depth > kMaxReferenceDepth) return RenderCost{kSaturated, kSaturated};
  // A node met again on its own path, or an id nothing defines, adds nothing.
  if (visiting_[id] || !defined_[id]) return {};
  visiting_[id] = true;
  RenderCost cost = defined_[id]->own;
  for (const auto& [ref, times] : defined_[id]->references) {
    cost += times_cost(expanded(ref, depth + 1), times);
  }
  visiting_[id] = false;
  // Without the memo, 30 levels that each name the next one twice would take about 2^30 calls.
  memo_[id] = cost;
  return cost;
}

RenderCost CostGraph::total() {
  RenderCost cost = top_.own;
  for (const auto& [ref, times] : top_.references) cost += times_cost(expanded(ref, 0), times);
  return cost;
}

}  // namespace imgbind::transformer::svg
