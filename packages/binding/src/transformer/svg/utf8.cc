/*
 * Checks UTF-8 one sequence at a time, and counts characters by their first bytes.
 */
#include "transformer/svg/utf8.h"

#include <cstdint>

namespace imgbind::transformer::svg {

namespace {

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence starting at `i`, or 0.
size_t sequence_length(std::string_view text, size_t i) {
  const auto b0 = static_cast<uint8_t>(text[i]);
  if (b0 < 0x80) return 1;
  size_t n = 0;
  // These bounds apply to the second byte only. The sequence E0 80 80 fails because 0x80 is below
  // the raised limit 0xA0.
  uint8_t lo = 0x80;
  uint8_t hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off at the end stops here, before the reads below run past the text.
  if (text.size() - i < n) return 0;
  const auto b1 = static_cast<uint8_t>(text[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (!is_continuation(static_cast<uint8_t>(text[i + k]))) return 0;
  }
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // Plain ASCII runs dominate SVG text.
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Each character has one byte that is not a continuation, so offsets 1 and 2 into a two-byte
// character both give 1. An offset past the end counts the whole text.
size_t utf8_char_count(std::string_view text, size_t byte_offset) {
  size_t count = 0;
  for (size_t i = 0; i < byte_offset && i < text.size(); ++i) {
    if (!is_continuation(static_cast<uint8_t>(text[i]))) ++count;
  }
  return count;
}

}  // namespace imgbind::transformer::svg
