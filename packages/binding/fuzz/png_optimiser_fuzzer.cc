// Feeds arbitrary bytes to the PNG optimiser with CRC checks off (mutations break every
// CRC), with each row filter strategy in turn and every stripping mode.

#include <cstddef>
#include <cstdint>
#include <span>

#include "png/optimise/optimiser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace imgbind::png::optimise;
  const std::span<const uint8_t> bytes(data, size);
  // Headers that promise huge images only exercise the allocation limit, slowly.
  if (size >= 24) {
    const uint64_t width = uint64_t(data[16]) << 24 | data[17] << 16 | data[18] << 8 | data[19];
    const uint64_t height = uint64_t(data[20]) << 24 | data[21] << 16 | data[22] << 8 | data[23];
    if (width * height > (uint64_t(1) << 20)) return 0;
  }
  PngOptimiserOptions options = make_default_optimiser_options();
  options.fix_errors = true;
  options.force = size % 2 == 0;
  options.filters = {static_cast<imgbind::PngRowFilter>(size % 10)};
  options.strip.mode = static_cast<ChunkStripping::Mode>((size / 10) % 5);
  options.deflate_level = 6;
  auto out = optimise_png(bytes, options);
  // A result that shows other pixels is a fault of the optimiser.
  if (out.ok() && out.value().pixels_differed) __builtin_trap();
  return 0;
}
