#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/image.h"
#include "common/result.h"
#include "transformer/svg/canvas_size.h"

namespace imgbind::transformer::svg {

struct SvgOptions {
  // A CSS colour text that fills the canvas under the drawing; absent for none.
  std::optional<std::string> background;
  // Larger canvases fail; only the fuzz target lowers it, to keep its runs short.
  uint64_t max_canvas_bytes = kMaxCanvasBytes;
};

// Straight-alpha RGBA, 4 bytes a pixel, rows from the top, no padding.
struct SvgRaster {
  uint32_t width = 0;
  uint32_t height = 0;
  SampleVec<uint8_t> rgba;
};

// Draws an SVG document onto a canvas of its size, rounded and doubled until both sides
// reach 1000 pixels, the drawing scaled to fill it; text elements draw nothing. `input`
// is the document text when `input_is_string` is set (never inflated), otherwise its
// bytes, plain or gzip-compressed, which must be UTF-8.
//
// Every failure is "GenericFailure" with the text JavaScript shows:
//   "provided data has not an UTF-8 encoding", "provided data has a malformed GZip
//   content", "the maximum number of SVG elements has been reached", "SVG has an invalid
//   size", "SVG data parsing failed cause " + the XML parser's text,
//   "SVG canvas of <w> x <h> pixels exceeds the memory limit" (more than 512 MiB), or a
//   background colour error: "unexpected end of stream", "invalid value", "invalid
//   ident", "unexpected data at position <n>", "invalid number at position <n>",
//   "expected '<x>' not '<y>' at position <n>" (positions count characters from 1).
// The document is read and the canvas made before the colour is looked at, so a bad
// document with a bad colour reports the document.
//
// What the `fromSvg` glue does around it (2 arguments, `get_call_args`):
// 1. Argument 0: `napi_typeof`; for a string, `read_string` and input_is_string = true.
//    If `napi_typeof` fails, the value is no string, or `read_string` fails, drop that
//    error and try bytes: `check_is_typed_array`, then `borrow_uint8_array_bytes`
//    (borrowed, not referenced), input_is_string = false. If either fails, drop that error
//    too and fail with "InvalidArg" and the union text "Value is non of these types "
//    followed by "`String`, `Uint8Array`, " (each kind's name between backquotes, then a
//    comma and a blank; the first two names are the binding layer's). So a
//    Uint8ClampedArray, a number or undefined gives that text.
// 2. Argument 1: `napi_typeof`; its failure gives the optional conversion failure text
//    with that call's status. undefined or null: no background; any other value:
//    `read_string`, whose failure (text and status) is thrown as it is.
// 3. Call render_svg; a failure is thrown as it is.
// 4. `source_from_image` takes the raster's pixels, without a copy, as the source's
//    decoded Rgba8 image; then `new_transformer_instance`, whose failure is thrown.
Result<SvgRaster> render_svg(std::span<const uint8_t> input, bool input_is_string,
                             const SvgOptions& options);

}  // namespace imgbind::transformer::svg
