/*
 * Turns raw bytes into valid UTF-8, putting a replacement character where the input is malformed.
 * UTF-8 input is checked sequence by sequence and valid sequences are copied as they are; UTF-16
 * input is decoded to code points and encoded anew. Neither path fails, and both move forward on
 * bad input.
 */
#include "transformer/exif/unicode_text.h"

#include "transformer/exif/tiff_value.h"

namespace imgbind::exif {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Expects a code point that is no surrogate, which utf16_lossy ensures. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Length of the sequence a lead byte starts and the range allowed for its second byte;
// 0 for a byte that cannot start one.
struct Lead {
  size_t length;
  uint8_t low;
  uint8_t high;
};

// The narrowed second-byte ranges shut out overlong forms (after E0 and F0), surrogates (after ED)
// and values above U+10FFFF (after F4). ED has to be tested before the wider E1 to EF range, which
// contains it.
Lead lead_of(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Bytes of a valid sequence at `i`, or the length of its invalid prefix as a negative.
long sequence_at(std::span<const uint8_t> s, size_t i) {
  const Lead lead = lead_of(s[i]);
  if (lead.length == 0) return -1;
  size_t n = 1;
  for (; n < lead.length && i + n < s.size(); ++n) {
    const uint8_t low = n == 1 ? lead.low : 0x80;
    const uint8_t high = n == 1 ? lead.high : 0xBF;
    // The byte that breaks the sequence is not counted, so it is read again as a possible start.
    // E2 82 41 gives -2, hence one replacement followed by "A".
    if (s[i + n] < low || s[i + n] > high) break;
  }
  return n == lead.length ? static_cast<long>(n) : -static_cast<long>(n);
}

}  // namespace

std::string utf8_lossy(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] < 0x80) {
      out.push_back(static_cast<char>(bytes[i++]));
      continue;
    }
    const long n = sequence_at(bytes, i);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), static_cast<size_t>(n));
      i += static_cast<size_t>(n);
    } else {
      out += kReplacement;
      // The length is at least 1 even for a bad lead byte, so the loop always advances.
      i += static_cast<size_t>(-n);
    }
  }
  return out;
}

std::string utf16_lossy(std::span<const uint8_t> bytes, bool little_endian) {
  std::string out;
  const size_t units = bytes.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    const uint32_t u = read_u16(bytes, 2 * i, little_endian);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const uint32_t next = read_u16(bytes, 2 * (i + 1), little_endian);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // Each surrogate carries ten bits above the base 0x10000: D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        // Skips the low surrogate; the loop's own step skips the high one.
        ++i;
        continue;
      }
    }
    // A high surrogate without its partner ends here too, and the unit after it is then decoded on
    // its own.
    if (u >= 0xD800 && u <= 0xDFFF) {
      out += kReplacement;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace imgbind::exif
