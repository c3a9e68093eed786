#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "registration/napi/binding_error.h"
#include "transformer/request/transform_args.h"
#include "transformer/source/image_source.h"

namespace imgbind::transformer {

// The native record behind one JavaScript Transformer. It never leaves the JavaScript
// thread; what tasks need they copy (the args) or share (the source).
struct Transformer {
  TransformArgs args;
  std::shared_ptr<ImageSource> source;
};

// A Transformer over a copy of `rgba` (at least width × 4 × height bytes), already decoded.
napi::JsResult<Transformer> source_from_rgba_pixels(std::span<const uint8_t> rgba, uint32_t width,
                                                    uint32_t height);

// A Transformer over an Rgba8 image that is already decoded (RGBA pixels, an SVG canvas).
Transformer source_from_image(DecodedImage image);

// A new JavaScript Transformer that owns `native`.
napi::JsResult<napi_value> new_transformer_instance(napi_env env, Transformer native);

// The record behind `this`; fails for anything that is no wrapped Transformer.
napi::JsResult<Transformer*> unwrap_transformer(napi_env env, napi_value this_arg);

napi_value transformer_constructor(napi_env env, napi_callback_info info);
napi_value transformer_from_rgba_pixels(napi_env env, napi_callback_info info);

}  // namespace imgbind::transformer
