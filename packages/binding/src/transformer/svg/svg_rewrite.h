#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "transformer/svg/document_size.h"
#include "transformer/svg/render_options.h"
#include "transformer/svg/svg_error.h"

namespace imgbind::transformer::svg {

// A document with more elements than this fails, before the renderer spends seconds on it.
inline constexpr uint64_t kMaxSvgElements = 1'000'000;
// Internal entities can multiply a small text; the rewritten document may not outgrow this.
inline constexpr size_t kMaxRewrittenSvgBytes = size_t{64} << 20;

// The document as the renderer gets it, and the size read from its root.
struct RewrittenSvg {
  std::string xml;
  DocumentSize size;
};

// Parses UTF-8 XML text (whatever its declaration says) and writes it out again for the
// renderer with:
// - no DTD, comments or processing instructions; internal entities expanded, external
//   ones (files, URLs) never loaded;
// - no text elements (the font catalogue has no faces, so text draws nothing);
// - no `href` other than a same-document fragment or a `data:` URL, and no `xml:base`;
// - a root `svg` whose width, height and view box are the pixel size worked out here.
Result<RewrittenSvg, SvgError> rewrite_svg(std::string_view text, const SvgRenderOptions& options);

}  // namespace imgbind::transformer::svg
