#pragma once

#include "registration/napi/napi.h"

namespace imgbind::transformer {

// The decoded pixels as they are cached, without the recorded operations.
napi_value transformer_raw_pixels_sync(napi_env env, napi_callback_info info);

}  // namespace imgbind::transformer
