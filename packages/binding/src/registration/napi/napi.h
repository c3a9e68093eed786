#pragma once

// The one place the Node-API headers are included from; everything outside
// src/registration and the js/ folders stays free of them.
#include <node_api.h>

#include "common/status.h"

namespace imgbind::napi {

inline Status from_napi(napi_status status) { return map_status(static_cast<int32_t>(status)); }

}  // namespace imgbind::napi
