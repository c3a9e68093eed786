#pragma once

#include <cstdint>
#include <cstdlib>

namespace imgbind::codec::png {

// The byte predicted from the left (a), upper (b) and upper-left (c) neighbours: the
// nearest to a + b - c, ties going to a, then b. Three plain selections and no && let
// compilers use conditional moves in the serial unfilter loops and blends in the
// vectorised filter loops: on photographs the choice is close to random, and
// mispredicted branches would cost more than the whole computation.
inline uint8_t paeth_predictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const bool b_nearer = pb < pa;
  const int nearest = b_nearer ? b : a;
  const int distance = b_nearer ? pb : pa;
  return uint8_t(pc < distance ? c : nearest);
}

}  // namespace imgbind::codec::png
