#pragma once

#include "common/options.h"
#include "registration/napi/binding_error.h"

namespace imgbind::registration {

// Each reader takes the call's option argument as fetched (undefined when missing).
// undefined and null read as a record with every field absent; any other value is read
// as an object, field by field in the record's order, and the first failing field ends
// the reading with " on <Record>.<field>" appended.
napi::JsResult<AvifConfig> read_AvifConfig(napi_env env, napi_value value);
napi::JsResult<PngEncodeOptions> read_PngEncodeOptions(napi_env env, napi_value value);
napi::JsResult<JpegCompressOptions> read_JpegCompressOptions(napi_env env, napi_value value);
napi::JsResult<PNGLosslessOptions> read_PNGLosslessOptions(napi_env env, napi_value value);
napi::JsResult<PngQuantOptions> read_PngQuantOptions(napi_env env, napi_value value);

// The object forms of the resize setters' arguments. The value is read as an object
// whatever it is; width is required ("Missing field `width`").
napi::JsResult<ResizeOptions> read_ResizeOptions(napi_env env, napi_value value);
napi::JsResult<FastResizeOptions> read_FastResizeOptions(napi_env env, napi_value value);

}  // namespace imgbind::registration
