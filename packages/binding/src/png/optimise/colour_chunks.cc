/*
 * Translates colour-dependent PNG chunks when an image changes its sample format, and tells which
 * colour space an embedded ICC profile declares. A bKGD colour passes through a common form, three
 * samples scaled to 16 bits, so one reader and one writer cover all pairs of formats. A colour
 * that the target cannot hold exactly is dropped, not rounded.
 */
#include "png/optimise/colour_chunks.h"

#include <array>
#include <cstring>

#include "codec/deflate.h"
#include "common/bytes.h"
#include "png/optimise/validate.h"

namespace imgbind::png::optimise {

namespace {

using Colour16 = std::array<uint32_t, 3>;  // samples scaled to 16 bits

// The factor is exact for the PNG depths 1, 2, 4, 8 and 16. At depth 4 it is 65535 / 15 = 4369, so
// sample 9 becomes 39321 and 15 becomes 65535.
uint32_t scale_to_16(uint32_t v, unsigned depth) { return v * (65535u / ((1u << depth) - 1)); }

// A 16-bit value back at `depth`, when it is exactly representable there.
std::optional<uint32_t> scale_from_16(uint32_t v, unsigned depth) {
  const uint32_t factor = 65535u / ((1u << depth) - 1);
  // At depth 4, 39321 goes back to 9, while 39322 leaves a remainder and has no counterpart.
  if (v % factor != 0) return std::nullopt;
  return v / factor;
}

std::optional<Colour16> read_background(std::span<const uint8_t> d, const Image& from) {
  const unsigned depth = from.header.bit_depth;
  switch (from.header.color) {
    case ColorKind::Palette: {
      if (d.size() != 1 || d[0] >= from.palette.size()) return std::nullopt;
      const Rgba8& e = from.palette[d[0]];
      return Colour16{e[0] * 257u, e[1] * 257u, e[2] * 257u};
    }
    case ColorKind::Gray:
    case ColorKind::GrayAlpha: {
      if (d.size() != 2) return std::nullopt;
      const uint32_t v = load_u16be(d.data());
      // Outside palette images bKGD stores two bytes per sample, so a value can exceed the sample
      // range; at depth 4, 16 or more is refused.
      if (v >= (1u << depth)) return std::nullopt;
      const uint32_t g = scale_to_16(v, depth);
      return Colour16{g, g, g};
    }
    default: {
      if (d.size() != 6) return std::nullopt;
      Colour16 c{};
      for (int i = 0; i < 3; ++i) {
        const uint32_t v = load_u16be(d.data() + 2 * i);
        if (v >= (1u << depth)) return std::nullopt;
        c[i] = scale_to_16(v, depth);
      }
      return c;
    }
  }
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

std::optional<std::vector<uint8_t>> write_background(const Colour16& c, const Image& to) {
  const unsigned depth = to.header.bit_depth;
  std::vector<uint8_t> out;
  switch (to.header.color) {
    case ColorKind::Palette: {
      for (size_t i = 0; i < to.palette.size(); ++i) {
        const Rgba8& e = to.palette[i];
        // Multiplying by 257 repeats the byte, as 0x12 gives 0x1212. The first equal entry wins,
        // and alpha plays no part.
        if (e[0] * 257u == c[0] && e[1] * 257u == c[1] && e[2] * 257u == c[2]) {
          return std::vector<uint8_t>{uint8_t(i)};
        }
      }
      return std::nullopt;
    }
    case ColorKind::Gray:
    case ColorKind::GrayAlpha: {
      const auto g = scale_from_16(c[0], depth);
      if (c[1] != c[0] || c[2] != c[0] || !g) return std::nullopt;
      put16(out, *g);
      return out;
    }
    default:
      for (uint32_t v : c) {
        const auto s = scale_from_16(v, depth);
        if (!s) return std::nullopt;
        put16(out, *s);
      }
      return out;
  }
}

bool same_format(const Image& a, const Image& b) {
  return a.header.color == b.header.color && a.header.bit_depth == b.header.bit_depth;
}

}  // namespace

ProfileSpace iccp_space(std::span<const uint8_t> payload) {
  const uint8_t* end_of_name = static_cast<const uint8_t*>(
      std::memchr(payload.data(), 0, std::min<size_t>(80, payload.size())));
  if (!end_of_name) return ProfileSpace::Unknown;
  const size_t start = size_t(end_of_name - payload.data()) + 2;  // the name, 0, method
  if (start >= payload.size() || payload[start - 1] != 0) return ProfileSpace::Unknown;
  const std::span<const uint8_t> stream = payload.subspan(start);
  // The whole profile has to be inflated to reach its header; sizes grow until it fits.
  for (size_t capacity = size_t(1) << 16; capacity <= (size_t(1) << 26); capacity <<= 4) {
    std::vector<uint8_t> profile;
    try {
      profile.resize(capacity);
    } catch (const std::bad_alloc&) {
      return ProfileSpace::Unknown;
    }
    auto actual = codec::inflate(codec::DeflateFormat::Zlib, stream, profile);
    // Only a full buffer is worth another try. The capacities are 64 KiB, 1 MiB and 16 MiB; the
    // next step passes the limit, so a larger profile ends as Unknown.
    if (!actual.ok() && actual.error() == codec::InflateError::NoRoom) continue;
    // The colour space signature takes bytes 16 to 19 of an ICC header, hence the minimum of 20.
    if (!actual.ok() || actual.value() < 20) return ProfileSpace::Unknown;
    if (std::memcmp(profile.data() + 16, "RGB ", 4) == 0) return ProfileSpace::Rgb;
    if (std::memcmp(profile.data() + 16, "GRAY", 4) == 0) return ProfileSpace::Gray;
    return ProfileSpace::Other;
  }
  return ProfileSpace::Unknown;
}

std::optional<std::vector<uint8_t>> carry_chunk(uint32_t type, std::span<const uint8_t> data,
                                                const Image& from, const Image& to) {
  const std::vector<uint8_t> unchanged(data.begin(), data.end());
  if (type == kBkgd) {
    const auto colour = read_background(data, from);
    return colour ? write_background(*colour, to) : std::nullopt;
  }
  if (type == kSbit) {
    if (same_format(from, to)) return unchanged;
    return std::nullopt;
  }
  // hIST has one count per palette entry, so a reordered or shortened palette makes it wrong even
  // when the format is the same.
  if (type == kHist) {
    if (same_format(from, to) && from.palette == to.palette) return unchanged;
    return std::nullopt;
  }
  return unchanged;
}

}  // namespace imgbind::png::optimise
