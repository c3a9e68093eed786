#pragma once

// One function per fuzzed entry point, shared by the libFuzzer targets and the crasher
// replay test so that a saved input goes through exactly the code that failed on it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "codec/avif/avif_decoder.h"
#include "codec/decode.h"
#include "jpeg/transcode.h"
#include "png/quantise/first_frame.h"
#include "png/quantise/quantize_png.h"
#include "transformer/exif/ifd_parser.h"
#include "transformer/exif/read_exif.h"
#include "transformer/exif/value_text.h"
#include "transformer/geometry/resize_rules.h"
#include "transformer/pipeline/run_pipeline.h"
#include "transformer/source/decode_cache.h"
#include "transformer/source/decode_source.h"
#include "transformer/source/image_source.h"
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

// Takes the request's bytes from the front of the input; zeros once they run out.
class RequestBytes {
 public:
  explicit RequestBytes(Bytes bytes) : bytes_(bytes) {}

  uint8_t next() {
    if (bytes_.empty()) return 0;
    const uint8_t b = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return b;
  }
  // Mostly ordinary values, and the odd ones a caller may pass as well.
  float real() {
    static constexpr std::array<float, 8> kOdd = {0.0f,
                                                  -1.5f,
                                                  1e30f,
                                                  std::numeric_limits<float>::infinity(),
                                                  std::numeric_limits<float>::quiet_NaN(),
                                                  0.25f,
                                                  40.0f,
                                                  -0.0f};
    const uint8_t b = next();
    return b < 224 ? static_cast<float>(b) / 16.0f : kOdd[b % 8];
  }
  // A size of at most 127: blurs with a window as wide as the image cost its cube.
  uint32_t size() { return next() >> 1; }
  int32_t integer() { return static_cast<int32_t>(static_cast<int8_t>(next())) * 3; }
  int64_t position() {
    const uint8_t b = next();
    if (b == 0xFF) return std::numeric_limits<int64_t>::min();
    if (b == 0xFE) return std::numeric_limits<int64_t>::max();
    return static_cast<int8_t>(b) * 4;
  }
  Bytes rest() const { return bytes_; }

 private:
  Bytes bytes_;
};

inline bool flag(uint32_t flags, unsigned i) { return (flags >> i) & 1; }

// One of the enum's values, from a byte; follows the enum's table as it grows.
template <class E>
E pick(uint8_t b) {
  constexpr auto& entries = EnumTable<E>::entries;
  return static_cast<E>(entries[b % std::size(entries)].value);
}

template <class Request>
void read_resize(RequestBytes& in, Request& request) {
  request.width = in.size();
  if (const uint32_t height = in.size()) request.height = height;
  const uint8_t choice = in.next();
  if (choice & 0x80) request.filter = pick<typename decltype(request.filter)::value_type>(choice);
  if (choice & 0x40) request.fit = pick<ResizeFit>(choice >> 3);
}

// The option byte of the formats that take one.
inline void apply_option(transformer::output::Png& png, uint8_t option) {
  png.compression_type = pick<CompressionType>(option);
  png.filter_type = pick<FilterType>(option >> 2);
}
inline void apply_option(transformer::output::Jpeg& jpeg, uint8_t option) { jpeg.quality = option; }
inline void apply_option(transformer::output::Webp& webp, uint8_t option) { webp.quality = option; }
// The slowest settings take seconds an image under the sanitizers.
inline void apply_option(transformer::output::Avif& avif, uint8_t option) {
  AvifConfig config;
  config.speed = 8 + option % 3;
  config.threads = 1;
  config.quality = option;
  config.chroma_subsampling = pick<ChromaSubsampling>(option >> 6);
  avif.config = config;
}
template <class Format>
void apply_option(Format&, uint8_t) {}

template <size_t... I>
transformer::OutputFormat nth_format(uint8_t n, std::index_sequence<I...>) {
  const transformer::OutputFormat formats[] = {
      transformer::OutputFormat(std::in_place_index<I>)...};
  return formats[n % sizeof...(I)];
}

inline transformer::OutputFormat read_format(RequestBytes& in) {
  constexpr size_t kFormats = std::variant_size_v<transformer::OutputFormat>;
  transformer::OutputFormat format = nth_format(in.next(), std::make_index_sequence<kFormats>{});
  const uint8_t option = in.next();
  std::visit([option](auto& f) { apply_option(f, option); }, format);
  return format;
}

// The operations a Transformer records, from two bytes of flags and their values.
inline transformer::TransformArgs read_operations(RequestBytes& in) {
  transformer::TransformArgs args;
  const uint32_t ops = in.next() | uint32_t{in.next()} << 8;
  if (flag(ops, 0)) {
    args.rotate_requested = true;
    args.orientation = in.next() % 9;  // 0: from the EXIF data
  }
  if (flag(ops, 1)) read_resize(in, args.resize);
  if (flag(ops, 2)) read_resize(in, args.fast_resize);
  args.grayscale = flag(ops, 3);
  args.invert = flag(ops, 4);
  if (flag(ops, 5)) args.adjust_contrast = in.real() * 8.0f - 100.0f;
  if (flag(ops, 6)) args.blur = in.real();
  if (flag(ops, 7)) args.unsharpen = transformer::UnsharpenArgs{in.real(), in.integer()};
  if (flag(ops, 8)) {
    std::array<float, 9> kernel{};
    for (float& k : kernel) k = in.real() - 4.0f;
    args.filter3x3 = kernel;
  }
  if (flag(ops, 9)) args.brighten = in.integer();
  if (flag(ops, 10)) args.huerotate = in.integer() * 2;
  if (flag(ops, 11)) args.crop = transformer::CropArgs{in.size(), in.size(), in.size(), in.size()};
  if (flag(ops, 12)) {
    const int64_t x = in.position();
    const int64_t y = in.position();
    args.overlays.push_back({nullptr, x, y});
  }
  return args;
}

// The pixels the resizes leave of a source of `size`.
inline uint64_t resized_pixels(transformer::Size size, const transformer::TransformArgs& args) {
  if (args.resize.requested()) {
    const auto plan = transformer::plan_resize(size, args.resize);
    size = {plan.window.width, plan.window.height};
  }
  if (args.fast_resize.requested()) {
    size = transformer::plan_fast_resize(size, args.fast_resize).destination;
  }
  return uint64_t{size.width} * size.height;
}

// A whole output request: operations with sizes up to 127 and an output format, on a
// source of at most 128 × 128 pixels that the resizes leave no larger than that (larger
// images only cost time under the sanitizers; blurs of them take minutes).
// The input is the request (format, flags, values), then the source; an overlay takes
// the last bytes, as many as the request's last byte says (in 64ths of what is left).
inline void run_pipeline_request(Bytes bytes) {
  RequestBytes in(bytes);
  const transformer::OutputFormat format = read_format(in);
  transformer::TransformArgs args = read_operations(in);
  const uint8_t overlay_share = in.next();
  Bytes source_bytes = in.rest();
  if (!args.overlays.empty()) {
    const size_t overlay_size = source_bytes.size() * (overlay_share % 65) / 64;
    const Bytes overlay = source_bytes.last(overlay_size);
    source_bytes = source_bytes.first(source_bytes.size() - overlay_size);
    args.overlays[0].input = std::make_shared<transformer::OwnedSourceInput>(
        std::vector<uint8_t>(overlay.begin(), overlay.end()));
  }
  transformer::ImageSource source(std::make_shared<transformer::OwnedSourceInput>(
      std::vector<uint8_t>(source_bytes.begin(), source_bytes.end())));
  // The pipeline's own first step, here so that the size can be bounded; the run below
  // finds the image in the cache.
  const auto decoded =
      transformer::decode_source(source.input->bytes(), source.cache, args.rotate_requested);
  if (!decoded.ok()) return;
  const DecodedImage& image = *decoded.value();
  // The orientation, which may come from the EXIF data, is tried both ways.
  constexpr uint64_t kMaxPixels = 128 * 128;
  if (image.width > 128 || image.height > 128) return;
  if (resized_pixels({image.width, image.height}, args) > kMaxPixels ||
      resized_pixels({image.height, image.width}, args) > kMaxPixels) {
    return;
  }
  (void)transformer::run_pipeline(source, args, format);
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
    {"pipeline", run_pipeline_request},
};

}  // namespace imgbind::fuzz
