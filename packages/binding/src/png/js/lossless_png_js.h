#pragma once

#include "registration/napi/binding_error.h"

namespace imgbind::png {

// The functions `losslessCompressPngSync` and `losslessCompressPng`.
napi::JsResult<napi_value> create_function_losslessCompressPngSync(napi_env env);
napi::JsResult<napi_value> create_function_losslessCompressPng(napi_env env);

}  // namespace imgbind::png
