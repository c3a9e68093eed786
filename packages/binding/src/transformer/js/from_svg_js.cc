/*
 * Turns SVG text or bytes from JavaScript into a new Transformer whose source is already decoded.
 * The document and the optional background are read first, the SVG is rendered at once on the
 * calling thread, and the RGBA raster is moved into a DecodedImage. A render failure therefore
 * surfaces in this call and not in a later output method.
 */
#include "transformer/js/from_svg_js.h"

#include <string>

#include "registration/napi/bytes.h"
#include "registration/napi/call_args.h"
#include "registration/napi/callback.h"
#include "registration/napi/convert.h"
#include "transformer/js/transformer_object.h"
#include "transformer/svg/render_svg.h"

namespace imgbind::transformer {

namespace {

using napi::JsResult;

// Argument 0: SVG text, or its bytes (plain or gzip), borrowed for the call.
struct SvgInput {
  std::string text;
  std::span<const uint8_t> bytes;
  bool is_string = false;
};

JsResult<SvgInput> read_svg_input(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  // A string that can't be read falls through to the typed-array test, so both kinds of failure
  // end in the one union error below.
  if (napi_typeof(env, value, &type) == napi_ok && type == napi_string) {
    auto text = napi::read_string(env, value);
    if (text.ok()) {
      SvgInput input;
      input.text = std::move(text).value();
      input.is_string = true;
      return input;
    }
  }
  if (napi::check_is_typed_array(env, value).ok()) {
    auto bytes = napi::borrow_uint8_array_bytes(env, value);
    if (bytes.ok()) return SvgInput{{}, bytes.value(), false};
  }
  return napi::fail_with(Status::InvalidArg,
                         "Value is non of these types `String`, `Uint8Array`, ");
}

JsResult<svg::SvgOptions> read_background(napi_env env, napi_value value) {
  IMGBIND_ASSIGN_OR_RETURN(bool absent, napi::is_nullish(env, value));
  svg::SvgOptions options;
  // undefined and null leave `background` at its default; another value must read as a string or
  // the call fails.
  if (!absent) {
    IMGBIND_ASSIGN_OR_RETURN(options.background, napi::read_string(env, value));
  }
  return options;
}

}  // namespace

napi_value transformer_from_svg(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<2>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(SvgInput input, read_svg_input(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(svg::SvgOptions options, read_background(env, call[1]));
    // read_string of the background runs no JavaScript, so the borrowed bytes are intact.
    std::span<const uint8_t> document =
        input.is_string
            ? std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(input.text.data()),
                                       input.text.size())
            : input.bytes;
    // `document` may point into `input.text`, so `input` has to outlive this render. The flag
    // tells the renderer whether it was given text or bytes that may be gzip.
    auto raster = svg::render_svg(document, input.is_string, options);
    if (!raster.ok()) return raster.take_failure();
    DecodedImage image;
    image.layout = ColorType::Rgba8;
    image.width = raster.value().width;
    image.height = raster.value().height;
    image.samples = std::move(raster.value().rgba);
    return new_transformer_instance(env, source_from_image(std::move(image)));
  });
}

}  // namespace imgbind::transformer
