#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/result.h"
#include "registration/napi/napi.h"

namespace imgbind::napi {

// Every failure that reaches JavaScript. Move-only: an error has one owner, and dropping
// it releases the JavaScript value it may hold (so it must die on the JavaScript thread
// when it holds one).
class BindingError {
 public:
  BindingError(Status status, std::string reason) : status(status), reason(std::move(reason)) {}
  BindingError(const Error& core) : status(core.status), reason(core.reason) {}
  BindingError(Error&& core) : status(core.status), reason(std::move(core.reason)) {}
  BindingError(BindingError&& other) noexcept;
  BindingError& operator=(BindingError&& other) noexcept;
  BindingError(const BindingError&) = delete;
  BindingError& operator=(const BindingError&) = delete;
  ~BindingError();

  // Attaches a JavaScript value that stands for this error (held by a strong reference).
  void hold_js_value(napi_env env, napi_value value);
  bool holds_js_value() const { return js_ref_ != nullptr; }
  // Fetches the held value and gives up the reference; nullptr when none is held.
  napi_value take_js_value();

  Status status;
  std::string reason;
  std::unique_ptr<BindingError> cause;

 private:
  void release_js_value();

  napi_env js_env_ = nullptr;
  napi_ref js_ref_ = nullptr;
};

template <class T>
using JsResult = Result<T, BindingError>;
using JsVoid = VoidResult<BindingError>;

inline BindingError make_error(Status status, std::string reason) {
  return BindingError(status, std::move(reason));
}
inline BindingError make_error(napi_status status, std::string reason) {
  return BindingError(from_napi(status), std::move(reason));
}
inline Failure<BindingError> fail_with(napi_status status, std::string reason) {
  return Failure<BindingError>{make_error(status, std::move(reason))};
}
inline Failure<BindingError> fail_with(Status status, std::string reason) {
  return Failure<BindingError>{make_error(status, std::move(reason))};
}

// The status name, then ", " and the reason when there is one.
std::string format_binding_error(const BindingError& error);

// Appends " on <record>.<field>" to the reason, keeping status, cause and value.
BindingError append_field_to_error(BindingError error, std::string_view record,
                                   std::string_view field);

// Converts the error into a JavaScript Error (message = reason, code = status name,
// "cause" from the cause chain), or the held Error object itself.
napi_value error_to_js_value(napi_env env, BindingError error);
// The same without cause handling and without the Error test on a held value.
JsResult<napi_value> error_to_js_object(napi_env env, BindingError error);
// Names the error object "AbortError".
JsVoid set_error_name(napi_env env, napi_value error_object);

// Throws into JavaScript. A pending exception wins over the new error, and an error of
// status PendingException throws nothing (the pending one reaches the caller).
void throw_error(napi_env env, BindingError error);

// The empty reason used where only a Node-API call's status is worth reporting.
inline Failure<BindingError> fail_status(napi_status status) { return fail_with(status, ""); }

}  // namespace imgbind::napi

// Evaluates a Node-API call; on failure returns its status with `text` from the function.
#define IMGBIND_NAPI_CALL(call, text)                                \
  do {                                                               \
    napi_status imgbind_napi_status_ = (call);                       \
    if (imgbind_napi_status_ != napi_ok)                             \
      return ::imgbind::napi::fail_with(imgbind_napi_status_, text); \
  } while (0)
