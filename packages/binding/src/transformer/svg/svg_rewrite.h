#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "transformer/svg/canvas_size.h"
#include "transformer/svg/document_size.h"
#include "transformer/svg/render_cost.h"
#include "transformer/svg/render_options.h"
#include "transformer/svg/svg_error.h"

namespace imgbind::transformer::svg {

// A document with more elements than this fails, before the renderer spends seconds on
// it; every element that a reference draws again counts again. Real illustrations stay
// far below.
inline constexpr uint64_t kMaxSvgElements = 50'000;
// Internal entities can multiply a small text; the rewritten document may not outgrow this.
inline constexpr size_t kMaxRewrittenSvgBytes = size_t{64} << 20;

// The document as the renderer gets it, the size read from its root and the work that
// drawing it takes, its embedded pictures' included.
struct RewrittenSvg {
  std::string xml;
  DocumentSize size;
  RenderCost cost;
};

struct PictureBudget;

// Parses UTF-8 XML text (whatever its declaration says; a byte order mark is skipped) and
// writes it out again for the renderer with:
// - no DTD, comments or processing instructions; internal entities expanded, external
//   ones (files, URLs) never loaded;
// - no text elements (the font catalogue has no faces, so text draws nothing);
// - no `href` other than a same-document fragment, or a PNG, JPEG or SVG `data:` picture
//   on an `image` or `feImage` (see embedded_picture.h), and no `xml:base`;
// - filter primitives bounded (filter_bounds.h): a filter holding one that the renderer
//   cannot draw is emptied, so that it draws nothing, as the renderer does with a
//   primitive in error;
// - a root `svg` whose width, height and view box are the pixel size worked out here.
// The canvas of that size and the decoded embedded pictures share `max_canvas_bytes`.
// More than kMaxSvgElements drawn elements fail with ElementsLimitReached, more than
// kMaxFilterPasses of filter work with ParsingFailed.
Result<RewrittenSvg, SvgError> rewrite_svg(std::string_view text, const SvgRenderOptions& options,
                                           uint64_t max_canvas_bytes = kMaxCanvasBytes);

// The same for a document embedded as a picture: it is drawn at its own size, and its
// pictures take from the budget of the document it sits in.
Result<RewrittenSvg, SvgError> rewrite_embedded_svg(std::string_view text,
                                                    const SvgRenderOptions& options,
                                                    PictureBudget& budget);

}  // namespace imgbind::transformer::svg
