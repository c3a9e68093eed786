/*
 * Checks one chunk's payload and returns an error text, or nullopt when it passes.
 * check_ancillary_content first applies the minimum length for the type, which lets the later code
 * index fixed offsets directly, then dispatches to a checker or compares a single field. The
 * header in the context supplies colour kind, depth and image size, so it must be filled before
 * these checks run. Only fcTL changes the context, by advancing next_sequence.
 */
#include "png/quantise/ancillary_checks.h"

#include <algorithm>
#include <span>

#include "common/bytes.h"

namespace imgbind::png::quantise {

namespace {

using codec::png::Chunk;
using codec::png::chunk_type;
using codec::png::ColorKind;
using Text = std::optional<std::string>;

constexpr size_t kMaxKeyword = 79;

std::string numbered(const char* text, unsigned value) {
  return text + std::to_string(value) + ".";
}

Text too_short(const Chunk& chunk) { return "Chunk is too short: " + chunk.name(); }

const char* color_name(ColorKind color) {
  switch (color) {
    case ColorKind::Gray:
      return "Grayscale";
    case ColorKind::Rgb:
      return "Rgb";
    case ColorKind::Palette:
      return "Indexed";
    case ColorKind::GrayAlpha:
      return "GrayscaleAlpha";
    case ColorKind::Rgba:
      return "Rgba";
  }
  return "";
}

Text check_significant_bits(const Chunk& chunk, const ChunkContext& context) {
  const codec::png::Header& h = context.header;
  // One byte per sample, except that an indexed image describes the red, green and blue of its
  // palette: Gray expects 1, Palette 3, Rgba 4.
  const size_t expected =
      h.color == ColorKind::Palette ? 3 : codec::png::samples_per_pixel(h.color);
  if (chunk.data.size() != expected) {
    return "The size of the sBIT chunk should be " + std::to_string(expected) + " byte(s), but " +
           std::to_string(chunk.data.size()) + " byte(s) were provided for the " +
           color_name(h.color) + " color type.";
  }
  // Palette colours are 8 bits per sample however few bits an index takes, so 8 is accepted even
  // for a 1-bit indexed image.
  const unsigned depth = h.color == ColorKind::Palette ? 8 : h.bit_depth;
  for (uint8_t bits : chunk.data) {
    if (bits == 0 || bits > depth) {
      return "Invalid sBIT value " + std::to_string(bits) +
             ". It must be greater than zero and less than the sample depth " +
             std::to_string(depth) + ".";
    }
  }
  return std::nullopt;
}

// Reads up to p[25] without a length test; the caller has already refused payloads under 26 bytes.
Text check_frame_control(const Chunk& chunk, ChunkContext& context) {
  const uint8_t* p = chunk.data.data();
  const uint32_t sequence = load_u32be(p);
  if (sequence != context.next_sequence) {
    return "Sequence is not in order, expected #" + std::to_string(context.next_sequence) +
           " got #" + std::to_string(sequence) + ".";
  }
  // Advanced as soon as the number matches, before the frame's geometry is checked.
  context.next_sequence = sequence + 1;
  // Held in 64 bits so that the sums below cannot wrap: an x of 4294967295 with a width of 2 gives
  // 4294967297, not 1, and is refused.
  const uint64_t width = load_u32be(p + 4), height = load_u32be(p + 8);
  const uint64_t x = load_u32be(p + 12), y = load_u32be(p + 16);
  if (width == 0 || height == 0 || x + width > context.header.width ||
      y + height > context.header.height) {
    return "Sub frame is out-of-bounds.";
  }
  if (p[24] > 2) return numbered("Invalid dispose op ", p[24]);
  if (p[25] > 1) return numbered("Invalid blend op ", p[25]);
  return std::nullopt;
}

// The keyword that opens every text chunk, with the offset just past its separator.
Text check_keyword(const Chunk& chunk, size_t* after) {
  const auto data = chunk.data;
  const auto separator = std::find(data.begin(), data.end(), uint8_t{0});
  if (separator == data.end()) {
    if (chunk.type == chunk_type("tEXt")) return "No null separator in tEXt chunk.";
    // Without a separator, 80 bytes or more can only be an overlong keyword; anything shorter
    // counts as a chunk that was cut off.
    if (data.size() > kMaxKeyword) return "Keyword empty or longer than 79 bytes.";
    return too_short(chunk);
  }
  const size_t length = size_t(separator - data.begin());
  // `after` is written only on success: "Title" followed by a null gives length 5 and offset 6.
  if (length == 0 || length > kMaxKeyword) return "Keyword empty or longer than 79 bytes.";
  *after = length + 1;
  return std::nullopt;
}

Text check_text(const Chunk& chunk) {
  size_t at = 0;
  if (Text bad = check_keyword(chunk, &at)) return bad;
  // The separator lies inside the payload, so `at` is at most its size and the rest may be empty
  // but never out of range.
  const auto rest = chunk.data.subspan(at);
  if (chunk.type == chunk_type("zTXt")) {
    if (rest.empty()) return too_short(chunk);
    if (rest[0] != 0) return "Using an unrecognized byte as compression method.";
  } else if (chunk.type == chunk_type("iTXt")) {
    if (rest.empty()) return "No compression flag in the iTXt chunk.";
    if (rest[0] > 1) {
      return "Using a flag that is not 0 or 255 as a compression flag for iTXt chunk.";
    }
    // The flag comes first and the method second, so the flag is judged even when the method byte
    // is absent. The method's value matters only when the flag is 1.
    if (rest.size() < 2) return too_short(chunk);
    if (rest[0] == 1 && rest[1] != 0) return "Using an unrecognized byte as compression method.";
  }
  return std::nullopt;
}

// Fixed-size payloads: shorter than this is refused.
size_t minimum_length(uint32_t type) {
  switch (type) {
    case chunk_type("cHRM"):
      return 32;
    case chunk_type("gAMA"):
      return 4;
    case chunk_type("sRGB"):
      return 1;
    case chunk_type("pHYs"):
      return 9;
    case chunk_type("tIME"):
      return 7;
    case chunk_type("acTL"):
      return 8;
    case chunk_type("fcTL"):
      return 26;
    // Types without a minimum here, such as sBIT and the text chunks, are measured by their own
    // checkers or accepted at any length.
    default:
      return 0;
  }
}

}  // namespace

Text check_ancillary_content(const Chunk& chunk, ChunkContext& context) {
  // This must stay ahead of the switch: data[0] for sRGB, data[8] for pHYs and the fcTL reads all
  // rely on it.
  if (chunk.data.size() < minimum_length(chunk.type)) return too_short(chunk);
  const auto data = chunk.data;
  switch (chunk.type) {
    case chunk_type("tRNS"):
      // These two kinds already carry an alpha sample per pixel, so a tRNS contradicts them.
      if (context.header.color == ColorKind::GrayAlpha || context.header.color == ColorKind::Rgba) {
        return numbered("Transparency chunk found for color type ",
                        static_cast<unsigned>(context.header.color));
      }
      return std::nullopt;
    case chunk_type("sBIT"):
      return check_significant_bits(chunk, context);
    case chunk_type("sRGB"):
      if (data[0] > 3) return numbered("Invalid sRGB rendering intent ", data[0]);
      return std::nullopt;
    case chunk_type("pHYs"):
      if (data[8] > 1) return numbered("Invalid physical pixel size unit ", data[8]);
      return std::nullopt;
    case chunk_type("fcTL"):
      return check_frame_control(chunk, context);
    case chunk_type("tEXt"):
    case chunk_type("zTXt"):
    case chunk_type("iTXt"):
      return check_text(chunk);
    default:
      return std::nullopt;
  }
}

}  // namespace imgbind::png::quantise
