/*
 * Decides whether a `data:` picture may stay in the document and writes the `href` that replaces
 * it. The parsed media type picks the path: rasters have just their size read from the header,
 * while SVG documents are rewritten first and then measured. Both paths charge their pixels to the
 * caller's budget, which nested documents share, so the order of pictures decides which ones still
 * fit. Any failure yields an absent result.
 */
#include "transformer/svg/embedded_picture.h"

#include <span>

#include "codec/jpeg/jpeg_size.h"
#include "codec/png/reader.h"
#include "common/checked_math.h"
#include "transformer/svg/canvas_size.h"
#include "transformer/svg/data_url.h"
#include "transformer/svg/svg_rewrite.h"
#include "transformer/svg/svg_text.h"

namespace imgbind::transformer::svg {

namespace {

std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Charges a picture at 4 bytes a pixel: 1000 by 500 takes 2,000,000. A product that is absent or
// too large is refused and leaves the budget untouched.
bool take(PictureBudget& budget, uint64_t width, uint64_t height) {
  const auto bytes = checked_mul(width, height, 4);
  if (!bytes || *bytes > budget.bytes_left) return false;
  budget.bytes_left -= *bytes;
  return true;
}

std::optional<EmbeddedPicture> raster(const DataUrl& url, bool png, PictureBudget& budget) {
  uint64_t width = 0;
  uint64_t height = 0;
  if (png) {
    auto info = codec::png::read_png_info(as_bytes(url.bytes));
    if (!info.ok()) return std::nullopt;
    width = info->header.width;
    height = info->header.height;
  } else {
    auto size = codec::jpeg::read_jpeg_size(as_bytes(url.bytes));
    if (!size) return std::nullopt;
    width = size->width;
    height = size->height;
  }
  if (!take(budget, width, height)) return std::nullopt;
  // The picture's bytes are kept as they are, but the media type is written in one spelling.
  return EmbeddedPicture{make_data_url(png ? "image/png" : "image/jpeg", url.bytes), {}};
}

std::optional<EmbeddedPicture> document(const DataUrl& url, const SvgRenderOptions& options,
                                        PictureBudget& budget) {
  if (budget.depth >= kMaxNestedSvgDepth) return std::nullopt;
  auto text = svg_text_from_bytes(as_bytes(url.bytes));
  if (!text.ok()) return std::nullopt;
  // Raised just around the nested call and lowered before its result is checked, so a failed
  // document does not make its later siblings look deeper.
  ++budget.depth;
  auto nested = rewrite_embedded_svg(text->view(), options, budget);
  --budget.depth;
  if (!nested.ok()) return std::nullopt;
  // Drawn once at its own size, then scaled like a raster picture.
  if (!take(budget, whole_pixels(nested->size.width), whole_pixels(nested->size.height))) {
    return std::nullopt;
  }
  return EmbeddedPicture{make_data_url("image/svg+xml", nested->xml), nested->cost};
}

}  // namespace

std::optional<EmbeddedPicture> embedded_picture(std::string_view href,
                                                const SvgRenderOptions& options,
                                                PictureBudget& budget) {
  auto url = parse_data_url(href, kMaxRewrittenSvgBytes);
  if (!url) return std::nullopt;
  // Exact comparison is enough, as parsing has already lowered and trimmed the media type.
  if (url->media_type == "image/png") return raster(*url, true, budget);
  // Many tools write the second spelling.
  if (url->media_type == "image/jpeg" || url->media_type == "image/jpg") {
    return raster(*url, false, budget);
  }
  if (url->media_type == "image/svg+xml") return document(*url, options, budget);
  return std::nullopt;
}

}  // namespace imgbind::transformer::svg
