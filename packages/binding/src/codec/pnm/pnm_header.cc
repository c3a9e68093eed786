/*
 * Parses the text headers of netpbm files, P1 to P7, into a PnmHeader that tells the decoder the
 * size, layout and start of the raster. read_pnm_header checks the magic and hands over to the
 * classic parser, which reads bare numbers in a fixed order, or to the PAM parser, which reads
 * keyword lines in any order up to ENDHDR. Both read numbers through TextCursor, and the limits
 * common to both are checked once at the end.
 */
#include "codec/pnm/pnm_header.h"

#include <string>
#include <string_view>

namespace imgbind::codec::pnm {

namespace {

ImageError header_error(std::string_view reason) {
  return decoding_error(SourceFormat::Pnm, reason);
}

// `channels` must be 1 to 4, as it indexes the tables; a maximum of 255 still fits 8 bits, while
// 256 selects 16.
ColorType layout_for(unsigned channels, uint32_t maxval) {
  static constexpr ColorType k8[] = {ColorType::L8, ColorType::La8, ColorType::Rgb8,
                                     ColorType::Rgba8};
  static constexpr ColorType k16[] = {ColorType::L16, ColorType::La16, ColorType::Rgb16,
                                      ColorType::Rgba16};
  return maxval <= 255 ? k8[channels - 1] : k16[channels - 1];
}

// The next token, after whitespace and comments, as a number.
std::optional<uint32_t> next_number(TextCursor& cursor) {
  cursor.skip_space_and_comments();
  return cursor.number();
}

// P1 to P6: width, height and (except for bitmaps) maxval, then one whitespace byte
// before a binary raster.
CodecResult<PnmHeader> read_classic_header(std::span<const uint8_t> bytes, uint8_t kind) {
  PnmHeader header;
  // `kind` is the ASCII digit: 1 to 3 are the text forms, 4 to 6 the binary ones.
  header.plain = kind <= '3';
  header.bitmap = kind == '1' || kind == '4';
  TextCursor cursor(bytes, 2);
  auto width = next_number(cursor);
  // Stops at a bad width, so the cursor isn't read on from the middle of a broken token.
  auto height = width ? next_number(cursor) : std::nullopt;
  if (!width || !height) return fail(header_error("invalid image size"));
  header.width = *width;
  header.height = *height;
  if (!header.bitmap) {
    auto maxval = next_number(cursor);
    if (!maxval) return fail(header_error("invalid maximum sample value"));
    header.maxval = *maxval;
  }
  // Exactly one byte is skipped before a binary raster. Skipping all whitespace would swallow a
  // first sample that happens to be 10 or 32.
  if (!header.plain) {
    const auto separator = cursor.peek();
    if (!separator || !is_pnm_space(*separator)) return fail(header_error("truncated header"));
    cursor.advance();
  }
  header.data_offset = cursor.pos();
  const unsigned channels = (kind == '3' || kind == '6') ? 3 : 1;
  header.layout = layout_for(channels, header.maxval);
  return header;
}

// The optionals tell a field that was never given from one given as 0.
struct PamFields {
  std::optional<uint32_t> width, height, depth, maxval;
  std::string tuple_type;
};

// The rest of the line from the cursor, without surrounding blanks; the cursor ends after
// the line break.
std::string_view rest_of_line(std::span<const uint8_t> bytes, size_t& pos) {
  size_t begin = pos;
  while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
  size_t end = pos;
  // Steps over the line break if there is one; on a last line without it `pos` stays at the end of
  // the input, which ends the caller's loop.
  if (pos < bytes.size()) ++pos;
  while (begin < end && is_pnm_space(bytes[begin])) ++begin;
  while (end > begin && is_pnm_space(bytes[end - 1])) --end;
  // The view points into `bytes` and is valid only as long as they are. Trimming also removes the
  // carriage return of a CRLF line.
  return {reinterpret_cast<const char*>(bytes.data()) + begin, end - begin};
}

// One "KEYWORD value" line of a PAM header into `fields`; false on a line it cannot use.
bool read_pam_line(std::string_view line, PamFields& fields) {
  const size_t split = line.find_first_of(" \t\r\v\f");
  const std::string_view key = line.substr(0, split);
  const std::string_view value =
      split == std::string_view::npos ? std::string_view{} : line.substr(split + 1);
  if (key == "TUPLTYPE") {
    // Repeated TUPLTYPE lines are joined with a space into one name, whereas a repeated numeric
    // field replaces the earlier value.
    if (!fields.tuple_type.empty()) fields.tuple_type += ' ';
    fields.tuple_type.append(value.begin(), value.end());
    return true;
  }
  std::optional<uint32_t>* slot = key == "WIDTH"    ? &fields.width
                                  : key == "HEIGHT" ? &fields.height
                                  : key == "DEPTH"  ? &fields.depth
                                  : key == "MAXVAL" ? &fields.maxval
                                                    : nullptr;
  if (slot == nullptr) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(value.data());
  TextCursor cursor({data, value.size()}, 0);
  *slot = next_number(cursor);
  cursor.skip_space_and_comments();
  // The whole value must be used up: "WIDTH 12 34" fails because the cursor stops at the 3.
  // Trailing blanks or a comment are accepted.
  return slot->has_value() && cursor.pos() == value.size();
}

// Channels for a tuple type; 0 for an unknown type.
unsigned tuple_channels(std::string_view type) {
  if (type == "BLACKANDWHITE" || type == "GRAYSCALE") return 1;
  if (type == "BLACKANDWHITE_ALPHA" || type == "GRAYSCALE_ALPHA") return 2;
  if (type == "RGB") return 3;
  if (type == "RGB_ALPHA") return 4;
  return 0;
}

CodecResult<PnmHeader> finish_pam_header(const PamFields& fields, size_t data_offset) {
  if (!fields.width || !fields.height || !fields.depth || !fields.maxval) {
    return fail(header_error("missing header field"));
  }
  const uint32_t depth = *fields.depth;
  // Without a tuple type the depth alone picks the layout: 1 grey, 2 grey with alpha, 3 RGB, 4
  // RGBA.
  if (fields.tuple_type.empty()) {
    if (depth < 1 || depth > 4) {
      return fail(unsupported_feature_error(SourceFormat::Pnm, "depth " + std::to_string(depth)));
    }
  } else {
    const unsigned channels = tuple_channels(fields.tuple_type);
    if (channels == 0) {
      return fail(unsupported_feature_error(SourceFormat::Pnm, "tuple type " + fields.tuple_type));
    }
    // A named type must agree with DEPTH, so RGB with a depth of 4 is refused.
    if (channels != depth) return fail(header_error("depth does not match the tuple type"));
  }
  PnmHeader header;
  header.width = *fields.width;
  header.height = *fields.height;
  header.maxval = *fields.maxval;
  // The maximum has not been range-checked yet; read_pnm_header does that before the header
  // reaches the decoder.
  header.layout = layout_for(depth, header.maxval);
  header.data_offset = data_offset;
  return header;
}

CodecResult<PnmHeader> read_pam_header(std::span<const uint8_t> bytes) {
  PamFields fields;
  size_t pos = 2;
  // Nothing but blanks may follow "P7" on its line.
  if (!rest_of_line(bytes, pos).empty()) return fail(header_error("invalid header"));
  while (pos < bytes.size()) {
    const std::string_view line = rest_of_line(bytes, pos);
    if (line.empty() || line.front() == '#') continue;
    // `pos` is already past the line break after ENDHDR, which is where the raster begins.
    if (line == "ENDHDR") return finish_pam_header(fields, pos);
    if (!read_pam_line(line, fields)) return fail(header_error("invalid header line"));
  }
  return fail(header_error("truncated header"));
}

}  // namespace

bool is_pnm_space(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void TextCursor::skip_space_and_comments() {
  while (pos_ < bytes_.size()) {
    // A comment runs up to the line break, which is left for the next round to skip as whitespace.
    if (bytes_[pos_] == '#') {
      while (pos_ < bytes_.size() && bytes_[pos_] != '\n' && bytes_[pos_] != '\r') ++pos_;
    } else if (is_pnm_space(bytes_[pos_])) {
      ++pos_;
    } else {
      return;
    }
  }
}

std::optional<uint32_t> TextCursor::number() {
  uint64_t value = 0;
  const size_t start = pos_;
  while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
    value = value * 10 + (bytes_[pos_] - '0');
    // Tested after each digit, so the 64-bit value can't wrap however long the token is;
    // 4294967296 fails at its tenth digit.
    if (value > UINT32_MAX) return std::nullopt;
    ++pos_;
  }
  // No digit was read, which covers the end of the input, a sign or a letter.
  if (pos_ == start) return std::nullopt;
  // A token ends at whitespace, a comment or the end of the input.
  if (pos_ < bytes_.size() && !is_pnm_space(bytes_[pos_]) && bytes_[pos_] != '#') {
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint8_t> TextCursor::peek() const {
  if (pos_ >= bytes_.size()) return std::nullopt;
  return bytes_[pos_];
}

CodecResult<PnmHeader> read_pnm_header(std::span<const uint8_t> bytes) {
  // The length test comes first because the three leading bytes are read here and below.
  if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '7') {
    return fail(header_error("not a netpbm file"));
  }
  if (!is_pnm_space(bytes[2]) && bytes[2] != '#') return fail(header_error("invalid header"));
  CodecResult<PnmHeader> header =
      bytes[1] == '7' ? read_pam_header(bytes) : read_classic_header(bytes, bytes[1]);
  if (!header) return header;
  // Checked here for both header forms, so code after this point can divide by the maximum and
  // rely on it fitting 16 bits.
  if (header->width == 0 || header->height == 0) return fail(header_error("zero image size"));
  if (header->maxval == 0 || header->maxval > 65535) {
    return fail(header_error("invalid maximum sample value"));
  }
  return header;
}

}  // namespace imgbind::codec::pnm
