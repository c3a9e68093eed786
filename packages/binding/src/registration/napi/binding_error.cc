/*
 * Carries a failure from native code to JavaScript. An error is a status and a reason, optionally
 * with a cause, or it holds a reference to an existing JavaScript value that should reach the
 * script unchanged. The reference has one owner: moves hand it over, and the destructor or taking
 * the value releases it. Conversion and throwing consume the error, since they take it by value.
 */
#include "registration/napi/binding_error.h"

#include <cstdio>

namespace imgbind::napi {

BindingError::BindingError(BindingError&& other) noexcept
    : status(other.status),
      reason(std::move(other.reason)),
      cause(std::move(other.cause)),
      js_env_(other.js_env_),
      js_ref_(other.js_ref_) {
  // Without this both objects would release the same reference.
  other.js_env_ = nullptr;
  other.js_ref_ = nullptr;
}

BindingError& BindingError::operator=(BindingError&& other) noexcept {
  if (this != &other) {
    // The reference held so far must go first, or overwriting the fields would leak it. The
    // self-assignment check keeps this from dropping the very value being assigned.
    release_js_value();
    status = other.status;
    reason = std::move(other.reason);
    cause = std::move(other.cause);
    js_env_ = other.js_env_;
    js_ref_ = other.js_ref_;
    other.js_env_ = nullptr;
    other.js_ref_ = nullptr;
  }
  return *this;
}

BindingError::~BindingError() { release_js_value(); }

// Replaces any value held before. If no reference can be created, the error holds nothing and is
// later converted from its status and reason.
void BindingError::hold_js_value(napi_env env, napi_value value) {
  release_js_value();
  napi_ref ref = nullptr;
  if (napi_create_reference(env, value, 1, &ref) == napi_ok) {
    js_env_ = env;
    js_ref_ = ref;
  }
}

// Errors can be dropped where nothing could catch a throw (finalisers, complete steps
// that already failed), so a failed release is only reported on standard error.
void BindingError::release_js_value() {
  if (js_ref_ == nullptr) return;
  uint32_t count = 0;
  napi_status status_unref = napi_reference_unref(js_env_, js_ref_, &count);
  if (status_unref != napi_ok) {
    std::fprintf(stderr, "unref error reference failed: %s\n",
                 std::string(status_name(from_napi(status_unref))).c_str());
  }
  // Unreferencing only lowers the count; the reference itself must be deleted separately. It is
  // created with a count of 1, so one unref normally brings it to 0.
  if (status_unref != napi_ok || count == 0) {
    napi_status status_delete = napi_delete_reference(js_env_, js_ref_);
    if (status_delete != napi_ok) {
      std::fprintf(stderr, "delete error reference failed: %s\n",
                   std::string(status_name(from_napi(status_delete))).c_str());
    }
  }
  js_env_ = nullptr;
  js_ref_ = nullptr;
}

// Hands the value out once: a second call returns null.
napi_value BindingError::take_js_value() {
  if (js_ref_ == nullptr) return nullptr;
  napi_value value = nullptr;
  // Read before the release, because the reference is gone afterwards. The result is a local
  // handle, valid within the current handle scope.
  napi_get_reference_value(js_env_, js_ref_, &value);
  release_js_value();
  return value;
}

// Gives the status name alone when there is no reason, otherwise the two joined by ", ".
std::string format_binding_error(const BindingError& error) {
  std::string text(status_name(error.status));
  if (!error.reason.empty()) {
    text += ", ";
    text += error.reason;
  }
  return text;
}

// A reason "bad value" with record "Options" and field "speed" becomes "bad value on
// Options.speed". Repeated calls append further, innermost field first.
BindingError append_field_to_error(BindingError error, std::string_view record,
                                   std::string_view field) {
  error.reason += " on ";
  error.reason += record;
  error.reason += '.';
  error.reason += field;
  return error;
}

namespace {

// Statuses are not checked: if a string cannot be made, creating the error fails too and the
// result stays null.
napi_value make_plain_error(napi_env env, const BindingError& error) {
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value js_error = nullptr;
  const std::string_view name = status_name(error.status);
  napi_create_string_utf8(env, name.data(), name.size(), &code);
  napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message);
  napi_create_error(env, code, message, &js_error);
  return js_error;
}

}  // namespace

napi_value error_to_js_value(napi_env env, BindingError error) {
  if (error.holds_js_value()) {
    napi_value held = error.take_js_value();
    bool is_error = false;
    // Only a real Error object is passed through. Any other held value is dropped here and
    // replaced by an error built from the status and reason.
    if (held != nullptr && napi_is_error(env, held, &is_error) == napi_ok && is_error) {
      return held;
    }
  }
  napi_value js_error = make_plain_error(env, error);
  if (error.cause) {
    BindingError cause = std::move(*error.cause);
    error.cause.reset();
    // A held cause is used as it is, whether or not it is an Error. Otherwise the recursion
    // converts it together with its own cause, one level per link of the chain.
    napi_value cause_value =
        cause.holds_js_value() ? cause.take_js_value() : error_to_js_value(env, std::move(cause));
    if (js_error != nullptr && cause_value != nullptr) {
      napi_set_named_property(env, js_error, "cause", cause_value);
    }
  }
  return js_error;
}

// Differs from error_to_js_value in three ways: a held value is returned whatever its type, the
// cause is not attached, and failing calls are reported instead of giving null.
JsResult<napi_value> error_to_js_object(napi_env env, BindingError error) {
  if (error.holds_js_value()) {
    napi_value held = error.take_js_value();
    if (held == nullptr) {
      return fail_with(Status::GenericFailure, "Get reference value in error_to_js_object failed");
    }
    return held;
  }
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value js_error = nullptr;
  napi_status status =
      napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message);
  if (status != napi_ok) return fail_status(status);
  const std::string_view name = status_name(error.status);
  status = napi_create_string_utf8(env, name.data(), name.size(), &code);
  if (status != napi_ok) return fail_status(status);
  status = napi_create_error(env, code, message, &js_error);
  if (status != napi_ok) return fail_status(status);
  return js_error;
}

// Sets only the name, so the object's message and code stay as they were.
JsVoid set_error_name(napi_env env, napi_value error_object) {
  napi_value name = nullptr;
  IMGBIND_NAPI_CALL(napi_create_string_utf8(env, "AbortError", NAPI_AUTO_LENGTH, &name),
                    "Failed to convert native string into napi value");
  napi_status status = napi_set_named_property(env, error_object, "name", name);
  if (status != napi_ok) return fail_status(status);
  return Unit{};
}

void throw_error(napi_env env, BindingError error) {
  // The exception is already pending in the environment and will surface by itself.
  if (error.status == Status::PendingException) return;
  bool pending = false;
  // An exception that is already pending wins: it is taken out and thrown again, and the new error
  // is dropped. Building a new error object would fail anyway while one is pending.
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception = nullptr;
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) {
      napi_throw(env, exception);
    }
    return;
  }
  napi_throw(env, error_to_js_value(env, std::move(error)));
}

}  // namespace imgbind::napi
