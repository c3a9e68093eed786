#pragma once

#include "registration/napi/napi.h"

namespace imgbind::transformer {

// The thirteen setters: each converts its arguments, records them in its slot of the
// Transformer's operations and returns `this`.
napi_value transformer_rotate(napi_env env, napi_callback_info info);
napi_value transformer_grayscale(napi_env env, napi_callback_info info);
napi_value transformer_invert(napi_env env, napi_callback_info info);
napi_value transformer_resize(napi_env env, napi_callback_info info);
napi_value transformer_fast_resize(napi_env env, napi_callback_info info);
napi_value transformer_blur(napi_env env, napi_callback_info info);
napi_value transformer_unsharpen(napi_env env, napi_callback_info info);
napi_value transformer_filter3x3(napi_env env, napi_callback_info info);
napi_value transformer_adjust_contrast(napi_env env, napi_callback_info info);
napi_value transformer_brighten(napi_env env, napi_callback_info info);
napi_value transformer_huerotate(napi_env env, napi_callback_info info);
napi_value transformer_crop(napi_env env, napi_callback_info info);
napi_value transformer_overlay(napi_env env, napi_callback_info info);

}  // namespace imgbind::transformer
