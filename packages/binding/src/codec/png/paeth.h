#pragma once

#include <cstdint>
#include <cstdlib>

namespace imgbind::codec::png {

// Selections by mask rather than by branch: on photographs the choice is close to
// random, and mispredicted branches cost more than the whole computation. Without
// branches the forward filter loops also vectorise.
inline int select_by_mask(bool take_second, int first, int second) {
  const int mask = -int(take_second);
  return (first & ~mask) | (second & mask);
}

// The byte predicted from the left (a), upper (b) and upper-left (c) neighbours: the
// nearest to a + b - c, ties going to a, then b.
inline uint8_t paeth_predictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const bool b_nearer = pb < pa;
  const int nearest = select_by_mask(b_nearer, a, b);
  const int distance = select_by_mask(b_nearer, pa, pb);
  return uint8_t(select_by_mask(pc < distance, nearest, c));
}

}  // namespace imgbind::codec::png
