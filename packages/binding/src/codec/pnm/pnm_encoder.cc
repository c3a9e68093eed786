/*
 * Writes an image as a PAM file into the caller's byte vector: a text header, then the raster row
 * by row from the top of the input. Samples of four bytes are refused and the pixel count is
 * checked before a byte is appended, so those failures leave the output untouched.
 */
#include <bit>
#include <string>

#include "codec/byte_writer.h"
#include "codec/encoders.h"
#include "common/bytes.h"

namespace imgbind::codec {

namespace {

const char* tuple_type(ColorType color) {
  switch (channel_count(color)) {
    case 1:
      return "GRAYSCALE";
    case 2:
      return "GRAYSCALE_ALPHA";
    case 3:
      return "RGB";
    default:
      return "RGB_ALPHA";
  }
}

// A 2 × 3 Rgb16 image gives WIDTH 2, HEIGHT 3, DEPTH 3, MAXVAL 65535 and TUPLTYPE RGB. Every
// sample size but one byte gets 65535, so four-byte samples must be refused before this call.
std::string pam_header(uint32_t width, uint32_t height, ColorType color) {
  std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                     "\nDEPTH " + std::to_string(channel_count(color)) + "\nMAXVAL " +
                     (bytes_per_sample(color) == 1 ? "255" : "65535") + "\nTUPLTYPE " +
                     tuple_type(color) + "\nENDHDR\n";
  return head;
}

}  // namespace

// PAM: one header for every depth, samples most significant byte first.
CodecResult<Unit> encode_pnm(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                             uint32_t width, uint32_t height, ColorType color) {
  if (bytes_per_sample(color) == 4) {
    return fail(unsupported_color_type_error(SourceFormat::Pnm, color));
  }
  IMGBIND_RETURN_IF_ERROR(check_pixel_count(bytes, width, height, color));
  const std::string head = pam_header(width, height, color);
  IMGBIND_RETURN_IF_ERROR(reserve_bytes(out, head.size() + bytes.size()));
  append_bytes(out, reinterpret_cast<const uint8_t*>(head.data()), head.size());
  if (bytes_per_sample(color) == 1 || std::endian::native == std::endian::big) {
    append_bytes(out, bytes.data(), bytes.size());
    return Unit{};
  }
  const size_t stride = static_cast<size_t>(width) * bytes_per_pixel(color);
  // One row buffer serves all rows, so swapping costs one stride of extra memory instead of a
  // second image.
  IMGBIND_ASSIGN_OR_RETURN(auto row, scratch_bytes(stride));
  for (uint32_t y = 0; y < height; ++y) {
    store_u16_big_endian(bytes.data() + y * stride, stride, row.data());
    append_bytes(out, row.data(), stride);
  }
  return Unit{};
}

}  // namespace imgbind::codec
