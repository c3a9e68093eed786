#pragma once

#include <memory>
#include <string_view>

#include "common/result.h"
#include "transformer/svg/document_size.h"
#include "transformer/svg/render_options.h"
#include "transformer/svg/rgba_canvas.h"
#include "transformer/svg/svg_error.h"

struct _RsvgHandle;

namespace imgbind::transformer::svg {

struct RsvgHandleDeleter {
  void operator()(_RsvgHandle* handle) const;
};
using RsvgHandlePtr = std::unique_ptr<_RsvgHandle, RsvgHandleDeleter>;

// Loads a document made by `rewrite_svg` into librsvg, with no base location.
Result<RsvgHandlePtr, SvgError> load_svg(std::string_view xml, const SvgRenderOptions& options);

// Draws the whole document over what the canvas holds: the document's size maps to
// `scale` × that size in canvas pixels, from the top-left corner. Large canvases are
// drawn in tiles, so that neither cairo's side limit nor the renderer's full-size
// intermediate layers come into play. A drawing failure keeps what was drawn.
void draw_svg(_RsvgHandle* handle, const DocumentSize& size, double scale, RgbaCanvas& canvas);

}  // namespace imgbind::transformer::svg
