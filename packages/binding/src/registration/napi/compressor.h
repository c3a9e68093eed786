#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "common/result.h"
#include "registration/napi/abort_signal.h"
#include "registration/napi/binding_error.h"
#include "registration/napi/bytes.h"
#include "registration/napi/call_args.h"
#include "registration/napi/callback.h"
#include "registration/napi/task.h"
#include "registration/napi/type_tag.h"

namespace imgbind::napi {

// The two functions of a standalone compressor, (input, options) and
// (input, options, signal). A compressor type C provides:
//   static constexpr CompressorNames kNames;
//   static constexpr size_t kSyncArgs;                  arguments the Sync form fetches
//   using SyncInput = BorrowedUint8Array or HeldBuffer; how the Sync form takes its input
//   using Options = ...; using Output = ...;
//   static JsResult<Options> read_options(napi_env, napi_value);
//   static Result<Output> run(std::span<const uint8_t>, const Options&);   no Node-API
//   static JsResult<napi_value> to_js(napi_env, Output&&);
struct CompressorNames {
  const char* sync_js;
  const char* sync_native;
  const char* async_js;
  const char* async_native;
  const char* task;
  TypeId task_type;
};

// Gives a held input back on every way out of the scope; a failure to release is thrown.
template <class Held>
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(Held& held) : held_(held) {}
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;
  ~ReleaseOnExit() { held_.release(ReleaseReport::Throw); }

 private:
  Held& held_;
};

// The Sync form's input as a Uint8Array, borrowed for the call without a reference.
struct BorrowedUint8Array {
  struct Held {
    void release(ReleaseReport) {}
  };
  static JsResult<Held> hold(napi_env env, napi_value value) {
    IMGBIND_RETURN_IF_ERROR(borrow_uint8_array_bytes(env, value));
    return Held{};
  }
  static JsResult<std::span<const uint8_t>> bytes(napi_env env, napi_value value) {
    return borrow_uint8_array_bytes(env, value);
  }
};

// The Sync form's input as a Node Buffer, held by reference for the call.
struct HeldBuffer {
  using Held = BufferValue;
  static JsResult<BufferValue> hold(napi_env env, napi_value value) {
    return read_buffer(env, value);
  }
  static JsResult<std::span<const uint8_t>> bytes(napi_env env, napi_value value) {
    return borrow_buffer_bytes(env, value);
  }
};

// Owned bytes handed to JavaScript as a Buffer, without a copy.
inline JsResult<napi_value> owned_bytes_to_js(napi_env env, std::vector<uint8_t>&& bytes) {
  return buffer_to_js_value(env, BufferValue(std::move(bytes)));
}

// A compressor whose output is owned bytes, from its parts.
template <class Opts, auto kReadOptions, auto kRun, size_t kSyncArgCount, class Input>
struct OwnedBytesCompressor {
  static constexpr size_t kSyncArgs = kSyncArgCount;
  using SyncInput = Input;
  using Options = Opts;
  using Output = std::vector<uint8_t>;
  static constexpr auto read_options = kReadOptions;
  static constexpr auto run = kRun;
  static constexpr auto to_js = owned_bytes_to_js;
};

// The queued work of one call of the Promise form.
template <class C>
struct CompressorTask : BackgroundTask {
  using Output = typename C::Output;

  TypedArrayRef input;
  typename C::Options options;

  JsResult<Output> compute() { return C::run(input.bytes(), options); }
  JsResult<napi_value> resolve(napi_env env, Output&& output) {
    return C::to_js(env, std::move(output));
  }
  void finally(napi_env) {
    release_typed_array(input);
    options = {};
  }
};

// The worker reads the input while JavaScript runs on and could detach the array under
// it, so the task works on its own copy of the bytes.
TypedArrayRef owned_copy(TypedArrayRef& input);

template <class C>
napi_value compressor_sync(napi_env env, napi_callback_info info) {
  return js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, get_call_args<C::kSyncArgs>(env, info));
    using Input = typename C::SyncInput;
    IMGBIND_ASSIGN_OR_RETURN(typename Input::Held held, Input::hold(env, call[0]));
    ReleaseOnExit release(held);
    IMGBIND_ASSIGN_OR_RETURN(typename C::Options options, C::read_options(env, call[1]));
    // Option getters run JavaScript, which could have detached the input meanwhile: the
    // bytes are taken only now.
    IMGBIND_ASSIGN_OR_RETURN(std::span<const uint8_t> input, Input::bytes(env, call[0]));
    auto output = C::run(input, options);
    held.release(ReleaseReport::Throw);
    if (!output.ok()) return output.take_failure();
    return C::to_js(env, std::move(output).value());
  });
}

template <class C>
napi_value compressor_async(napi_env env, napi_callback_info info) {
  return js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, get_call_args<3>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(TypedArrayRef input, read_uint8_array(env, call[0]));
    ReleaseOnExit release(input);
    JsResult<typename C::Options> options = C::read_options(env, call[1]);
    if (!options.ok()) return options.take_failure();
    IMGBIND_ASSIGN_OR_RETURN(auto signal, read_optional_abort_signal(env, call[2]));
    CompressorTask<C> task{{}, owned_copy(input), std::move(options).value()};
    return queue_async_task(env, std::move(task), std::move(signal));
  });
}

// A JavaScript function over `callback`; a failure names the native function.
JsResult<napi_value> create_named_function(napi_env env, const char* js_name,
                                           const char* native_name, napi_callback callback);

template <class C>
JsResult<napi_value> create_sync_function(napi_env env) {
  return create_named_function(env, C::kNames.sync_js, C::kNames.sync_native, compressor_sync<C>);
}

template <class C>
JsResult<napi_value> create_async_function(napi_env env) {
  return create_named_function(env, C::kNames.async_js, C::kNames.async_native,
                               compressor_async<C>);
}

}  // namespace imgbind::napi
