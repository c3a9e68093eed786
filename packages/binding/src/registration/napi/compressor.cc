/*
 * Supplies the non-template helpers of the compressor functions: the byte copy a queued task works
 * on and the creation of named JavaScript functions.
 */
#include "registration/napi/compressor.h"

#include <string>

namespace imgbind::napi {

TypedArrayRef owned_copy(TypedArrayRef& input) {
  input.refresh();
  auto copy =
      TypedArrayRef::owned(std::vector<uint8_t>(input.bytes().begin(), input.bytes().end()));
  // Comes after the copy, which reads through this reference.
  release_typed_array(input);
  return copy;
}

JsResult<napi_value> create_named_function(napi_env env, const char* js_name,
                                           const char* native_name, napi_callback callback) {
  napi_value fn = nullptr;
  IMGBIND_NAPI_CALL(napi_create_function(env, js_name, NAPI_AUTO_LENGTH, callback, nullptr, &fn),
                    std::string("Failed to register function `") + native_name + "`");
  return fn;
}

}  // namespace imgbind::napi
