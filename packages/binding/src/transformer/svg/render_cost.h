#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace imgbind::transformer::svg {

// What drawing a document asks of the renderer once every reference is followed: a
// `<use>`, a pattern, mask, clip path or marker draws the referenced subtree again each
// time it is named, and a filter runs once for each element that names it.
struct RenderCost {
  uint64_t elements = 0;
  uint64_t filter_passes = 0;  // see filter_bounds.h; pixel passes once scaled
};

RenderCost operator+(RenderCost a, RenderCost b);  // saturating
RenderCost& operator+=(RenderCost& a, RenderCost b);
uint64_t saturating_mul(uint64_t a, uint64_t b);

// Built while the document streams by: open and close follow the elements, the calls in
// between describe the open one. References may name elements defined later.
class CostGraph {
 public:
  void open(std::string_view id);
  void add_own(RenderCost cost);
  // `times`: how often the reference draws, as a marker does at every vertex.
  void add_reference(std::string_view id, uint64_t times = 1);
  // `counted_in_place`: whether the element is drawn where it stands; a filter is not,
  // it only runs where it is named.
  void close(bool counted_in_place);
  // Everything closed so far, with references expanded; a reference cycle (which the
  // renderer refuses to draw) counts once.
  RenderCost total();

 private:
  struct Node {
    RenderCost own;
    std::vector<std::pair<uint32_t, uint64_t>> references;  // id, times
  };
  struct Frame {
    std::optional<uint32_t> id;
    Node node;
  };

  uint32_t intern(std::string_view id);
  RenderCost expanded(uint32_t id, int depth);

  std::vector<Frame> open_;
  Node top_;
  std::unordered_map<std::string, uint32_t> ids_;
  std::vector<std::optional<Node>> defined_;
  std::vector<std::optional<RenderCost>> memo_;
  std::vector<bool> visiting_;
};

}  // namespace imgbind::transformer::svg
