/*
 * Reads the text header of a Radiance HDR file: signature, variable lines, a blank line, then the
 * resolution. All steps share one byte position that moves past each line, so after the resolution
 * line it points at the first pixel byte. Of the variables only FORMAT is examined.
 */
#include "codec/hdr/hdr_header.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace imgbind::codec::hdr {

namespace {

ImageError hdr_error(std::string_view reason) { return decoding_error(SourceFormat::Hdr, reason); }

// The next line without its line break, or nullopt when no line break is left.
std::optional<std::string_view> next_line(std::span<const uint8_t> bytes, size_t& pos) {
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  const std::string_view rest(text + pos, bytes.size() - pos);
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  // Moves past the line break, so the next call starts on the following line. When no break is
  // found the position stays where it was.
  pos += end + 1;
  return rest.substr(0, end);
}

VoidResult<ImageError> check_format_line(std::string_view line) {
  constexpr std::string_view kKey = "FORMAT=";
  // Lines with other keys are accepted without being parsed, and a file with no FORMAT line at all
  // passes too.
  if (line.substr(0, kKey.size()) != kKey) return Unit{};
  const std::string_view format = line.substr(kKey.size());
  if (format == "32-bit_rle_rgbe") return Unit{};
  if (format == "32-bit_rle_xyze") {
    return fail(unsupported_feature_error(SourceFormat::Hdr, "XYZE colour"));
  }
  return fail(hdr_error("unknown pixel format"));
}

std::optional<uint32_t> parse_size(std::string_view text) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole word must be a number from 1 to 4294967295. "12x" stops early, "+12" does not parse,
  // and a larger value sets the error code.
  if (ec != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// Splits "a b c d" on runs of blanks into exactly four words.
std::optional<std::array<std::string_view, 4>> four_words(std::string_view line) {
  std::array<std::string_view, 4> words;
  size_t count = 0;
  size_t pos = 0;
  while (pos < line.size()) {
    // A carriage return counts as a blank, so one at the end of the line does not become part of
    // the last word.
    if (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r') {
      ++pos;
      continue;
    }
    // The last word may have no blank after it; the search then returns npos, which is clamped to
    // the line's end.
    const size_t end = std::min(line.find_first_of(" \t\r", pos), line.size());
    // A fifth word is rejected here, before it could be written past the array.
    if (count == words.size()) return std::nullopt;
    words[count++] = line.substr(pos, end - pos);
    pos = end;
  }
  if (count != words.size()) return std::nullopt;
  return words;
}

VoidResult<ImageError> read_resolution(std::string_view line, HdrHeader& header) {
  const auto words = four_words(line);
  if (!words) return fail(hdr_error("invalid resolution line"));
  const auto& w = *words;
  const auto height = parse_size(w[1]);
  const auto width = parse_size(w[3]);
  const bool axes_known = (w[0] == "-Y" || w[0] == "+Y" || w[0] == "-X" || w[0] == "+X") &&
                          (w[2] == "-Y" || w[2] == "+Y" || w[2] == "-X" || w[2] == "+X");
  if (!axes_known || !height || !width) return fail(hdr_error("invalid resolution line"));
  // Known axes in another order or direction are valid but unsupported, so "+Y 4 +X 4" gets a
  // different error from a garbled line. Past this point the first number is the height and the
  // second the width.
  if (w[0] != "-Y" || w[2] != "+X") {
    return fail(unsupported_feature_error(SourceFormat::Hdr, "orientation " + std::string(line)));
  }
  header.width = *width;
  header.height = *height;
  return Unit{};
}

}  // namespace

CodecResult<HdrHeader> read_hdr_header(std::span<const uint8_t> bytes) {
  size_t pos = 0;
  const auto signature = next_line(bytes, pos);
  if (!signature || (*signature != "#?RADIANCE" && *signature != "#?RGBE")) {
    return fail(hdr_error("invalid signature"));
  }
  for (;;) {
    const auto line = next_line(bytes, pos);
    if (!line) return fail(hdr_error("truncated header"));
    // Only a completely empty line ends the variables. Running out of lines before it is reported
    // as a truncated header.
    if (line->empty()) break;
    IMGBIND_RETURN_IF_ERROR(check_format_line(*line));
  }
  const auto resolution = next_line(bytes, pos);
  if (!resolution) return fail(hdr_error("truncated header"));
  HdrHeader header;
  IMGBIND_RETURN_IF_ERROR(read_resolution(*resolution, header));
  header.data_offset = pos;
  return header;
}

}  // namespace imgbind::codec::hdr
