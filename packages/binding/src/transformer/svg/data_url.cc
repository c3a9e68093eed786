/*
 * Splits a `data:` URL at its first comma into header and payload, and joins a media type and raw
 * bytes back into one. Parsing recognises and trims the value first, then picks the base64 or
 * percent decoder from the header's parameters. Encoder and decoder share one digit string, so the
 * two cannot drift apart. No state is kept between calls, and a failed parse comes back as an
 * absent value.
 */
#include "transformer/svg/data_url.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace imgbind::transformer::svg {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";
constexpr std::string_view kBase64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The result views the caller's buffer, so it must not outlive it.
std::string_view trim(std::string_view s) {
  const size_t start = s.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  const size_t end = s.find_last_not_of(kBlanks);
  return s.substr(start, end - start + 1);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return out;
}

// Inverts the digit string: `A` maps to 0, `/` to 63 and any other byte to -1. With 256 entries,
// every byte value is a valid index.
constexpr std::array<int8_t, 256> base64_values() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (size_t i = 0; i < kBase64Digits.size(); ++i) {
    table[static_cast<uint8_t>(kBase64Digits[i])] = static_cast<int8_t>(i);
  }
  return table;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Both hex digits must lie inside the view. A `%` without two of them is kept as text: `%41`
    // becomes `A`, while `%4G` stays as it is.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Blanks are skipped and padding ends the data, as the common decoders do.
std::optional<std::string> base64_decoded(std::string_view s) {
  static constexpr auto kValues = base64_values();
  std::string out;
  out.reserve(s.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int count = 0;
  for (const char c : s) {
    if (c == '=') break;
    if (kBlanks.find(c) != std::string_view::npos) continue;
    // char may be signed: without the cast, a byte above 127 could index before the table.
    const int8_t v = kValues[static_cast<uint8_t>(c)];
    if (v < 0) return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  // Each left-over digit holds 6 bits: one cannot fill a byte and fails, two give one byte, three
  // give two. `TWE=` leaves 18 bits, which the shifts by 10 and 2 turn into `Ma`.
  if (count == 1) return std::nullopt;
  if (count == 2) out += static_cast<char>(bits >> 4);
  if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  }
  return out;
}

}  // namespace

bool is_data_url(std::string_view value) {
  value = trim(value);
  constexpr std::string_view kData = "data:";
  // Lowering just the first five characters avoids copying a long payload.
  return value.size() >= kData.size() && lower(value.substr(0, kData.size())) == kData;
}

std::optional<DataUrl> parse_data_url(std::string_view value, size_t max_bytes) {
  if (!is_data_url(value)) return std::nullopt;
  value = trim(value).substr(5);
  const size_t comma = value.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = value.substr(0, comma);
  const std::string_view payload = value.substr(comma + 1);
  bool base64 = false;
  const size_t semicolon = header.find(';');
  if (semicolon != std::string_view::npos) {
    // The marker counts at any position among the parameters and in any case, as in
    // `image/png;charset=x;BASE64`.
    for (std::string_view params = header.substr(semicolon + 1); !params.empty();) {
      const size_t end = params.find(';');
      if (lower(trim(params.substr(0, end))) == "base64") base64 = true;
      params = end == std::string_view::npos ? std::string_view() : params.substr(end + 1);
    }
    header = header.substr(0, semicolon);
  }
  // Decoding never grows the payload.
  std::optional<std::string> bytes;
  if (base64) {
    // A cheap estimate that comes before the output is allocated; the exact limit is checked after
    // decoding.
    if (payload.size() / 4 * 3 > max_bytes + 3) return std::nullopt;
    bytes = base64_decoded(payload);
  } else {
    bytes = percent_decoded(payload);
  }
  if (!bytes || bytes->size() > max_bytes) return std::nullopt;
  return DataUrl{lower(trim(header)), std::move(*bytes)};
}

std::string make_data_url(std::string_view media_type, std::string_view bytes) {
  std::string out = "data:";
  out += media_type;
  out += ";base64,";
  // Rounds up to whole groups: 4 bytes need 2 groups, so 8 characters.
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t bits = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (n > 1) bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (n > 2) bits |= static_cast<uint8_t>(bytes[i + 2]);
    out += kBase64Digits[bits >> 18 & 63];
    out += kBase64Digits[bits >> 12 & 63];
    out += n > 1 ? kBase64Digits[bits >> 6 & 63] : '=';
    out += n > 2 ? kBase64Digits[bits & 63] : '=';
  }
  return out;
}

}  // namespace imgbind::transformer::svg
