/*
 * Declares the Node-API callback that turns an SVG into a Transformer.
 */
#pragma once

#include "registration/napi/napi.h"

namespace imgbind::transformer {

napi_value transformer_from_svg(napi_env env, napi_callback_info info);

}  // namespace imgbind::transformer
