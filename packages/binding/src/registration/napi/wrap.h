#pragma once

#include <memory>

#include "registration/napi/binding_error.h"
#include "registration/napi/type_tag.h"

namespace imgbind::napi {

// Whether `object` carries the tag of `id`. Non-objects and untagged objects do not.
bool has_type_tag(napi_env env, napi_value object, const TypeId& id);

// Wraps `native` onto `object` and tags it; on failure the record is deleted and the
// Node-API status returned. The finaliser deletes the record when JavaScript collects
// the object.
template <class T>
napi_status wrap_tagged(napi_env env, napi_value object, std::unique_ptr<T> native,
                        const TypeId& id) {
  auto finalize = [](napi_env, void* data, void*) { delete static_cast<T*>(data); };
  napi_status status = napi_wrap(env, object, native.get(), finalize, nullptr, nullptr);
  if (status != napi_ok) return status;
  T* raw = native.release();
  const napi_type_tag tag = id.tag();
  status = napi_type_tag_object(env, object, &tag);
  if (status != napi_ok) {
    void* removed = nullptr;
    if (napi_remove_wrap(env, object, &removed) == napi_ok) delete static_cast<T*>(removed);
    return status;
  }
  return napi_ok;
}

// The record behind `object` when it carries `id`'s tag; nullptr (and the status through
// `status_out`) otherwise. A foreign wrap is never read.
template <class T>
T* unwrap_tagged(napi_env env, napi_value object, const TypeId& id, napi_status* status_out) {
  if (!has_type_tag(env, object, id)) {
    *status_out = napi_invalid_arg;
    return nullptr;
  }
  void* data = nullptr;
  *status_out = napi_unwrap(env, object, &data);
  return *status_out == napi_ok ? static_cast<T*>(data) : nullptr;
}

}  // namespace imgbind::napi
