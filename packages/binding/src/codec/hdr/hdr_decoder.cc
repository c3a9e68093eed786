/*
 * Decodes a Radiance HDR image into three floats per pixel. After the header is read and the image
 * allocated, a single scanline reader unpacks one RGBE row at a time into a reused buffer, and
 * each row is then converted into its place in the output.
 */
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "codec/decoders.h"
#include "codec/hdr/hdr_header.h"
#include "codec/hdr/rgbe_scanline.h"
#include "common/checked_math.h"

namespace imgbind::codec {

namespace {

// 2^(e − 136) per shared exponent: a mantissa m then gives m × 2^(e − 128 − 8), exactly
// (no half-step offset); exponent 0 is black.
const std::array<float, 256>& exponent_scale() {
  // Built once, on first use. Entry 0 keeps its zero from the initialiser. As an example, exponent
  // 129 gives 2^-7, so a mantissa of 128 becomes 1.0.
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int e = 1; e < 256; ++e) t[e] = std::ldexp(1.0f, e - 136);
    return t;
  }();
  return table;
}

void rgbe_to_float(const uint8_t* rgbe, uint32_t width, float* out) {
  const auto& scale = exponent_scale();
  for (uint32_t x = 0; x < width; ++x, rgbe += 4, out += 3) {
    const float s = scale[rgbe[3]];
    out[0] = static_cast<float>(rgbe[0]) * s;
    out[1] = static_cast<float>(rgbe[1]) * s;
    out[2] = static_cast<float>(rgbe[2]) * s;
  }
}

}  // namespace

CodecResult<DecodedImage> decode_hdr(std::span<const uint8_t> bytes, Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(const hdr::HdrHeader header, hdr::read_hdr_header(bytes));
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image,
                           allocate_image(ColorType::Rgb32F, header.width, header.height, limits));
  const uint64_t row_bytes = uint64_t{header.width} * 4;
  // The scratch row counts against the same limits as the image, so it is reserved before it is
  // allocated.
  if (!limits.reserve(row_bytes)) return fail(memory_limit_error());
  std::vector<uint8_t> row;
  try {
    row.resize(row_bytes);
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  }
  float* out = std::get<SampleVec<float>>(image.samples).data();
  // One reader must serve all rows in order, since it carries the byte position and the last pixel
  // from one row to the next.
  hdr::ScanlineReader reader(bytes, header.data_offset, header.width);
  for (uint32_t y = 0; y < header.height; ++y) {
    if (!reader.read(row.data())) {
      return fail(decoding_error(SourceFormat::Hdr, "invalid scanline data"));
    }
    rgbe_to_float(row.data(), header.width, out + uint64_t{y} * header.width * 3);
  }
  return image;
}

}  // namespace imgbind::codec
