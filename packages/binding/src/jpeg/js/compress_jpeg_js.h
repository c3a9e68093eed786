/*
 * Declares the two JPEG compression callbacks and the factories that wrap them as JavaScript
 * functions for registration.
 */
#pragma once

#include "registration/napi/binding_error.h"

namespace imgbind::jpeg {

napi_value compress_jpeg_sync(napi_env env, napi_callback_info info);
napi_value compress_jpeg_async(napi_env env, napi_callback_info info);

napi::JsResult<napi_value> create_function_compressJpegSync(napi_env env);
napi::JsResult<napi_value> create_function_compressJpeg(napi_env env);

}  // namespace imgbind::jpeg
