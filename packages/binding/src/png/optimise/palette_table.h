#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "png/optimise/image.h"

namespace imgbind::png::optimise {

// The distinct RGBA colours of an image, up to 256, in order of first appearance, with
// the index each one will get.
class ColourTable {
 public:
  ColourTable() { slots_.fill(kEmpty); }

  // False once a 257th colour turns up.
  bool add(uint32_t colour) {
    size_t s = find(colour);
    if (slots_[s] != kEmpty) return true;
    if (colours_.size() == 256) return false;
    slots_[s] = uint32_t(colours_.size());
    colours_.push_back(colour);
    return true;
  }
  // Index of a colour that was added.
  uint8_t index_of(uint32_t colour) const { return index_[slots_[find(colour)]]; }

  const std::vector<uint32_t>& colours() const { return colours_; }
  // Places: order[k] is the colour that gets index k.
  void assign(const std::vector<uint32_t>& order) {
    for (size_t k = 0; k < order.size(); ++k) index_[order[k]] = uint8_t(k);
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  static constexpr size_t kSlots = 1024;  // a quarter full at most

  size_t find(uint32_t colour) const {
    size_t s = (colour * 2654435761u) >> 22;
    while (slots_[s] != kEmpty && colours_[slots_[s]] != colour) s = (s + 1) & (kSlots - 1);
    return s;
  }

  std::array<uint32_t, kSlots> slots_;
  std::vector<uint32_t> colours_;
  std::array<uint8_t, 256> index_{};
};

inline uint32_t pack_rgba(const Rgba8& c) {
  return uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
}
inline Rgba8 unpack_rgba(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Transparent entries first, so that tRNS can stop early; otherwise first appearance.
// Returns, for each new index, the position of its colour in `colours`.
std::vector<uint32_t> transparent_first(const std::vector<uint32_t>& colours);

}  // namespace imgbind::png::optimise
