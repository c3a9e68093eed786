/*
 * Loads a rewritten document into librsvg and paints it through cairo. load_svg prepares logging
 * and fonts before parsing and returns an owning handle; draw_svg then covers the canvas tile by
 * tile, rendering the whole document once for each tile onto a window of the same pixels.
 */
#include "transformer/svg/rsvg_draw.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>

#include "transformer/svg/no_system_fonts.h"
#include "transformer/svg/quiet_logs.h"

namespace imgbind::transformer::svg {

namespace {

constexpr uint32_t kTileSide = 4096;

struct ObjectDeleter {
  void operator()(void* object) const { g_object_unref(object); }
};

void draw_tile(RsvgHandle* handle, const RsvgRectangle& viewport, double scale, RgbaCanvas& canvas,
               uint32_t x0, uint32_t y0) {
  // Tiles at the right and bottom edges shrink: a width of 5000 gives 4096, then 904.
  const uint32_t w = std::min(kTileSide, canvas.width - x0);
  const uint32_t h = std::min(kTileSide, canvas.height - y0);
  // The surface writes straight into the canvas; with the full canvas stride, each row steps over
  // the neighbouring tiles.
  uint8_t* origin = canvas.pixels.data() + y0 * canvas.stride() + size_t{x0} * 4;
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(origin, CAIRO_FORMAT_ARGB32, static_cast<int>(w),
                                          static_cast<int>(h), static_cast<int>(canvas.stride()));
  cairo_t* cr = cairo_create(surface);
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
    // Set before the scale, so that the offset counts canvas pixels and is not multiplied by it.
    cairo_translate(cr, -static_cast<double>(x0), -static_cast<double>(y0));
    cairo_scale(cr, scale, scale);
    GError* error = nullptr;
    if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) g_clear_error(&error);
  }
  cairo_destroy(cr);
  // Ends cairo's use of the canvas memory, which the surface only borrows.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

}  // namespace

void RsvgHandleDeleter::operator()(_RsvgHandle* handle) const { g_object_unref(handle); }

Result<RsvgHandlePtr, SvgError> load_svg(std::string_view xml, const SvgRenderOptions& options) {
  silence_renderer_logs();
  use_no_system_fonts();
  // Borrows the text without copying it; the synchronous load below finishes with it before this
  // function returns.
  std::unique_ptr<GInputStream, ObjectDeleter> stream(
      g_memory_input_stream_new_from_data(xml.data(), static_cast<gssize>(xml.size()), nullptr));
  GError* error = nullptr;
  RsvgHandlePtr handle(rsvg_handle_new_from_stream_sync(stream.get(), nullptr,
                                                        RSVG_HANDLE_FLAGS_NONE, nullptr, &error));
  if (!handle) {
    SvgError failure{SvgErrorKind::ParsingFailed, error ? error->message : "unreadable document"};
    g_clear_error(&error);
    return fail(std::move(failure));
  }
  rsvg_handle_set_dpi(handle.get(), options.dpi);
  return handle;
}

void draw_svg(_RsvgHandle* handle, const DocumentSize& size, double scale, RgbaCanvas& canvas) {
  const RsvgRectangle viewport{0, 0, size.width, size.height};
  for (uint32_t y0 = 0; y0 < canvas.height; y0 += kTileSide) {
    for (uint32_t x0 = 0; x0 < canvas.width; x0 += kTileSide) {
      draw_tile(handle, viewport, scale, canvas, x0, y0);
    }
  }
}

}  // namespace imgbind::transformer::svg
