/*
 * Holds the numeric codes and option records that pass from JavaScript to the image operations. An
 * empty optional means the caller gave no value, which stays distinct from an explicit 0 or false
 * until the operation picks its default.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace imgbind {

enum class ChromaSubsampling : uint8_t { Yuv444 = 0, Yuv422 = 1, Yuv420 = 2, Yuv400 = 3 };
// Not interchangeable with ResizeFilterType: CatmullRom is 3 here but 2 there, and Lanczos3 is 5
// here but 4 there, so a cast between them would select another filter.
enum class FastResizeFilter : uint8_t {
  Box = 0,
  Bilinear = 1,
  Hamming = 2,
  CatmullRom = 3,
  Mitchell = 4,
  Lanczos3 = 5
};
enum class ResizeFit : uint8_t { Cover = 0, Fill = 1, Inside = 2 };
enum class CompressionType : uint8_t { Default = 0, Fast = 1, Best = 2 };
enum class FilterType : uint8_t { NoFilter = 0, Sub = 1, Up = 2, Avg = 3, Paeth = 4, Adaptive = 5 };
// Agrees with FilterType for 0 to 4 only; 5 is MinSum here and Adaptive there.
enum class PngRowFilter : uint8_t {
  None = 0,
  Sub = 1,
  Up = 2,
  Average = 3,
  Paeth = 4,
  MinSum = 5,
  Entropy = 6,
  Bigrams = 7,
  BigEnt = 8,
  Brute = 9
};
// Numbered from 1 like the EXIF orientation tag, so a zero-initialised value names no orientation.
enum class Orientation : uint8_t {
  Horizontal = 1,
  MirrorHorizontal = 2,
  Rotate180 = 3,
  MirrorVertical = 4,
  MirrorHorizontalAndRotate270Cw = 5,
  Rotate90Cw = 6,
  MirrorHorizontalAndRotate90Cw = 7,
  Rotate270Cw = 8
};
enum class ResizeFilterType : uint8_t {
  Nearest = 0,
  Triangle = 1,
  CatmullRom = 2,
  Gaussian = 3,
  Lanczos3 = 4
};

// Option records as read from JavaScript: every field optional, defaults applied by the
// operation that uses them.
struct AvifConfig {
  std::optional<uint32_t> quality;
  std::optional<uint32_t> alpha_quality;
  std::optional<uint32_t> speed;
  std::optional<uint32_t> threads;
  std::optional<ChromaSubsampling> chroma_subsampling;
};

struct PngEncodeOptions {
  std::optional<CompressionType> compression_type;
  std::optional<FilterType> filter_type;
};

struct JpegCompressOptions {
  // Absent or 100 selects the lossless transcode; another value, such as 80, selects a re-encode.
  std::optional<uint32_t> quality;
  // Read on the lossless path only, where absent counts as true.
  std::optional<bool> optimize_scans;
};

struct PNGLosslessOptions {
  std::optional<bool> fix_errors;
  std::optional<bool> force;
  std::optional<std::vector<PngRowFilter>> filter;  // array order, duplicates kept
  std::optional<bool> bit_depth_reduction;
  std::optional<bool> color_type_reduction;
  std::optional<bool> palette_reduction;
  std::optional<bool> grayscale_reduction;
  std::optional<bool> idat_recoding;
  std::optional<bool> strip;
};

struct PngQuantOptions {
  std::optional<uint32_t> min_quality;
  std::optional<uint32_t> max_quality;
  std::optional<uint32_t> speed;
  std::optional<uint32_t> posterization;
};

}  // namespace imgbind
