#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "codec/dds/bc7_block.h"

namespace imgbind::codec::dds {
namespace {

using Block = std::array<uint8_t, 16>;
using Rgba = std::array<uint8_t, 4>;

// Packs fields least significant bit first, as the blocks store them.
class BlockWriter {
 public:
  BlockWriter& put(unsigned value, unsigned bits) {
    for (unsigned b = 0; b < bits; ++b, ++pos_) {
      if ((value >> b) & 1) block_[pos_ / 8] |= static_cast<uint8_t>(1u << (pos_ % 8));
    }
    return *this;
  }
  BlockWriter& put_each(std::initializer_list<unsigned> values, unsigned bits) {
    for (unsigned v : values) put(v, bits);
    return *this;
  }
  // Sixteen indices of `bits` each; the anchor pixels store one bit fewer.
  BlockWriter& indices(const std::array<unsigned, 16>& values, unsigned bits,
                       std::set<unsigned> anchors) {
    for (unsigned i = 0; i < 16; ++i) put(values[i], bits - anchors.count(i));
    return *this;
  }
  Block done() const {
    EXPECT_EQ(pos_, 128u) << "block layout does not fill 128 bits";
    return block_;
  }

 private:
  Block block_{};
  unsigned pos_ = 0;
};

struct Bc7Case {
  const char* name;
  Block block;
  std::vector<std::pair<unsigned, Rgba>> pixels;  // pixel number and its expected value
};

std::vector<Bc7Case> cases() {
  std::vector<Bc7Case> out;
  // Endpoints (0,254,128,254) and (255,1,129,255) after their p-bits; pixel i takes
  // index i of the sixteen weights.
  out.push_back({"mode 6",
                 BlockWriter()
                     .put(1u << 6, 7)
                     .put_each({0, 127, 127, 0, 64, 64, 127, 127}, 7)
                     .put_each({0, 1}, 1)
                     .indices({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 4, {0})
                     .done(),
                 {{0, {0, 254, 128, 254}},
                  {1, {16, 238, 128, 254}},
                  {8, {135, 120, 129, 255}},
                  {15, {255, 1, 129, 255}}}});
  // Partition 13: top half red to green, bottom half black to blue; the shared p-bits
  // are 1 and 0, and the second subset's anchor is pixel 15.
  out.push_back({"mode 1, two subsets",
                 BlockWriter()
                     .put(1u << 1, 2)
                     .put(13, 6)
                     .put_each({63, 0, 0, 0, 0, 63, 0, 0, 0, 0, 0, 63}, 6)
                     .put_each({1, 0}, 1)
                     .indices({0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 3}, 3, {0, 15})
                     .done(),
                 {{0, {255, 2, 2, 255}},
                  {3, {148, 109, 2, 255}},
                  {7, {2, 255, 2, 255}},
                  {8, {0, 0, 0, 255}},
                  {12, {0, 0, 146, 255}},
                  {15, {0, 0, 107, 255}}}});
  // Partition 0 of three subsets: red, black to green, black to blue. The anchors are
  // pixels 3 and 15, not the first pixels of their subsets.
  out.push_back({"mode 2, three subsets",
                 BlockWriter()
                     .put(1u << 2, 3)
                     .put(0, 6)
                     .put_each({31, 31, 0, 0, 0, 0, 0, 0, 0, 31, 0, 0, 0, 0, 0, 0, 0, 31}, 5)
                     .indices({0, 0, 3, 1, 0, 0, 0, 2, 0, 3, 0, 0, 2, 0, 0, 1}, 2, {0, 3, 15})
                     .done(),
                 {{0, {255, 0, 0, 255}},
                  {2, {0, 255, 0, 255}},
                  {3, {0, 84, 0, 255}},
                  {7, {0, 171, 0, 255}},
                  {8, {255, 0, 0, 255}},
                  {9, {0, 0, 255, 255}},
                  {11, {0, 0, 0, 255}},
                  {12, {0, 0, 171, 255}},
                  {15, {0, 0, 84, 255}}}});
  // Rotation 1 swaps red and alpha after interpolating: red runs 0 to 255 with index
  // i % 4, alpha 200 to 100 with index 1 at pixel 0 and 3 elsewhere.
  out.push_back(
      {"mode 5, rotation",
       BlockWriter()
           .put(1u << 5, 6)
           .put(1, 2)
           .put_each({0, 127, 0, 0, 0, 0}, 7)
           .put_each({200, 100}, 8)
           .indices({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}, 2, {0})
           .indices({1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 2, {0})
           .done(),
       {{0, {167, 0, 0, 0}}, {1, {100, 0, 0, 84}}, {2, {100, 0, 0, 171}}, {3, {100, 0, 0, 255}}}});
  // The selector bit hands the 3-bit indices (i % 8) to colour and the 2-bit ones
  // (i % 4) to alpha.
  out.push_back(
      {"mode 4, index selector",
       BlockWriter()
           .put(1u << 4, 5)
           .put(0, 2)
           .put(1, 1)
           .put_each({0, 31, 0, 0, 0, 0}, 5)
           .put_each({0, 63}, 6)
           .indices({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}, 2, {0})
           .indices({0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}, 3, {0})
           .done(),
       {{1, {36, 0, 0, 84}}, {5, {183, 0, 0, 84}}, {6, {219, 0, 0, 171}}, {7, {255, 0, 0, 255}}}});
  // Partition 15 of three subsets, anchors 3 and 8; one p-bit per endpoint.
  out.push_back({"mode 0, three subsets",
                 BlockWriter()
                     .put(1, 1)
                     .put(15, 4)
                     .put_each({15, 15, 0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 15}, 4)
                     .put_each({0, 0, 0, 1, 0, 0}, 1)
                     .indices({0, 0, 7, 3, 7, 0, 0, 4, 2, 0, 0, 0, 0, 0, 0, 5}, 3, {0, 3, 8})
                     .done(),
                 {{0, {247, 0, 0, 255}},
                  {2, {8, 255, 8, 255}},
                  {3, {3, 108, 3, 255}},
                  {4, {0, 0, 247, 255}},
                  {7, {5, 147, 5, 255}},
                  {8, {0, 0, 69, 255}},
                  {12, {0, 0, 0, 255}},
                  {15, {247, 0, 0, 255}}}});
  // Partition 0 of two subsets (right half second), p-bits 1, 0, 0, 1.
  out.push_back({"mode 3, two subsets",
                 BlockWriter()
                     .put(1u << 3, 4)
                     .put(0, 6)
                     .put_each({127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127}, 7)
                     .put_each({1, 0, 0, 1}, 1)
                     .indices({0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 2, {0, 15})
                     .done(),
                 {{0, {255, 1, 1, 255}},
                  {1, {171, 1, 1, 255}},
                  {2, {1, 1, 171, 255}},
                  {3, {0, 0, 0, 255}},
                  {15, {0, 0, 84, 255}}}});
  // Partition 1 (last column second) with alpha endpoints and p-bits 1, 0, 0, 1.
  out.push_back({"mode 7, two subsets with alpha",
                 BlockWriter()
                     .put(1u << 7, 8)
                     .put(1, 6)
                     .put_each({31, 31, 0, 0, 0, 0, 0, 0, 0, 0, 31, 31, 31, 0, 31, 31}, 5)
                     .put_each({1, 0, 0, 1}, 1)
                     .indices({0, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 2, {0, 15})
                     .done(),
                 {{0, {255, 4, 4, 255}},
                  {1, {251, 0, 0, 0}},
                  {2, {254, 3, 3, 171}},
                  {3, {3, 3, 254, 254}},
                  {7, {0, 0, 251, 251}},
                  {15, {1, 1, 252, 252}}}});
  Block reserved;
  reserved.fill(0xFF);
  reserved[0] = 0;
  std::vector<std::pair<unsigned, Rgba>> transparent;
  for (unsigned i = 0; i < 16; ++i) transparent.push_back({i, {0, 0, 0, 0}});
  out.push_back({"reserved mode", reserved, transparent});
  return out;
}

TEST(DdsBc7, HandBuiltBlocks) {
  for (const Bc7Case& c : cases()) {
    SCOPED_TRACE(c.name);
    BlockPixels pixels;
    pixels.fill({1, 2, 3, 4});
    decode_bc7_block(c.block.data(), pixels);
    for (const auto& [i, rgba] : c.pixels) EXPECT_EQ(pixels[i], rgba) << "pixel " << i;
  }
}

}  // namespace
}  // namespace imgbind::codec::dds
