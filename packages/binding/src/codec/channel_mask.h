#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace imgbind::codec {

// One channel packed into a pixel word under a contiguous bit mask, read back scaled to
// 0..255 with rounding (a 5-bit 31 gives 255, a 10-bit 512 gives 128).
class ChannelMask {
 public:
  ChannelMask() = default;
  // nullopt when the set bits are not contiguous.
  static std::optional<ChannelMask> from(uint32_t mask);

  bool present() const { return bits_ != 0; }
  uint32_t mask() const { return mask_; }

  // 0 for an absent channel.
  uint8_t extract(uint32_t word) const {
    const uint32_t v = (word & mask_) >> shift_;
    if (bits_ <= 8) return table_[v];
    return static_cast<uint8_t>((uint64_t{v} * 255 + max_ / 2) / max_);
  }

 private:
  uint32_t mask_ = 0;
  uint32_t shift_ = 0;
  uint32_t bits_ = 0;
  uint32_t max_ = 0;
  std::array<uint8_t, 256> table_{};
};

// Red, green, blue and alpha, in that order.
using PixelMasks = std::array<ChannelMask, 4>;

// nullopt when a mask is not contiguous, reaches past `bit_count` bits or overlaps another.
std::optional<PixelMasks> make_pixel_masks(const std::array<uint32_t, 4>& masks,
                                           unsigned bit_count);

}  // namespace imgbind::codec
