/*
 * Builds the property list of the JavaScript Transformer class. A constant table pairs each
 * JavaScript name with its N-API callback and a kind, and transformer_members turns the rows into
 * ClassProperty values in table order. No callback runs here, only its address is stored, so
 * exposing another method takes a new row in the table and a declaration in one of the included
 * headers.
 */
#include "transformer/js/transformer_members.h"

#include "transformer/js/from_svg_js.h"
#include "transformer/js/metadata_js.h"
#include "transformer/js/outputs_js.h"
#include "transformer/js/raw_pixels_js.h"
#include "transformer/js/setters.h"
#include "transformer/js/transformer_object.h"

namespace imgbind::transformer {

namespace {

using registration::ClassProperty;

struct Member {
  const char* name;
  napi_callback callback;
  // Defaults to Instance, so a row names its kind only when it is static or the constructor.
  enum Kind { Instance, Static, Constructor } kind = Instance;
};

// In name order.
constexpr Member kMembers[] = {
    {"adjustContrast", transformer_adjust_contrast},
    {"avif", transformer_avif},
    {"avifSync", transformer_avif_sync},
    {"blur", transformer_blur},
    {"bmp", transformer_bmp},
    {"bmpSync", transformer_bmp_sync},
    {"brighten", transformer_brighten},
    {"constructor", transformer_constructor, Member::Constructor},
    {"crop", transformer_crop},
    {"farbfeld", transformer_farbfeld},
    {"farbfeldSync", transformer_farbfeld_sync},
    {"fastResize", transformer_fast_resize},
    {"filter3x3", transformer_filter3x3},
    {"fromRgbaPixels", transformer_from_rgba_pixels, Member::Static},
    {"fromSvg", transformer_from_svg, Member::Static},
    {"grayscale", transformer_grayscale},
    {"huerotate", transformer_huerotate},
    {"ico", transformer_ico},
    {"icoSync", transformer_ico_sync},
    {"invert", transformer_invert},
    {"jpeg", transformer_jpeg},
    {"jpegSync", transformer_jpeg_sync},
    {"metadata", transformer_metadata},
    {"metadataSync", transformer_metadata_sync},
    {"overlay", transformer_overlay},
    {"png", transformer_png},
    {"pngSync", transformer_png_sync},
    {"pnm", transformer_pnm},
    {"pnmSync", transformer_pnm_sync},
    {"rawPixels", transformer_raw_pixels},
    {"rawPixelsSync", transformer_raw_pixels_sync},
    {"resize", transformer_resize},
    {"rotate", transformer_rotate},
    {"tga", transformer_tga},
    {"tgaSync", transformer_tga_sync},
    {"tiff", transformer_tiff},
    {"tiffSync", transformer_tiff_sync},
    {"unsharpen", transformer_unsharpen},
    {"webp", transformer_webp},
    {"webpLossless", transformer_webp_lossless},
    {"webpLosslessSync", transformer_webp_lossless_sync},
    {"webpSync", transformer_webp_sync},
};

}  // namespace

// Builds a fresh vector on each call. Rows are passed on as they stand, with no check for a
// duplicate name.
std::vector<ClassProperty> transformer_members() {
  std::vector<ClassProperty> members;
  members.reserve(std::size(kMembers));
  for (const Member& m : kMembers) {
    ClassProperty property = registration::make_class_property(m.name);
    property.method = m.callback;
    // The constructor row takes the instance attributes too and is told apart by is_constructor
    // below: fromSvg gets kStaticMethod and false, blur gets kInstanceMethod and false,
    // constructor gets kInstanceMethod and true.
    property.attributes =
        m.kind == Member::Static ? registration::kStaticMethod : registration::kInstanceMethod;
    property.is_constructor = m.kind == Member::Constructor;
    members.push_back(std::move(property));
  }
  return members;
}

}  // namespace imgbind::transformer
