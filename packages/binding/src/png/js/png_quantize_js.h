#pragma once

#include <cstdint>
#include <vector>

#include "common/options.h"
#include "registration/napi/binding_error.h"
#include "registration/napi/bytes.h"

namespace imgbind::png {

// pngQuantizeSync(input, options): quantises at once on the JavaScript thread.
napi_value png_quantize_sync(napi_env env, napi_callback_info info);
// pngQuantize(input, options, signal): the same on the worker pool, as a Promise.
napi_value png_quantize(napi_env env, napi_callback_info info);

// The queued work of one pngQuantize call.
struct PngQuantTask {
  using Output = std::vector<uint8_t>;

  napi::TypedArrayRef input;
  PngQuantOptions options;

  napi::JsResult<Output> compute();
  napi::JsResult<napi_value> resolve(napi_env env, Output&& bytes);
  napi::BindingError reject(napi_env env, napi::BindingError&& error);
  void finally(napi_env env);
};

napi::JsResult<napi_value> create_function_pngQuantizeSync(napi_env env);
napi::JsResult<napi_value> create_function_pngQuantize(napi_env env);

}  // namespace imgbind::png
