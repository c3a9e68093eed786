#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transformer/svg/render_cost.h"
#include "transformer/svg/render_options.h"

namespace imgbind::transformer::svg {

// A picture inside a picture inside the document is as deep as embedding goes.
inline constexpr int kMaxNestedSvgDepth = 3;

// Shared by a document and every picture embedded in it, at any depth.
struct PictureBudget {
  // What the decoded pictures may still take, at 4 bytes a pixel.
  uint64_t bytes_left = 0;
  int depth = 0;
};

struct EmbeddedPicture {
  std::string href;
  RenderCost cost;  // of drawing an embedded document
};

// The `href` to write for a `data:` picture of an `image` or `feImage` element, or
// absent to drop it: only PNG and JPEG pictures whose header reads and whose pixels fit
// the budget, and SVG documents, rewritten the same way as the one they sit in (up to
// kMaxNestedSvgDepth). The system's other image loaders are never reached.
std::optional<EmbeddedPicture> embedded_picture(std::string_view href,
                                                const SvgRenderOptions& options,
                                                PictureBudget& budget);

}  // namespace imgbind::transformer::svg
