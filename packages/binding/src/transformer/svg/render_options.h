#pragma once

#include <memory>

#include "transformer/svg/font_collection.h"

namespace imgbind::transformer::svg {

// How a document is read. There is no resources directory: relative and file references
// have nothing to resolve against, so only `data:` images load. Shapes, text and images
// keep the renderer's defaults (antialiased geometry, quality image scaling).
struct SvgRenderOptions {
  double dpi = 96;
  double font_size = 12;       // what `em` and `ex` on the root's size refer to
  double default_width = 100;  // for a document without a size of its own
  double default_height = 100;
  std::shared_ptr<const FontCollection> fonts;
};

// The defaults; the caller puts the shared catalogue in.
inline SvgRenderOptions default_svg_options() { return SvgRenderOptions{}; }

}  // namespace imgbind::transformer::svg
