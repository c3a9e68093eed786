/*
 * Appends an icon holding one image to the output vector: a 22-byte header, then a PNG stream. The
 * arguments are checked before anything is written. The header goes out with its image size still
 * zero, and that field is filled in once the PNG behind it is complete. If the PNG encoder fails,
 * the vector is cut back to its length on entry.
 */
#include <string>

#include "codec/byte_writer.h"
#include "codec/encoders.h"
#include "codec/png/write/png_encode.h"

namespace imgbind::codec {

namespace {

constexpr uint32_t kHeader = 6 + 16;  // ICONDIR and its one entry

CodecResult<Unit> check_side(const char* name, uint32_t side) {
  if (side >= 1 && side <= 256) return Unit{};
  std::string text = "the image ";
  text += name;
  text += " must be `1..=256`, instead ";
  text += name;
  text += ' ';
  text += std::to_string(side);
  text += " was provided";
  return fail(malformed_parameter_error(text));
}

}  // namespace

// One icon whose image is a PNG, made as fast as the codec's PNG encoder can.
CodecResult<Unit> encode_ico(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                             uint32_t width, uint32_t height, ColorType color) {
  IMGBIND_RETURN_IF_ERROR(check_png_color(color));
  IMGBIND_RETURN_IF_ERROR(check_side("width", width));
  IMGBIND_RETURN_IF_ERROR(check_side("height", height));
  IMGBIND_RETURN_IF_ERROR(check_pixel_count(bytes, width, height, color));

  // The vector may already hold bytes, so the rollback and the size patch both count from here.
  const size_t base = out.size();
  uint8_t head[kHeader] = {};
  store_u16le(head + 2, 1);  // icon
  store_u16le(head + 4, 1);  // one image
  uint8_t* entry = head + 6;
  entry[0] = static_cast<uint8_t>(width & 0xFF);  // 256 is written as 0
  entry[1] = static_cast<uint8_t>(height & 0xFF);
  store_u16le(entry + 4, 1);
  store_u16le(entry + 6, bytes_per_pixel(color) * 8);
  // Offset of the PNG from the start of the icon, not of the vector.
  store_u32le(entry + 12, kHeader);
  IMGBIND_RETURN_IF_ERROR(reserve_bytes(out, kHeader));
  append_bytes(out, head, kHeader);

  auto png = encode_png_image(out, CompressionType::Fast, FilterType::Adaptive, bytes, width,
                              height, color);
  if (!png.ok()) {
    out.resize(base);
    return png;
  }
  // Encoding may have moved the storage, so the pointer is taken afresh.
  store_u32le(out.data() + base + 6 + 8, static_cast<uint32_t>(out.size() - base - kHeader));
  return Unit{};
}

}  // namespace imgbind::codec
