#pragma once

// One function per fuzzed entry point, shared by the libFuzzer targets and the crasher
// replay test so that a saved input goes through exactly the code that failed on it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/avif/avif_decoder.h"
#include "codec/decode.h"
#include "jpeg/transcode.h"
#include "png/quantise/first_frame.h"
#include "png/quantise/quantize_png.h"
#include "transformer/exif/ifd_parser.h"
#include "transformer/exif/read_exif.h"
#include "transformer/exif/value_text.h"
#include "transformer/source/decode_cache.h"
#include "transformer/source/decode_source.h"
#include "transformer/svg/render_svg.h"

namespace imgbind::fuzz {

using Bytes = std::span<const uint8_t>;

// Headers that promise images up to the real limit cost seconds each under the
// sanitizers (the buffers' element loops stay in instrumented code) while taking the
// same paths as small ones; a lower allowance keeps the runs fast.
inline void decode_as(Bytes bytes, SourceFormat format) {
  (void)codec::decode_image_from_memory(bytes, format, codec::Limits{uint64_t{64} << 20});
}

inline void run_png(Bytes bytes) { decode_as(bytes, SourceFormat::Png); }
inline void run_jpeg(Bytes bytes) { decode_as(bytes, SourceFormat::Jpeg); }
inline void run_webp(Bytes bytes) { decode_as(bytes, SourceFormat::WebP); }
inline void run_tiff(Bytes bytes) { decode_as(bytes, SourceFormat::Tiff); }
inline void run_pnm(Bytes bytes) { decode_as(bytes, SourceFormat::Pnm); }
inline void run_dds(Bytes bytes) { decode_as(bytes, SourceFormat::Dds); }
inline void run_hdr(Bytes bytes) { decode_as(bytes, SourceFormat::Hdr); }

// Both readers share the bitmap code; an ICO directory leads into it too.
inline void run_bmp_ico(Bytes bytes) {
  decode_as(bytes, SourceFormat::Bmp);
  decode_as(bytes, SourceFormat::Ico);
}

inline void run_avif(Bytes bytes) { (void)codec::decode_avif(bytes); }

// Signature detection, EXIF and pixels, then a second call that reads the cache.
inline void run_decode_source(Bytes bytes) {
  transformer::DecodeCache cache;
  (void)transformer::decode_source(bytes, cache, true);
  (void)transformer::decode_source(bytes, cache, true);
}

inline void run_exif(Bytes bytes) {
  std::vector<std::string> warnings;
  auto entries = exif::parse_exif_ifds(bytes, warnings);
  if (entries.ok()) {
    for (size_t i = 0; i < entries.value().size(); ++i) {
      (void)exif::exif_entry_text(entries.value(), i);
    }
  }
  (void)exif::read_exif(bytes, SourceFormat::Jpeg, [](std::string_view) {});
}

// The last byte says how the rest splits: its low five bits are the length of the
// background colour text before it (0: no background), its top bit whether the
// document is passed as a string. Canvases up to the real limit take seconds under the
// sanitizers; a smaller one still reaches every path.
inline void run_svg(Bytes bytes) {
  if (bytes.empty()) return;
  const uint8_t control = bytes.back();
  bytes = bytes.first(bytes.size() - 1);
  transformer::svg::SvgOptions options;
  options.max_canvas_bytes = uint64_t{16} << 20;
  const size_t colour_size = std::min<size_t>(control & 0x1f, bytes.size());
  if (colour_size > 0) {
    const auto colour = bytes.last(colour_size);
    options.background.emplace(colour.begin(), colour.end());
    bytes = bytes.first(bytes.size() - colour_size);
  }
  (void)transformer::svg::render_svg(bytes, (control & 0x80) != 0, options);
}

// Odd sizes ask for the scan optimisation, even ones leave the default.
inline void run_jpeg_transcode(Bytes bytes) {
  const std::optional<bool> optimize_scans =
      bytes.size() % 2 ? std::optional<bool>(true) : std::nullopt;
  (void)jpeg::transcode_jpeg_lossless(bytes, optimize_scans);
}

// The quantiser's own PNG reading; small frames go on through the quantiser and the
// palette writer with settings taken from the last byte (quantising is slow for large
// frames and no bolder with them).
inline void run_png_quantise(Bytes bytes) {
  auto frame = png::quantise::read_first_frame(bytes);
  if (!frame.ok() || bytes.empty()) return;
  const auto& header = frame.value().header;
  if (uint64_t(header.width) * header.height > (uint64_t(1) << 14)) return;
  const uint8_t control = bytes.back();
  PngQuantOptions options;
  options.speed = 6 + control % 5;
  if (control & 0x10) options.min_quality = control & 0x0f;
  if (control & 0x20) options.max_quality = 100 - (control >> 6);
  if (control & 0x40) options.posterization = control % 5;
  (void)png::quantize_png(bytes, options);
}

struct EntryPoint {
  std::string_view target;  // the fuzzer's name without "_fuzzer"; the crasher folder
  void (*run)(Bytes);
};

// The PNG optimiser has a target of its own, outside this table.
inline constexpr EntryPoint kEntryPoints[] = {
    {"png", run_png},
    {"jpeg", run_jpeg},
    {"webp", run_webp},
    {"tiff", run_tiff},
    {"bmp_ico", run_bmp_ico},
    {"pnm", run_pnm},
    {"dds", run_dds},
    {"hdr", run_hdr},
    {"avif", run_avif},
    {"decode_source", run_decode_source},
    {"exif", run_exif},
    {"svg", run_svg},
    {"jpeg_transcode", run_jpeg_transcode},
    {"png_quantise", run_png_quantise},
};

}  // namespace imgbind::fuzz
