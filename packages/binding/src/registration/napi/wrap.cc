/*
 * Tests a value's type before its tag and counts a failed Node-API call as no match, so
 * unwrap_tagged refuses the value instead of reading it.
 */
#include "registration/napi/wrap.h"

namespace imgbind::napi {

bool has_type_tag(napi_env env, napi_value object, const TypeId& id) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, object, &type) != napi_ok) return false;
  if (type != napi_object && type != napi_function) return false;
  const napi_type_tag tag = id.tag();
  bool matches = false;
  return napi_check_object_type_tag(env, object, &tag, &matches) == napi_ok && matches;
}

}  // namespace imgbind::napi
