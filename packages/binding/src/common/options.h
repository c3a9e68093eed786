/*
 * Declares the records that carry options from JavaScript to the operations, and the enums they
 * use. Each X-macro list is the single source of one enum's names and numbers, and
 * IMGBIND_DEFINE_ENUM expands it. The records wrap their fields in std::optional, so a value that
 * was left out stays distinct from an explicit 0 or false until an operation picks its default.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/enum_table.h"

namespace imgbind {

// The enums of the option records, one list of (name, number) each.
// clang-format off
#define IMGBIND_CHROMA_SUBSAMPLING(X) \
  X(Yuv444, 0)                        \
  X(Yuv422, 1)                        \
  X(Yuv420, 2)                        \
  X(Yuv400, 3)
#define IMGBIND_FAST_RESIZE_FILTER(X) \
  X(Box, 0)                           \
  X(Bilinear, 1)                      \
  X(Hamming, 2)                       \
  X(CatmullRom, 3)                    \
  X(Mitchell, 4)                      \
  X(Lanczos3, 5)
#define IMGBIND_RESIZE_FIT(X) \
  X(Cover, 0)                 \
  X(Fill, 1)                  \
  X(Inside, 2)
#define IMGBIND_COMPRESSION_TYPE(X) \
  X(Default, 0)                     \
  X(Fast, 1)                        \
  X(Best, 2)
#define IMGBIND_FILTER_TYPE(X) \
  X(NoFilter, 0)               \
  X(Sub, 1)                    \
  X(Up, 2)                     \
  X(Avg, 3)                    \
  X(Paeth, 4)                  \
  X(Adaptive, 5)
// Numbers 0 to 4 line up with those of FilterType, but 5 is MinSum here and Adaptive there, so the
// two enums are not interchangeable.
#define IMGBIND_PNG_ROW_FILTER(X) \
  X(None, 0)                      \
  X(Sub, 1)                       \
  X(Up, 2)                        \
  X(Average, 3)                   \
  X(Paeth, 4)                     \
  X(MinSum, 5)                    \
  X(Entropy, 6)                   \
  X(Bigrams, 7)                   \
  X(BigEnt, 8)                    \
  X(Brute, 9)
// The EXIF numbering: there is no 0.
#define IMGBIND_ORIENTATION(X)         \
  X(Horizontal, 1)                     \
  X(MirrorHorizontal, 2)               \
  X(Rotate180, 3)                      \
  X(MirrorVertical, 4)                 \
  X(MirrorHorizontalAndRotate270Cw, 5) \
  X(Rotate90Cw, 6)                     \
  X(MirrorHorizontalAndRotate90Cw, 7)  \
  X(Rotate270Cw, 8)
// Numbered differently from FastResizeFilter: CatmullRom is 2 here and 3 there, Lanczos3 is 4 here
// and 5 there. A number must not be carried from one enum to the other.
#define IMGBIND_RESIZE_FILTER_TYPE(X) \
  X(Nearest, 0)                       \
  X(Triangle, 1)                      \
  X(CatmullRom, 2)                    \
  X(Gaussian, 3)                      \
  X(Lanczos3, 4)
// clang-format on

IMGBIND_DEFINE_ENUM(ChromaSubsampling, "ChromaSubsampling", IMGBIND_CHROMA_SUBSAMPLING);
IMGBIND_DEFINE_ENUM(FastResizeFilter, "FastResizeFilter", IMGBIND_FAST_RESIZE_FILTER);
IMGBIND_DEFINE_ENUM(ResizeFit, "ResizeFit", IMGBIND_RESIZE_FIT);
IMGBIND_DEFINE_ENUM(CompressionType, "CompressionType", IMGBIND_COMPRESSION_TYPE);
IMGBIND_DEFINE_ENUM(FilterType, "FilterType", IMGBIND_FILTER_TYPE);
IMGBIND_DEFINE_ENUM(PngRowFilter, "PngRowFilter", IMGBIND_PNG_ROW_FILTER);
IMGBIND_DEFINE_ENUM(Orientation, "Orientation", IMGBIND_ORIENTATION);
IMGBIND_DEFINE_ENUM(ResizeFilterType, "ResizeFilterType", IMGBIND_RESIZE_FILTER_TYPE);

// A resize as JavaScript asks for it: absent (no resize), width only, or width and height.
template <class Filter>
struct ResizeRequest {
  std::optional<uint32_t> width;
  std::optional<uint32_t> height;  // only with a width
  std::optional<Filter> filter;
  std::optional<ResizeFit> fit;

  // The width alone decides: a request with only a height, filter or fit counts as no resize,
  // while a width of 0 still counts as one.
  bool requested() const { return width.has_value(); }
};

using ResizeOptions = ResizeRequest<ResizeFilterType>;
using FastResizeOptions = ResizeRequest<FastResizeFilter>;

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
  // Absent or exactly 100 selects the lossless transcode; any other value, 101 included, leads to
  // a decode and a re-encode.
  std::optional<uint32_t> quality;
  // Used only by the lossless transcode, where absent counts as true. An explicit false makes no
  // call there, so the encoder profile's own setting stays.
  std::optional<bool> optimize_scans;
};

struct PNGLosslessOptions {
  std::optional<bool> fix_errors;
  std::optional<bool> force;
  // An absent list and an empty one are different states here.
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
