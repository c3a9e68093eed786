/*
 * Declares the Promise and synchronous callbacks that read an image's metadata.
 */
#pragma once

#include "registration/napi/napi.h"

namespace imgbind::transformer {

napi_value transformer_metadata(napi_env env, napi_callback_info info);
napi_value transformer_metadata_sync(napi_env env, napi_callback_info info);

}  // namespace imgbind::transformer
