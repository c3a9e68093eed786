#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/options.h"

namespace imgbind::png::optimise {

// The row filters to try, in the order given, each at most once.
class RowFilterSet {
 public:
  RowFilterSet() = default;
  RowFilterSet(std::initializer_list<PngRowFilter> filters);

  // Appends `filter` unless it is already present.
  void insert(PngRowFilter filter);
  void reserve(size_t n) { filters_.reserve(n); }

  bool empty() const { return filters_.empty(); }
  size_t size() const { return filters_.size(); }
  auto begin() const { return filters_.begin(); }
  auto end() const { return filters_.end(); }
  std::span<const PngRowFilter> values() const { return filters_; }

 private:
  std::vector<PngRowFilter> filters_;
};

// {None, Sub, Up, Average, Paeth}.
RowFilterSet default_row_filter_set();
// The values in list order; a repeated value keeps its first place.
RowFilterSet collect_row_filter_set(std::span<const PngRowFilter> filters);

// Which ancillary chunks are dropped. IHDR, PLTE, tRNS, IDAT and IEND are always written.
struct ChunkStripping {
  enum class Mode : uint8_t {
    None,    // keep everything
    Remove,  // drop the chunks named in `names`
    Safe,    // keep only what affects how the image looks, and the animation
    Keep,    // keep only the chunks named in `names`
    All,     // drop every ancillary chunk, the animation included
  };
  Mode mode = Mode::None;
  std::vector<std::string> names;  // four-letter chunk names, for Remove and Keep
};

struct PngOptimiserOptions {
  bool fix_errors = false;  // skip CRC checks
  bool force = false;       // return the result even when it is not smaller
  RowFilterSet filters;     // empty: the optimiser picks
  bool bit_depth_reduction = true;
  bool color_type_reduction = true;
  bool palette_reduction = true;
  bool grayscale_reduction = true;
  bool idat_recoding = true;
  ChunkStripping strip;
  // Candidates are ranked by trial compressions at level 7, or 8 when this is off.
  bool fast_evaluation = true;
  int deflate_level = 11;  // the final stream
  std::optional<std::chrono::milliseconds> timeout;
};

// Colours under fully transparent pixels are kept, 16-bit samples are narrowed only
// when nothing is lost, and the output is never interlaced unless an animation is kept.
PngOptimiserOptions make_default_optimiser_options();

}  // namespace imgbind::png::optimise
