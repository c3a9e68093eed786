#include "png/quantise/palette_png.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

#include "codec/png/chunks.h"
#include "common/checked_math.h"

namespace imgbind::png::quantise {

namespace {

using Bytes = std::vector<uint8_t>;

// The near-optimal parser of level 10 usually saves several per cent over level 9 but
// loses badly on some very repetitive images and costs several times as much on large
// ones: streams up to this size are compressed both ways and the smaller kept.
constexpr int kCompressionLevel = 9;
constexpr int kThoroughLevel = 10;
constexpr size_t kThoroughUpTo = size_t{1} << 20;
constexpr uint64_t kMaxChunkPayload = 0x7FFFFFFF;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void put_be32(Bytes& out, uint32_t v) {
  const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

void put_chunk(Bytes& out, const char (&type)[5], std::span<const uint8_t> payload) {
  put_be32(out, uint32_t(payload.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), payload.begin(), payload.end());
  put_be32(out, libdeflate_crc32(0, out.data() + start, payload.size() + 4));
}

Bytes header_payload(uint32_t width, uint32_t height, unsigned depth) {
  Bytes ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  // Colour type 3 (indexed); compression, filter and interlace methods 0.
  ihdr.insert(ihdr.end(), {uint8_t(depth), 3, 0, 0, 0});
  return ihdr;
}

Bytes transparency_payload(std::span<const PaletteEntry> palette) {
  auto last = std::find_if(palette.rbegin(), palette.rend(),
                           [](const PaletteEntry& e) { return e[3] != 255; });
  Bytes alpha;
  for (auto it = palette.begin(); it != last.base(); ++it) alpha.push_back((*it)[3]);
  return alpha;
}

// Each row behind a filter byte of 0 (none), indices packed from the high bit.
Bytes filtered_rows(std::span<const uint8_t> indices, uint32_t width, uint32_t height,
                    unsigned depth) {
  const uint64_t row_bytes = (uint64_t(width) * depth + 7) / 8;
  Bytes rows(static_cast<size_t>((row_bytes + 1) * height));
  const uint8_t* in = indices.data();
  for (uint64_t y = 0; y < height; ++y, in += width) {
    uint8_t* out = rows.data() + y * (row_bytes + 1) + 1;
    if (depth == 8) {
      std::copy(in, in + width, out);
      continue;
    }
    const unsigned per_byte = 8 / depth;
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned shift = 8 - depth * (x % per_byte + 1);
      out[x / per_byte] |= uint8_t(in[x] << shift);
    }
  }
  return rows;
}

Result<Bytes, unsigned> compress_at(std::span<const uint8_t> raw, int level) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(libdeflate_alloc_compressor(level));
  if (!c) return Failure<unsigned>{kEncoderOutOfMemory};
  Bytes out(libdeflate_zlib_compress_bound(c.get(), raw.size()));
  out.resize(libdeflate_zlib_compress(c.get(), raw.data(), raw.size(), out.data(), out.size()));
  return out;
}

Result<Bytes, unsigned> compress(std::span<const uint8_t> raw) {
  IMGBIND_ASSIGN_OR_RETURN(Bytes quick, compress_at(raw, kCompressionLevel));
  if (raw.size() > kThoroughUpTo) return quick;
  IMGBIND_ASSIGN_OR_RETURN(Bytes thorough, compress_at(raw, kThoroughLevel));
  return thorough.size() < quick.size() ? std::move(thorough) : std::move(quick);
}

void put_image_data(Bytes& out, std::span<const uint8_t> stream) {
  do {
    const auto part = stream.first(std::min<uint64_t>(stream.size(), kMaxChunkPayload));
    put_chunk(out, "IDAT", part);
    stream = stream.subspan(part.size());
  } while (!stream.empty());
}

Result<Bytes, unsigned> encode(std::span<const uint8_t> indices, uint32_t width, uint32_t height,
                               std::span<const PaletteEntry> palette) {
  const unsigned depth = palette_bit_depth(palette.size());
  Bytes stream;
  {
    const Bytes rows = filtered_rows(indices, width, height, depth);
    IMGBIND_ASSIGN_OR_RETURN(stream, compress(rows));
  }
  Bytes out(codec::png::kSignature.begin(), codec::png::kSignature.end());
  out.reserve(stream.size() + palette.size() * 4 + 128);
  put_chunk(out, "IHDR", header_payload(width, height, depth));
  Bytes colours;
  for (const PaletteEntry& e : palette) colours.insert(colours.end(), e.begin(), e.begin() + 3);
  put_chunk(out, "PLTE", colours);
  const Bytes alpha = transparency_payload(palette);
  if (!alpha.empty()) put_chunk(out, "tRNS", alpha);
  put_image_data(out, stream);
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace

unsigned check_palette(std::span<const PaletteEntry> palette) {
  return palette.size() > 256 ? kPaletteTooBig : 0;
}

unsigned palette_bit_depth(size_t entries) {
  if (entries <= 2) return 1;
  if (entries <= 4) return 2;
  if (entries <= 16) return 4;
  return 8;
}

Result<std::vector<uint8_t>, unsigned> encode_palette_png(std::span<const uint8_t> indices,
                                                          uint32_t width, uint32_t height,
                                                          std::span<const PaletteEntry> palette) {
  if (const unsigned code = check_palette(palette)) return Failure<unsigned>{code};
  const auto pixels = checked_mul(width, height);
  if (!pixels || indices.size() != *pixels) return Failure<unsigned>{kImageTooSmall};
  try {
    return encode(indices, width, height, palette);
  } catch (const std::bad_alloc&) {
    return Failure<unsigned>{kEncoderOutOfMemory};
  } catch (const std::length_error&) {
    return Failure<unsigned>{kEncoderOutOfMemory};
  }
}

}  // namespace imgbind::png::quantise
