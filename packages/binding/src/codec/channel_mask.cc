/*
 * Checks channel masks and prepares them for fast, rounded scaling to 8 bits.
 */
#include "codec/channel_mask.h"

#include <bit>

namespace imgbind::codec {

std::optional<ChannelMask> ChannelMask::from(uint32_t mask) {
  ChannelMask out;
  // A zero mask is valid and yields an absent channel.
  if (mask == 0) return out;
  const unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
  const uint64_t shifted = mask >> shift;
  // Adding 1 to a solid run of ones clears it: 7 & 8 is 0, but 5 & 6 is 4, so 0b101 is refused.
  if ((shifted & (shifted + 1)) != 0) return std::nullopt;
  out.mask_ = mask;
  out.shift_ = shift;
  out.bits_ = static_cast<uint32_t>(std::popcount(mask));
  out.max_ = static_cast<uint32_t>(shifted);
  if (out.bits_ <= 8) {
    for (uint32_t v = 0; v <= out.max_; ++v) {
      // Half the maximum is added to round: a 5-bit 16 gives (4080 + 15) / 31 = 132.
      out.table_[v] = static_cast<uint8_t>((v * 255 + out.max_ / 2) / out.max_);
    }
  }
  return out;
}

std::optional<PixelMasks> make_pixel_masks(const std::array<uint32_t, 4>& masks,
                                           unsigned bit_count) {
  const uint64_t allowed = bit_count >= 32 ? 0xFFFFFFFFull : (1ull << bit_count) - 1;
  PixelMasks out;
  uint32_t seen = 0;
  for (size_t i = 0; i < masks.size(); ++i) {
    // Overlap is found by collecting the bits of the earlier masks.
    if ((masks[i] & ~allowed) != 0 || (masks[i] & seen) != 0) return std::nullopt;
    seen |= masks[i];
    auto channel = ChannelMask::from(masks[i]);
    if (!channel) return std::nullopt;
    out[i] = *channel;
  }
  return out;
}

}  // namespace imgbind::codec
