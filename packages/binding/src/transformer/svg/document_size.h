#pragma once

#include <optional>
#include <string_view>

#include "common/result.h"
#include "transformer/svg/render_options.h"
#include "transformer/svg/svg_error.h"
#include "transformer/svg/svg_length.h"

namespace imgbind::transformer::svg {

// The root element's attributes that decide the document's size; absent when missing.
struct RootSizeAttributes {
  std::optional<std::string_view> width;
  std::optional<std::string_view> height;
  std::optional<std::string_view> view_box;
};

// Width and height in pixels (positive and finite), and the view box that maps onto
// them: the root's own when valid, else 0 0 width height.
struct DocumentSize {
  float width = 0;
  float height = 0;
  ViewBox view_box;
};

// A missing or malformed width or height is 100%; percentages are of the view box, or of
// the default size without one. A size that is not positive and finite fails.
Result<DocumentSize, SvgError> document_size(const RootSizeAttributes& attributes,
                                             const SvgRenderOptions& options);

}  // namespace imgbind::transformer::svg
