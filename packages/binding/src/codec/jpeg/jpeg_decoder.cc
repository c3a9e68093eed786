#include <algorithm>
#include <climits>
#include <cstdint>

#include "codec/decoders.h"
#include "codec/jpeg/jpeg_error.h"
#include "common/checked_math.h"
#include "common/prefault.h"

namespace imgbind::codec {

namespace {

using jpeg::JpegErrorManager;

// State shared between decode_jpeg and the C-style steps that run under the error guard.
// Only plain data: a step may be left by longjmp at any library call.
struct DecodeJob {
  jpeg_decompress_struct* cinfo;
  const uint8_t* data;
  unsigned long size;
  bool supported_color;
  bool cmyk;
  bool inverted_cmyk;
  uint8_t* pixels;
  size_t row_bytes;
  bool complete;
};

void read_header_step(void* context) {
  auto& job = *static_cast<DecodeJob*>(context);
  jpeg_decompress_struct* cinfo = job.cinfo;
  jpeg_create_decompress(cinfo);
  jpeg::limit_jpeg_scans(*cinfo);
  jpeg_mem_src(cinfo, job.data, job.size);
  jpeg_read_header(cinfo, TRUE);
  job.supported_color = true;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo->out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      cinfo->out_color_space = JCS_EXT_RGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // The library turns YCCK into CMYK; the RGB conversion is ours.
      cinfo->out_color_space = JCS_CMYK;
      job.cmyk = true;
      // Adobe applications write CMYK with every sample inverted (0 = full ink).
      job.inverted_cmyk = cinfo->saw_Adobe_marker;
      break;
    default:
      job.supported_color = false;
      return;
  }
  jpeg_calc_output_dimensions(cinfo);
}

// Multiplies two 8-bit values as fractions of 255, rounded to nearest.
inline uint8_t mul255(unsigned a, unsigned b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// `cmyk` holds inverted samples (255 = no ink), so each channel is its own complement
// times the complement of black.
void inverted_cmyk_to_rgb(const uint8_t* cmyk, uint8_t* rgb, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const unsigned k = cmyk[3];
    rgb[0] = mul255(cmyk[0], k);
    rgb[1] = mul255(cmyk[1], k);
    rgb[2] = mul255(cmyk[2], k);
  }
}

void read_cmyk_rows(DecodeJob& job) {
  jpeg_decompress_struct* cinfo = job.cinfo;
  const uint32_t width = cinfo->output_width;
  // Freed with the decompressor, also when the library bails out.
  JSAMPARRAY row =
      (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width * 4, 1);
  while (cinfo->output_scanline < cinfo->output_height) {
    uint8_t* dst = job.pixels + size_t{cinfo->output_scanline} * job.row_bytes;
    if (jpeg_read_scanlines(cinfo, row, 1) != 1) return;
    if (!job.inverted_cmyk) {
      for (uint32_t i = 0; i < width * 4; ++i) row[0][i] = static_cast<uint8_t>(255 - row[0][i]);
    }
    inverted_cmyk_to_rgb(row[0], dst, width);
  }
  job.complete = true;
}

void read_direct_rows(DecodeJob& job) {
  constexpr unsigned kBatch = 16;
  jpeg_decompress_struct* cinfo = job.cinfo;
  JSAMPROW rows[kBatch];
  PrefaultAhead ahead(job.pixels, size_t{cinfo->output_height} * job.row_bytes);
  while (cinfo->output_scanline < cinfo->output_height) {
    const unsigned first = cinfo->output_scanline;
    const unsigned count = std::min(kBatch, cinfo->output_height - first);
    for (unsigned i = 0; i < count; ++i) rows[i] = job.pixels + size_t{first + i} * job.row_bytes;
    ahead.before_writing(size_t{first + count} * job.row_bytes);
    if (jpeg_read_scanlines(cinfo, rows, count) == 0) return;
  }
  job.complete = true;
}

// Once every row is out the image is complete; jpeg_finish_decompress would only read
// on to the end marker and could still fail on trailing junk, so it is not called.
void read_pixels_step(void* context) {
  auto& job = *static_cast<DecodeJob*>(context);
  jpeg_start_decompress(job.cinfo);
  if (job.cmyk) {
    read_cmyk_rows(job);
  } else {
    read_direct_rows(job);
  }
}

// Multi-scan files (progressive, or components in separate scans) keep every DCT
// coefficient of the image in memory until the last scan: 128 bytes per block.
CodecResult<Unit> reserve_coefficients(const jpeg_decompress_struct& cinfo, Limits& limits) {
  if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components) return Unit{};
  uint64_t total = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& comp = cinfo.comp_info[i];
    const uint64_t h = std::max(comp.h_samp_factor, 1);
    const uint64_t v = std::max(comp.v_samp_factor, 1);
    const uint64_t cols = (uint64_t{comp.width_in_blocks} + h - 1) / h * h;
    const uint64_t rows = (uint64_t{comp.height_in_blocks} + v - 1) / v * v;
    const auto bytes = checked_mul(cols, rows, DCTSIZE2 * sizeof(JCOEF));
    const auto sum = bytes ? checked_add(total, *bytes) : std::nullopt;
    if (!sum) return fail(memory_limit_error());
    total = *sum;
  }
  if (!limits.reserve(total)) return fail(memory_limit_error());
  return Unit{};
}

ImageError library_error(const JpegErrorManager& err) {
  return decoding_error(SourceFormat::Jpeg, jpeg::jpeg_error_text(err));
}

CodecResult<DecodedImage> run_decode(DecodeJob& job, JpegErrorManager& err, Limits& limits) {
  if (!jpeg::run_jpeg_step(err, read_header_step, &job)) return fail(library_error(err));
  if (!job.supported_color) {
    return fail(decoding_error(SourceFormat::Jpeg, "unsupported color space"));
  }
  const jpeg_decompress_struct& cinfo = *job.cinfo;
  const ColorType layout = cinfo.out_color_space == JCS_GRAYSCALE ? ColorType::L8 : ColorType::Rgb8;
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image,
                           allocate_image(layout, cinfo.output_width, cinfo.output_height, limits));
  IMGBIND_RETURN_IF_ERROR(reserve_coefficients(cinfo, limits));
  // mozjpeg's malloc-only memory backend ignores this (hence the reservation above);
  // it is set so that a backend that honours it stays inside the allowance. 0 = no limit.
  job.cinfo->mem->max_memory_to_use =
      static_cast<long>(std::clamp<uint64_t>(limits.max_alloc, 1, LONG_MAX));

  job.pixels = image_bytes(image).data();
  job.row_bytes = size_t{cinfo.output_width} * bytes_per_pixel(layout);
  if (!jpeg::run_jpeg_step(err, read_pixels_step, &job)) return fail(library_error(err));
  if (!job.complete) return fail(decoding_error(SourceFormat::Jpeg, "incomplete image data"));
  return image;
}

// Destroys the decompressor however run_decode ends; safe on one never created.
struct DecompressorGuard {
  jpeg_decompress_struct* cinfo;
  ~DecompressorGuard() { jpeg_destroy_decompress(cinfo); }
};

}  // namespace

CodecResult<DecodedImage> decode_jpeg(std::span<const uint8_t> bytes, Limits& limits) {
  JpegErrorManager err;
  jpeg::init_jpeg_error_manager(err);
  jpeg_decompress_struct cinfo{};
  cinfo.err = &err.pub;
  DecompressorGuard guard{&cinfo};
  DecodeJob job{};
  job.cinfo = &cinfo;
  job.data = bytes.data();
  job.size = static_cast<unsigned long>(bytes.size());
  return run_decode(job, err, limits);
}

}  // namespace imgbind::codec
