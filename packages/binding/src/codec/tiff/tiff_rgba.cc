#include "codec/tiff/tiff_rgba.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "common/checked_math.h"

namespace imgbind::codec::tiff {

namespace {

// What the RGBA reader allocates beside the raster: one strip or tile, up to four of
// them for separate planes.
CodecResult<Unit> reserve_work_buffers(TIFF* tif, Limits& limits) {
  const uint64_t block = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  const auto total = checked_mul(block, planar == PLANARCONFIG_SEPARATE ? 4 : 1);
  if (!total || !limits.reserve(*total)) return fail(memory_limit_error());
  return Unit{};
}

// The reader premultiplies colour by alpha, except for gray with alpha, whose samples
// it passes on as stored.
bool output_premultiplied(const TIFFRGBAImage& img) {
  if (img.alpha == EXTRASAMPLE_ASSOCALPHA) return true;
  const bool gray =
      img.photometric == PHOTOMETRIC_MINISBLACK || img.photometric == PHOTOMETRIC_MINISWHITE;
  return img.alpha == EXTRASAMPLE_UNASSALPHA && !gray;
}

void unpremultiply(std::span<uint8_t> rgba) {
  for (size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 0 || a == 255) continue;
    for (size_t c = i; c < i + 3; ++c) {
      rgba[c] = static_cast<uint8_t>(std::min(255u, (rgba[c] * 255u + a / 2) / a));
    }
  }
}

// The raster holds 32-bit words with red in the low byte: R, G, B, A in memory only on
// little-endian machines.
void words_to_bytes(std::span<uint8_t> rgba) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i + 4 <= rgba.size(); i += 4) {
      std::swap(rgba[i], rgba[i + 3]);
      std::swap(rgba[i + 1], rgba[i + 2]);
    }
  }
}

}  // namespace

CodecResult<DecodedImage> read_rgba(TIFF* tif, uint32_t width, uint32_t height, TiffSource& source,
                                    Limits& limits) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) return fail(decoding_error(SourceFormat::Tiff, message));
  IMGBIND_RETURN_IF_ERROR(reserve_work_buffers(tif, limits));
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image,
                           allocate_image(ColorType::Rgba8, width, height, limits));
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 1, message)) {
    return fail(decoding_error(SourceFormat::Tiff, message));
  }
  // Asking for the file's own orientation keeps the rows as stored.
  img.req_orientation = img.orientation;
  const std::span<uint8_t> pixels = image_bytes(image);
  const int ok = TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(pixels.data()), width, height);
  const bool premultiplied = output_premultiplied(img);
  TIFFRGBAImageEnd(&img);
  if (!ok) return fail(tiff_error(source, "cannot read the image data"));
  words_to_bytes(pixels);
  if (premultiplied) unpremultiply(pixels);
  return image;
}

}  // namespace imgbind::codec::tiff
