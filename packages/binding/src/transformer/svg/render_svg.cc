/*
 * Turns SVG input into a straight-alpha raster. Bytes are first decoded to text, a string is used
 * as it is; the text is rewritten, parsed by librsvg and drawn over a filled canvas. The size
 * found by the rewrite travels with the handle, because both the canvas and the drawing are
 * derived from it.
 */
#include "transformer/svg/render_svg.h"

#include <string_view>

#include "transformer/svg/canvas_size.h"
#include "transformer/svg/css_color.h"
#include "transformer/svg/font_collection.h"
#include "transformer/svg/render_options.h"
#include "transformer/svg/rgba_canvas.h"
#include "transformer/svg/rsvg_draw.h"
#include "transformer/svg/svg_rewrite.h"
#include "transformer/svg/svg_text.h"

namespace imgbind::transformer::svg {

namespace {

Error document_error(const SvgError& error) {
  return Error{Status::GenericFailure, svg_error_text(error)};
}

struct LoadedSvg {
  RsvgHandlePtr handle;
  DocumentSize size;
};

Result<LoadedSvg, SvgError> load_document(std::string_view text, const SvgRenderOptions& options,
                                          uint64_t max_canvas_bytes) {
  IMGBIND_ASSIGN_OR_RETURN(RewrittenSvg rewritten, rewrite_svg(text, options, max_canvas_bytes));
  // The rewritten text is gone after this function, so load_svg has to read it to the end before
  // returning, which it does.
  IMGBIND_ASSIGN_OR_RETURN(RsvgHandlePtr handle, load_svg(rewritten.xml, options));
  return LoadedSvg{std::move(handle), rewritten.size};
}

Result<LoadedSvg, SvgError> load_input(std::span<const uint8_t> input, bool input_is_string,
                                       const SvgRenderOptions& options, uint64_t max_canvas_bytes) {
  if (input_is_string) {
    return load_document(
        std::string_view(reinterpret_cast<const char*>(input.data()), input.size()), options,
        max_canvas_bytes);
  }
  // Owns the decoded text that the view below points into, so it has to live through the load.
  IMGBIND_ASSIGN_OR_RETURN(const SvgText text, svg_text_from_bytes(input));
  return load_document(text.view(), options, max_canvas_bytes);
}

}  // namespace

Result<SvgRaster> render_svg(std::span<const uint8_t> input, bool input_is_string,
                             const SvgOptions& options) {
  SvgRenderOptions render_options = default_svg_options();
  render_options.fonts = shared_font_collection();
  auto loaded = load_input(input, input_is_string, render_options, options.max_canvas_bytes);
  if (!loaded.ok()) return fail(document_error(loaded.error()));
  const DocumentSize size = loaded->size;

  IMGBIND_ASSIGN_OR_RETURN(const CanvasSize canvas_dims,
                           canvas_size(size.width, size.height, options.max_canvas_bytes));
  IMGBIND_ASSIGN_OR_RETURN(RgbaCanvas canvas, allocate_canvas(canvas_dims));
  // Used when no colour is given: the canvas comes unfilled, so it is cleared even then.
  Rgba8 background{0, 0, 0, 0};
  if (options.background) {
    auto color = parse_whole_css_color(*options.background);
    if (!color.ok()) {
      return fail(Error{Status::GenericFailure, color_parse_error_text(color.error())});
    }
    background = color.value();
  }
  fill_canvas(canvas, background);
  draw_svg(loaded->handle.get(), size, canvas_dims.scale, canvas);
  loaded->handle.reset();

  // Only after the last drawing call, which needs premultiplied pixels: red 17 at alpha 85 becomes
  // 17 × 255 / 85 = 51.
  to_straight_rgba(canvas.pixels);
  return SvgRaster{canvas.width, canvas.height, std::move(canvas.pixels)};
}

}  // namespace imgbind::transformer::svg
