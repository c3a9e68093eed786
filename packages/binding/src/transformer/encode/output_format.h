#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "common/options.h"

namespace imgbind::transformer {

inline constexpr uint32_t kDefaultQuality = 90;

// What an output method asks the encode step for, one record per variant.
namespace output {

// Absent fields stay absent; the encoder applies Default and NoFilter.
struct Png {
  std::optional<CompressionType> compression_type;
  std::optional<FilterType> filter_type;
};
struct Jpeg {
  uint32_t quality = kDefaultQuality;
};
struct Webp {
  uint32_t quality = kDefaultQuality;
};
struct WebpLossless {};
struct Avif {
  std::optional<AvifConfig> config;
};
struct Bmp {};
struct Ico {};
struct Tiff {};
struct Pnm {};
struct Tga {};
struct Farbfeld {};
struct RawPixels {};

}  // namespace output

using OutputFormat = std::variant<output::Png, output::Jpeg, output::Webp, output::WebpLossless,
                                  output::Avif, output::Bmp, output::Ico, output::Tiff, output::Pnm,
                                  output::Tga, output::Farbfeld, output::RawPixels>;

}  // namespace imgbind::transformer
