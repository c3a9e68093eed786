/*
 * Exposes PNG quantisation to JavaScript, once as a blocking call and once as a queued task. Both
 * read the options, go through `run` to quantise and through `to_buffer` to make the resulting
 * Buffer. The blocking form only borrows the input bytes and so has no reference to release. The
 * queued form holds a reference while the arguments are converted, then swaps it for a private
 * copy inside `PngQuantTask`.
 */
#include "png/js/png_quantize_js.h"

#include <utility>

#include "png/quantise/quantize_png.h"
#include "registration/napi/abort_signal.h"
#include "registration/napi/call_args.h"
#include "registration/napi/callback.h"
#include "registration/napi/task.h"
#include "registration/options/option_readers.h"

namespace imgbind::png {

namespace {

using napi::JsResult;

// Shared by both entry points; it touches no JavaScript state, which lets the worker call it. A
// core error is rewrapped as a BindingError.
JsResult<std::vector<uint8_t>> run(std::span<const uint8_t> input, const PngQuantOptions& options) {
  auto out = quantize_png(input, options);
  if (!out.ok()) return Failure<napi::BindingError>{std::move(out).error()};
  return std::move(out).value();
}

JsResult<napi_value> to_buffer(napi_env env, std::vector<uint8_t> bytes) {
  return napi::buffer_to_js_value(env, napi::BufferValue(std::move(bytes)));
}

// A conversion that failed after the input was referenced gives the reference back first.
template <class T>
JsResult<T> or_release(JsResult<T> result, napi::TypedArrayRef& input) {
  // On success the reference stays held, because the caller still needs the array for the next
  // conversion or for `owned_copy`.
  if (!result.ok()) napi::release_typed_array(input);
  return result;
}

// The worker reads the input while JavaScript runs on and could detach the array under
// it, so the task works on its own copy of the bytes.
napi::TypedArrayRef owned_copy(napi::TypedArrayRef& input) {
  // Reading the options and the signal may have run JavaScript since the array was referenced, so
  // the view is refreshed before its bytes are copied.
  input.refresh();
  auto copy =
      napi::TypedArrayRef::owned(std::vector<uint8_t>(input.bytes().begin(), input.bytes().end()));
  napi::release_typed_array(input);
  return copy;
}

}  // namespace

// Gets no `env` because it runs on a worker, where calls into JavaScript are not allowed.
JsResult<std::vector<uint8_t>> PngQuantTask::compute() { return run(input.bytes(), options); }

JsResult<napi_value> PngQuantTask::resolve(napi_env env, std::vector<uint8_t>&& bytes) {
  return to_buffer(env, std::move(bytes));
}

napi::BindingError PngQuantTask::reject(napi_env, napi::BindingError&& error) {
  return std::move(error);
}

// Frees the input that `compute` reads, so it must not run before `compute` has returned.
void PngQuantTask::finally(napi_env) { napi::release_typed_array(input); }

napi_value png_quantize_sync(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<2>(env, info));
    // The span is thrown away: this call only checks the argument, so a wrong input is reported
    // before any option getter runs.
    IMGBIND_RETURN_IF_ERROR(napi::borrow_uint8_array_bytes(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(PngQuantOptions options,
                             registration::read_PngQuantOptions(env, call[1]));
    // Option getters run JavaScript, which could have detached the input meanwhile: the
    // bytes are taken only now.
    IMGBIND_ASSIGN_OR_RETURN(auto input, napi::borrow_uint8_array_bytes(env, call[0]));
    // No JavaScript runs between borrowing the span and the end of this call, so the bytes stay
    // valid throughout.
    IMGBIND_ASSIGN_OR_RETURN(std::vector<uint8_t> bytes, run(input, options));
    return to_buffer(env, std::move(bytes));
  });
}

napi_value png_quantize(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<3>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(napi::TypedArrayRef input, napi::read_uint8_array(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(PngQuantOptions options,
                             or_release(registration::read_PngQuantOptions(env, call[1]), input));
    IMGBIND_ASSIGN_OR_RETURN(auto signal,
                             or_release(napi::read_optional_abort_signal(env, call[2]), input));
    // `owned_copy` comes after the last conversion that can fail, and it releases the reference
    // itself, so no `or_release` is needed here.
    return napi::queue_async_task(env, PngQuantTask{owned_copy(input), options}, std::move(signal));
  });
}

JsResult<napi_value> create_function_pngQuantizeSync(napi_env env) {
  napi_value fn = nullptr;
  IMGBIND_NAPI_CALL(napi_create_function(env, "pngQuantizeSync", NAPI_AUTO_LENGTH,
                                         png_quantize_sync, nullptr, &fn),
                    "Failed to register function `png_quantize_sync`");
  return fn;
}

// The returned function is not yet attached to any object; the caller does that.
JsResult<napi_value> create_function_pngQuantize(napi_env env) {
  napi_value fn = nullptr;
  IMGBIND_NAPI_CALL(
      napi_create_function(env, "pngQuantize", NAPI_AUTO_LENGTH, png_quantize, nullptr, &fn),
      "Failed to register function `png_quantize`");
  return fn;
}

}  // namespace imgbind::png
