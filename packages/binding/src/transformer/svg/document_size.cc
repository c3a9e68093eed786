/*
 * Turns the root element's width, height and view box texts into a pixel size and the user-space
 * rectangle that maps onto it. The view box is settled first, because a percentage side needs its
 * width or height as the base. Each side is then parsed, converted with the options' DPI or font
 * size, and narrowed to float before the final check.
 */
#include "transformer/svg/document_size.h"

#include <cmath>

namespace imgbind::transformer::svg {

namespace {

// At the default 96 dpi, 72pt gives 72 × 96 / 72 = 96 pixels; with a font size of 12, 2ex gives 2
// × 12 / 2 = 12.
double to_pixels(Length length, double percent_base, const SvgRenderOptions& options) {
  const double n = length.number;
  switch (length.unit) {
    case LengthUnit::None:
    case LengthUnit::Px:
      return n;
    case LengthUnit::Pt:
      return n * options.dpi / 72;
    case LengthUnit::Pc:
      return n * options.dpi / 6;
    case LengthUnit::Mm:
      return n * options.dpi / 25.4;
    case LengthUnit::Cm:
      return n * options.dpi / 2.54;
    case LengthUnit::In:
      return n * options.dpi;
    case LengthUnit::Em:
      return n * options.font_size;
    case LengthUnit::Ex:
      return n * options.font_size / 2;
    case LengthUnit::Percent:
      return n * percent_base / 100;
  }
  return n;
}

double side(const std::optional<std::string_view>& attribute, double percent_base,
            const SvgRenderOptions& options) {
  std::optional<Length> length;
  if (attribute) length = parse_length(*attribute);
  // With a view box 300 wide, a width of "abc" becomes 100 × 300 / 100 = 300.
  if (!length) length = Length{100, LengthUnit::Percent};
  return to_pixels(*length, percent_base, options);
}

bool positive_finite(float v) { return std::isfinite(v) && v > 0; }

}  // namespace

Result<DocumentSize, SvgError> document_size(const RootSizeAttributes& attributes,
                                             const SvgRenderOptions& options) {
  std::optional<ViewBox> view_box;
  if (attributes.view_box) view_box = parse_view_box(*attributes.view_box);
  const double base_w = view_box ? view_box->width : options.default_width;
  const double base_h = view_box ? view_box->height : options.default_height;

  DocumentSize size;
  size.width = static_cast<float>(side(attributes.width, base_w, options));
  size.height = static_cast<float>(side(attributes.height, base_h, options));
  // Checked after narrowing: 1e-60 is positive as a double but 0 as a float.
  if (!positive_finite(size.width) || !positive_finite(size.height)) {
    return fail(SvgError{SvgErrorKind::InvalidSize, {}});
  }
  size.view_box = view_box ? *view_box : ViewBox{0, 0, size.width, size.height};
  return size;
}

}  // namespace imgbind::transformer::svg
