#include "transformer/ops/overlay.h"

#include "transformer/ops/overlay_blend.h"
#include "transformer/source/decode_cache.h"
#include "transformer/source/decode_source.h"

namespace imgbind::transformer {

Result<Unit> apply_overlays(const TransformArgs& args, DecodedImage& image) {
  for (const OverlayItem& item : args.overlays) {
    // A cache of its own per item and run: overlays are never kept decoded.
    DecodeCache cache;
    const auto bytes = item.input ? item.input->bytes() : std::span<const uint8_t>{};
    IMGBIND_ASSIGN_OR_RETURN(const DecodedImage* top, decode_source(bytes, cache, true));
    IMGBIND_RETURN_IF_ERROR(draw_overlay(image, *top, item.x, item.y));
  }
  return Unit{};
}

}  // namespace imgbind::transformer
