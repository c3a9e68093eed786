/*
 * Exposes lossless PNG compression to JavaScript as a blocking function and a Promise-returning
 * one. Both convert the arguments and pass the bytes through `run`, which wraps the compressor and
 * its error type, and `to_buffer` turns the result into a Buffer. The blocking path borrows the
 * caller's bytes, while the asynchronous path hands a `LosslessPngTask` with its own copy to the
 * task queue. In both, the input reference taken first has to be given back on every later exit,
 * including failed option reads.
 */
#include "png/js/lossless_png_js.h"

#include <utility>
#include <vector>

#include "png/lossless_png.h"
#include "registration/napi/abort_signal.h"
#include "registration/napi/bytes.h"
#include "registration/napi/call_args.h"
#include "registration/napi/callback.h"
#include "registration/napi/task.h"
#include "registration/options/option_readers.h"

namespace imgbind::png {

namespace {

using napi::JsResult;

JsResult<std::vector<uint8_t>> run(std::span<const uint8_t> input,
                                   const PNGLosslessOptions& options) {
  auto out = lossless_compress_png(input, options);
  // The compressor fails with the core error type, so the error is rewrapped as a BindingError
  // that `js_callback` and the task can pass on.
  if (!out.ok()) return Failure<napi::BindingError>{std::move(out).error()};
  return std::move(out).value();
}

JsResult<napi_value> to_buffer(napi_env env, std::vector<uint8_t> bytes) {
  return napi::buffer_to_js_value(env, napi::BufferValue(std::move(bytes)));
}

// The Buffer's bytes as they are now; valid while no JavaScript runs.
JsResult<std::span<const uint8_t>> borrow_buffer_bytes(napi_env env, napi_value value) {
  void* data = nullptr;
  size_t length = 0;
  IMGBIND_NAPI_CALL(napi_get_buffer_info(env, value, &data, &length),
                    "Failed to get Buffer pointer and length");
  // The pointer reported for an empty Buffer need not be usable, so length 0 gives an empty span
  // and the pointer is ignored.
  if (length == 0) return std::span<const uint8_t>();
  return std::span<const uint8_t>(static_cast<const uint8_t*>(data), length);
}

// Work for one asynchronous call. It owns its input and options, so nothing in it depends on the
// arguments of the JavaScript call once it is queued.
struct LosslessPngTask {
  using Output = std::vector<uint8_t>;

  napi::TypedArrayRef input;
  PNGLosslessOptions options;

  // Runs off the JavaScript thread and gets no `env`, so it must not call into JavaScript; making
  // the Buffer is left to `resolve`.
  JsResult<Output> compute() { return run(input.bytes(), options); }
  JsResult<napi_value> resolve(napi_env env, Output&& output) {
    return to_buffer(env, std::move(output));
  }
  napi::BindingError reject(napi_env, napi::BindingError&& error) { return std::move(error); }
  // Drops the input copy and the filter list. `compute` reads both, so this may only run after it.
  void finally(napi_env) {
    napi::release_typed_array(input);
    options.filter.reset();
  }
};

napi_value lossless_compress_png_sync(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<2>(env, info));
    // From here on `held` keeps a reference to the Buffer, so each return below releases it first.
    IMGBIND_ASSIGN_OR_RETURN(napi::BufferValue held, napi::read_buffer(env, call[0]));
    auto options = registration::read_PNGLosslessOptions(env, call[1]);
    if (!options.ok()) {
      napi::release_buffer(held);
      return options.take_failure();
    }
    // Option getters run JavaScript, which could have detached the input meanwhile: the
    // bytes are taken only now.
    auto input = borrow_buffer_bytes(env, call[0]);
    if (!input.ok()) {
      napi::release_buffer(held);
      return input.take_failure();
    }
    auto out = run(input.value(), options.value());
    // The output is a separate vector that doesn't point into the input, so the reference can go
    // before the result is checked, which covers success and failure with one call.
    napi::release_buffer(held);
    if (!out.ok()) return out.take_failure();
    return to_buffer(env, std::move(out).value());
  });
}

napi_value lossless_compress_png_async(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<3>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(napi::TypedArrayRef input, napi::read_uint8_array(env, call[0]));
    auto options = registration::read_PNGLosslessOptions(env, call[1]);
    if (!options.ok()) {
      napi::release_typed_array(input);
      return options.take_failure();
    }
    // Read before the copy is made, so a bad signal costs no copying and only the reference has to
    // be undone.
    auto signal = napi::read_optional_abort_signal(env, call[2]);
    if (!signal.ok()) {
      napi::release_typed_array(input);
      return signal.take_failure();
    }
    // The worker reads the input while JavaScript runs on: the array could be detached
    // under it, so the task works on its own copy of the bytes.
    input.refresh();
    auto copy = napi::TypedArrayRef::owned(
        std::vector<uint8_t>(input.bytes().begin(), input.bytes().end()));
    // The copy is complete, so the caller's array is let go before queueing and JavaScript may
    // change or detach it freely.
    napi::release_typed_array(input);
    return napi::queue_async_task(env, LosslessPngTask{std::move(copy), std::move(options).value()},
                                  std::move(signal).value());
  });
}

}  // namespace

// Only creates the function value; attaching it to an exports object is left to the caller.
JsResult<napi_value> create_function_losslessCompressPngSync(napi_env env) {
  napi_value fn = nullptr;
  IMGBIND_NAPI_CALL(napi_create_function(env, "losslessCompressPngSync", NAPI_AUTO_LENGTH,
                                         lossless_compress_png_sync, nullptr, &fn),
                    "Failed to register function `lossless_compress_png_sync`");
  return fn;
}

JsResult<napi_value> create_function_losslessCompressPng(napi_env env) {
  napi_value fn = nullptr;
  IMGBIND_NAPI_CALL(napi_create_function(env, "losslessCompressPng", NAPI_AUTO_LENGTH,
                                         lossless_compress_png_async, nullptr, &fn),
                    "Failed to register function `lossless_compress_png`");
  return fn;
}

}  // namespace imgbind::png
