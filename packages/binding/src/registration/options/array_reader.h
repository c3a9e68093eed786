#pragma once

#include <string>
#include <vector>

#include "registration/napi/binding_error.h"
#include "registration/napi/convert.h"

namespace imgbind::registration {

// Reads a JavaScript array in index order; `convert(env, element)` returns JsResult<T>.
// The first failing element ends the reading.
template <class T, class Convert>
napi::JsResult<std::vector<T>> read_array(napi_env env, napi_value value, Convert convert) {
  IMGBIND_ASSIGN_OR_RETURN(napi::ArrayInfo array, napi::get_array_length(env, value));
  std::vector<T> elements;
  elements.reserve(array.length);
  for (uint32_t i = 0; i < array.length; ++i) {
    napi_value element = nullptr;
    napi_status status = napi_get_element(env, array.array, i, &element);
    if (status != napi_ok) {
      return napi::fail_with(status,
                             "Failed to get element with index `" + std::to_string(i) + "`");
    }
    IMGBIND_ASSIGN_OR_RETURN(T converted, convert(env, element));
    elements.push_back(std::move(converted));
  }
  return elements;
}

}  // namespace imgbind::registration
