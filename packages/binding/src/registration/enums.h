#pragma once

#include "registration/napi/binding_error.h"

namespace imgbind::registration {

// Creators of the nine enum objects, each a plain object of name → number.
napi::JsResult<napi_value> define_enum_ChromaSubsampling(napi_env env);
napi::JsResult<napi_value> define_enum_FastResizeFilter(napi_env env);
napi::JsResult<napi_value> define_enum_ResizeFit(napi_env env);
napi::JsResult<napi_value> define_enum_CompressionType(napi_env env);
napi::JsResult<napi_value> define_enum_FilterType(napi_env env);
napi::JsResult<napi_value> define_enum_PngRowFilter(napi_env env);
napi::JsResult<napi_value> define_enum_Orientation(napi_env env);
napi::JsResult<napi_value> define_enum_ResizeFilterType(napi_env env);
napi::JsResult<napi_value> define_enum_JsColorType(napi_env env);

}  // namespace imgbind::registration
