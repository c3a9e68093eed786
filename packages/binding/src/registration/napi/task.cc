/*
 * Rejects a cancelled task's promise with a named error object. A failing step ends the work and
 * returns its own error, which complete_task throws; nullopt means the promise was rejected.
 */
#include "registration/napi/task.h"

namespace imgbind::napi::detail {

std::optional<BindingError> reject_aborted(napi_env env, napi_deferred deferred) {
  JsResult<napi_value> error = error_to_js_object(env, make_error(Status::Cancelled, "AbortError"));
  if (!error.ok()) return std::move(error).error();
  JsVoid named = set_error_name(env, error.value());
  if (!named.ok()) return std::move(named).error();
  napi_status s = napi_reject_deferred(env, deferred, error.value());
  if (s != napi_ok) return make_error(s, "Reject AbortError failed");
  return std::nullopt;
}

}  // namespace imgbind::napi::detail
