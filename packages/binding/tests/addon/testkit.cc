// Test-only addon: drives the binding layer's conversions, option readers, errors,
// Buffer handover and background tasks from JavaScript.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "registration/napi/abort_signal.h"
#include "registration/napi/bytes.h"
#include "registration/napi/call_args.h"
#include "registration/napi/convert.h"
#include "registration/napi/task.h"
#include "registration/options/enum_reader.h"
#include "registration/options/option_readers.h"

namespace imgbind::testkit {
namespace {

using namespace imgbind::napi;
using registration::read_enum_value;

// Runs `body` and turns a failed result into a thrown JavaScript exception. The callbacks put
// their work in a lambda passed here because the IMGBIND macros leave early by returning a
// failure, which a raw Node-API callback returning `napi_value` could not do.
template <class F>
napi_value guarded(napi_env env, F&& body) {
  JsResult<napi_value> result = body();
  if (!result.ok()) {
    throw_error(env, std::move(result).error());
    // The null return carries no meaning here: once the callback is back in JavaScript, the
    // pending exception surfaces instead of a value.
    return nullptr;
  }
  return result.value();
}

// Expands to the signature Node-API expects of a callback. The bodies rely on the parameter names
// `env` and `info` that it introduces.
#define TESTKIT_FN(name) napi_value name(napi_env env, napi_callback_info info)

// Maps an absent option to undefined rather than to a number, so a test can tell "not given" from
// an explicit 0.
JsResult<napi_value> opt_u32(napi_env env, const std::optional<uint32_t>& v) {
  if (!v) {
    napi_value undefined = nullptr;
    napi_get_undefined(env, &undefined);
    return undefined;
  }
  return make_u32_value(env, *v);
}

JsResult<napi_value> opt_bool(napi_env env, const std::optional<bool>& v) {
  napi_value out = nullptr;
  if (!v) {
    napi_get_undefined(env, &out);
  } else {
    napi_get_boolean(env, *v, &out);
  }
  return out;
}

// Reports an enum option by its numeric value, so an enumerator equal to 2 reaches JavaScript as
// the number 2.
template <class E>
JsResult<napi_value> opt_enum(napi_env env, const std::optional<E>& v) {
  // Borrows the undefined branch of `opt_u32`, so absent enums and absent numbers look the same to
  // the test.
  if (!v) return opt_u32(env, std::nullopt);
  return make_u32_value(env, static_cast<uint32_t>(*v));
}

// Pairs an environment with the object being filled. Both are plain handles, so an instance must
// not outlive the callback that made it.
struct Obj {
  napi_env env;
  napi_value object;
  // Takes the still wrapped result of a conversion such as `opt_u32`. A failed conversion and a
  // failed property write therefore leave through the same return value, and the caller needs one
  // check per field.
  template <class R>
  JsVoid set(const char* name, R value) {
    IMGBIND_ASSIGN_OR_RETURN(napi_value v, std::move(value));
    return set_named_field(env, object, name, v);
  }
};

// readOption(kind, value): the record as a plain object (absent fields undefined).
TESTKIT_FN(read_option) {
  return guarded(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, get_call_args<2>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(std::string kind, read_string(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(napi_value out, make_object(env));
    Obj o{env, out};
    if (kind == "AvifConfig") {
      IMGBIND_ASSIGN_OR_RETURN(auto r, registration::read_AvifConfig(env, call[1]));
      IMGBIND_RETURN_IF_ERROR(o.set("quality", opt_u32(env, r.quality)));
      IMGBIND_RETURN_IF_ERROR(o.set("alphaQuality", opt_u32(env, r.alpha_quality)));
      IMGBIND_RETURN_IF_ERROR(o.set("speed", opt_u32(env, r.speed)));
      IMGBIND_RETURN_IF_ERROR(o.set("threads", opt_u32(env, r.threads)));
      IMGBIND_RETURN_IF_ERROR(o.set("chromaSubsampling", opt_enum(env, r.chroma_subsampling)));
    } else if (kind == "PngEncodeOptions") {
      IMGBIND_ASSIGN_OR_RETURN(auto r, registration::read_PngEncodeOptions(env, call[1]));
      IMGBIND_RETURN_IF_ERROR(o.set("compressionType", opt_enum(env, r.compression_type)));
      IMGBIND_RETURN_IF_ERROR(o.set("filterType", opt_enum(env, r.filter_type)));
    } else if (kind == "JpegCompressOptions") {
      IMGBIND_ASSIGN_OR_RETURN(auto r, registration::read_JpegCompressOptions(env, call[1]));
      IMGBIND_RETURN_IF_ERROR(o.set("quality", opt_u32(env, r.quality)));
      IMGBIND_RETURN_IF_ERROR(o.set("optimizeScans", opt_bool(env, r.optimize_scans)));
    } else if (kind == "PNGLosslessOptions") {
      IMGBIND_ASSIGN_OR_RETURN(auto r, registration::read_PNGLosslessOptions(env, call[1]));
      IMGBIND_RETURN_IF_ERROR(o.set("fixErrors", opt_bool(env, r.fix_errors)));
      IMGBIND_RETURN_IF_ERROR(o.set("force", opt_bool(env, r.force)));
      // Unlike the other fields, an absent filter list adds no property at all. Reading it still
      // gives undefined, but `"filter" in result` is false. A list that is present but empty gives
      // an empty array.
      if (r.filter) {
        napi_value array = nullptr;
        napi_create_array_with_length(env, r.filter->size(), &array);
        for (size_t i = 0; i < r.filter->size(); ++i) {
          IMGBIND_ASSIGN_OR_RETURN(napi_value v,
                                   make_u32_value(env, static_cast<uint32_t>((*r.filter)[i])));
          napi_set_element(env, array, static_cast<uint32_t>(i), v);
        }
        // The array is already a bare `napi_value`, so it goes to `set_named_field` directly;
        // `Obj::set` expects a result to unwrap.
        IMGBIND_RETURN_IF_ERROR(set_named_field(env, out, "filter", array));
      }
      IMGBIND_RETURN_IF_ERROR(o.set("bitDepthReduction", opt_bool(env, r.bit_depth_reduction)));
      IMGBIND_RETURN_IF_ERROR(o.set("colorTypeReduction", opt_bool(env, r.color_type_reduction)));
      IMGBIND_RETURN_IF_ERROR(o.set("paletteReduction", opt_bool(env, r.palette_reduction)));
      IMGBIND_RETURN_IF_ERROR(o.set("grayscaleReduction", opt_bool(env, r.grayscale_reduction)));
      IMGBIND_RETURN_IF_ERROR(o.set("idatRecoding", opt_bool(env, r.idat_recoding)));
      IMGBIND_RETURN_IF_ERROR(o.set("strip", opt_bool(env, r.strip)));
    } else if (kind == "PngQuantOptions") {
      IMGBIND_ASSIGN_OR_RETURN(auto r, registration::read_PngQuantOptions(env, call[1]));
      IMGBIND_RETURN_IF_ERROR(o.set("minQuality", opt_u32(env, r.min_quality)));
      IMGBIND_RETURN_IF_ERROR(o.set("maxQuality", opt_u32(env, r.max_quality)));
      IMGBIND_RETURN_IF_ERROR(o.set("speed", opt_u32(env, r.speed)));
      IMGBIND_RETURN_IF_ERROR(o.set("posterization", opt_u32(env, r.posterization)));
    } else if (kind == "ResizeFit") {
      // The enum kinds return a bare number, leaving the object made above unused.
      IMGBIND_ASSIGN_OR_RETURN(auto r, registration::read_enum<ResizeFit>(env, call[1]));
      return make_u32_value(env, static_cast<uint32_t>(r));
    } else if (kind == "ResizeFilterType") {
      IMGBIND_ASSIGN_OR_RETURN(auto r, registration::read_enum<ResizeFilterType>(env, call[1]));
      return make_u32_value(env, static_cast<uint32_t>(r));
    } else {
      // An unknown kind throws, so a misspelt name in a test cannot pass for a record whose fields
      // are all absent.
      return fail_with(Status::InvalidArg, "unknown option kind " + kind);
    }
    return out;
  });
}

// convert(kind, value): one conversion of the binding layer.
TESTKIT_FN(convert) {
  return guarded(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, get_call_args<2>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(std::string kind, read_string(env, call[0]));
    napi_value out = nullptr;
    if (kind == "u32") {
      IMGBIND_ASSIGN_OR_RETURN(uint32_t v, read_u32(env, call[1]));
      // A double holds every 32-bit integer exactly, so one call serves both the signed and the
      // unsigned case.
      napi_create_double(env, v, &out);
    } else if (kind == "i32") {
      IMGBIND_ASSIGN_OR_RETURN(int32_t v, read_i32(env, call[1]));
      napi_create_double(env, v, &out);
    } else if (kind == "i64") {
      IMGBIND_ASSIGN_OR_RETURN(int64_t v, read_i64(env, call[1]));
      // Beyond 2^53 neighbouring integers share a double: 9007199254740993 arrives as
      // 9007199254740992. Tests of larger values have to expect the rounded number.
      napi_create_double(env, static_cast<double>(v), &out);
    } else if (kind == "f64") {
      IMGBIND_ASSIGN_OR_RETURN(double v, read_f64(env, call[1]));
      napi_create_double(env, v, &out);
    } else if (kind == "bool") {
      IMGBIND_ASSIGN_OR_RETURN(bool v, read_bool(env, call[1]));
      napi_get_boolean(env, v, &out);
    } else if (kind == "string") {
      IMGBIND_ASSIGN_OR_RETURN(std::string v, read_string(env, call[1]));
      return make_string_value(env, v);
    } else if (kind == "optionalU32") {
      IMGBIND_ASSIGN_OR_RETURN(auto v, read_optional_u32(env, call[1]));
      return opt_u32(env, v);
    } else if (kind == "uint8Array") {
      IMGBIND_ASSIGN_OR_RETURN(TypedArrayRef ref, read_uint8_array(env, call[1]));
      // The size is read before the reference is given up on the next line. This branch holds the
      // reference itself, with no task whose `finally` would release it.
      napi_create_double(env, static_cast<double>(ref.size()), &out);
      release_typed_array(ref);
    } else if (kind == "borrow") {
      IMGBIND_ASSIGN_OR_RETURN(auto bytes, borrow_uint8_array_bytes(env, call[1]));
      // Only the length leaves this branch; the borrowed view is not kept past the call.
      napi_create_double(env, static_cast<double>(bytes.size()), &out);
    } else if (kind == "typedArray") {
      // There is no value to hand back from this check: success is reported as true and failure as
      // an exception.
      IMGBIND_RETURN_IF_ERROR(check_is_typed_array(env, call[1]));
      napi_get_boolean(env, true, &out);
    } else if (kind == "buffer") {
      IMGBIND_ASSIGN_OR_RETURN(BufferValue buffer, read_buffer(env, call[1]));
      // A round trip: the value read from JavaScript is moved straight into the conversion that
      // hands a buffer back.
      return buffer_to_js_value(env, std::move(buffer));
    } else if (kind == "arrayLength") {
      IMGBIND_ASSIGN_OR_RETURN(ArrayInfo array, get_array_length(env, call[1]));
      napi_create_double(env, array.length, &out);
    } else if (kind == "enumOrientation") {
      IMGBIND_ASSIGN_OR_RETURN(int32_t v, read_enum_value(env, call[1], enum_range<Orientation>()));
      napi_create_double(env, v, &out);
    } else {
      return fail_with(Status::InvalidArg, "unknown conversion " + kind);
    }
    return out;
  });
}

// argTypes(a, b, c): typeof of the three fetched arguments.
TESTKIT_FN(arg_types) {
  return guarded(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, get_call_args<3>(env, info));
    napi_value array = nullptr;
    napi_create_array_with_length(env, 3, &array);
    for (uint32_t i = 0; i < 3; ++i) {
      napi_valuetype type = napi_undefined;
      napi_typeof(env, call[i], &type);
      IMGBIND_ASSIGN_OR_RETURN(napi_value name, make_string_value(env, value_type_name(type)));
      napi_set_element(env, array, i, name);
    }
    return array;
  });
}

// throwError(status, reason, causeReason?, heldValue?)
TESTKIT_FN(throw_test_error) {
  // Each path through this body ends in a failure, so the call throws whatever it is given. If
  // reading an argument fails, that error is thrown in place of the requested one.
  return guarded(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, get_call_args<4>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(int32_t status, read_i32(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(std::string reason, read_string(env, call[1]));
    BindingError error(map_status(status), reason);
    IMGBIND_ASSIGN_OR_RETURN(bool no_cause, is_nullish(env, call[2]));
    if (!no_cause) {
      IMGBIND_ASSIGN_OR_RETURN(std::string cause, read_string(env, call[2]));
      // The cause carries GenericFailure whatever status was asked for; the status argument
      // applies to the outer error alone.
      error.cause = std::make_unique<BindingError>(Status::GenericFailure, cause);
    }
    IMGBIND_ASSIGN_OR_RETURN(bool no_value, is_nullish(env, call[3]));
    // Null counts as not given, like undefined, so a test cannot have null itself held by the
    // error.
    if (!no_value) error.hold_js_value(env, call[3]);
    return Failure<BindingError>{std::move(error)};
  });
}

// throwWhilePending(fn): calls fn (which throws), then throws a new error on top.
TESTKIT_FN(throw_while_pending) {
  // Works without `guarded` because `throw_error` has to run while the exception from `fn` is
  // still pending.
  auto call = get_call_args<1>(env, info);
  if (!call.ok()) return nullptr;
  napi_value global = nullptr, ignored = nullptr;
  napi_get_global(env, &global);
  // The status is ignored on purpose: a throwing `fn` makes this call fail and leaves its
  // exception pending, which is the state the next line needs. If `fn` returns normally, "second
  // error" is the only exception.
  napi_call_function(env, global, call.value()[0], 0, nullptr, &ignored);
  throw_error(env, make_error(Status::GenericFailure, "second error"));
  return nullptr;
}

// ownedBuffer(n): n bytes 0,1,2,... handed over through buffer_to_js_value.
TESTKIT_FN(owned_buffer) {
  return guarded(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, get_call_args<2>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(uint32_t n, read_u32(env, call[0]));
    // The second argument picks the route: true goes through `make_buffer_from_bytes`, false
    // through `buffer_to_js_value`. Both get the same bytes, so a test can compare the two.
    IMGBIND_ASSIGN_OR_RETURN(bool plain, read_bool(env, call[1]));
    std::vector<uint8_t> bytes(n);
    // The cast keeps the low eight bits, so the pattern restarts every 256 bytes: index 255 holds
    // 255, index 256 holds 0 and index 300 holds 44.
    for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
    if (plain) return make_buffer_from_bytes(env, std::move(bytes));
    return buffer_to_js_value(env, BufferValue(std::move(bytes)));
  });
}

// Tasks. A blocker holds a worker thread until released, so the pool can be filled
// deterministically and later tasks stay queued.
std::mutex gate_lock;
std::condition_variable gate_cv;
// Read and written only under `gate_lock`. It starts closed and, once opened, stays open for later
// blockers until `close_gate` runs.
bool gate_open = false;
// Atomic because workers change it while `counters` reads it without taking `gate_lock`.
std::atomic<int> blockers_running{0};
// Counts calls of `TestTask::finally`, with or without bytes to release. It is never reset, so a
// test should compare the values before and after its own tasks.
std::atomic<int> inputs_released{0};

// The task that `run_task` queues. `compute` is given no environment and so must not touch
// JavaScript values; `resolve`, `reject` and `finally` receive one and do that part.
struct TestTask {
  using Output = double;
  enum Kind { Echo, Fail, Block } kind = Echo;
  double input = 0;
  TypedArrayRef bytes;

  // Echo returns the number plus the byte count, so 1.5 with four bytes gives 5.5. A blocker
  // returns the same sum once it gets through the gate.
  JsResult<double> compute() {
    if (kind == Block) {
      // Raised before the wait, so a test that polls `counters` can tell that the task occupies a
      // worker. It may be seen a moment before the thread actually sleeps.
      blockers_running.fetch_add(1);
      std::unique_lock guard(gate_lock);
      // The predicate covers spurious wakeups and a gate that is already open, where the task
      // passes without sleeping. Waiting gives up `gate_lock`, so several blockers can wait
      // together and `open_gate` can still take it.
      gate_cv.wait(guard, [] { return gate_open; });
      blockers_running.fetch_sub(1);
    }
    if (kind == Fail) return fail_with(Status::GenericFailure, "task failed on purpose");
    return input + static_cast<double>(bytes.size());
  }
  JsResult<napi_value> resolve(napi_env env, double&& out) {
    napi_value value = nullptr;
    napi_create_double(env, out, &value);
    return value;
  }
  BindingError reject(napi_env, BindingError&& error) { return std::move(error); }
  // Counts after releasing, so a rise in `inputsReleased` means the reference has already been
  // given up.
  void finally(napi_env) {
    release_typed_array(bytes);
    inputs_released.fetch_add(1);
  }
};

// runTask(kind, number, bytes?, signal?)
TESTKIT_FN(run_task) {
  return guarded(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, get_call_args<4>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(std::string kind, read_string(env, call[0]));
    TestTask task;
    // Any kind other than "block" or "fail" becomes an echo task, without an error.
    task.kind =
        kind == "block" ? TestTask::Block : (kind == "fail" ? TestTask::Fail : TestTask::Echo);
    IMGBIND_ASSIGN_OR_RETURN(task.input, read_f64(env, call[1]));
    IMGBIND_ASSIGN_OR_RETURN(bool no_bytes, is_nullish(env, call[2]));
    if (!no_bytes) {
      // The last argument but one to be read, since from here on the task holds a reference. The
      // earlier reads can return early with nothing to clean up.
      IMGBIND_ASSIGN_OR_RETURN(task.bytes, read_uint8_array(env, call[2]));
    }
    // Not unwrapped with the macro, because its early return would skip releasing the bytes taken
    // above.
    auto signal = read_optional_abort_signal(env, call[3]);
    if (!signal.ok()) {
      // No queued task exists to call `finally` on this path, so it is called by hand.
      // `inputsReleased` therefore rises here too.
      task.finally(env);
      return std::move(signal).take_failure();
    }
    return queue_async_task(env, std::move(task), std::move(signal).value());
  });
}

// The flag changes under the lock, so a blocker that has just found the gate closed cannot miss
// the notification before it sleeps. The lock is dropped before notifying, which lets woken
// workers take it at once.
TESTKIT_FN(open_gate) {
  {
    std::lock_guard guard(gate_lock);
    gate_open = true;
  }
  gate_cv.notify_all();
  return nullptr;
}

// Closing straight after opening can catch a blocker before it rechecks the flag, and it then
// waits for the next opening. Wait for `blockersRunning` to reach 0 first.
TESTKIT_FN(close_gate) {
  std::lock_guard guard(gate_lock);
  gate_open = false;
  return nullptr;
}

// The two loads are separate, so the numbers are not one consistent snapshot while tasks are
// running.
TESTKIT_FN(counters) {
  napi_value out = nullptr, running = nullptr, released = nullptr;
  napi_create_object(env, &out);
  napi_create_int32(env, blockers_running.load(), &running);
  napi_create_int32(env, inputs_released.load(), &released);
  napi_set_named_property(env, out, "blockersRunning", running);
  napi_set_named_property(env, out, "inputsReleased", released);
  return out;
}

// Bytes the C allocator has handed out and not had back, over every arena; unlike the
// resident size this does not count freed memory the allocator keeps. Undefined where
// the C library cannot tell.
TESTKIT_FN(malloc_in_use) {
  napi_value out = nullptr;
#if defined(__GLIBC__)
  const struct mallinfo2 stats = mallinfo2();
  // `uordblks` counts bytes in use within the arenas and `hblkhd` the blocks mapped on their own.
  // Large allocations usually take the second route, so big image buffers would be missed without
  // it.
  napi_create_double(env, static_cast<double>(stats.uordblks + stats.hblkhd), &out);
#else
  napi_get_undefined(env, &out);
#endif
  return out;
}

}  // namespace
}  // namespace imgbind::testkit

// Node looks this symbol up by name when it loads the addon, so it needs C linkage and must stay
// exported even in a build that hides symbols by default.
extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(
    napi_env env, napi_value exports) {
  using namespace imgbind::testkit;
  // With `napi_default` the functions are read-only and not enumerable: tests can call them by
  // name, but `Object.keys` does not list them.
  const napi_property_descriptor props[] = {
      {"readOption", nullptr, read_option, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"convert", nullptr, convert, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"argTypes", nullptr, arg_types, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"throwError", nullptr, throw_test_error, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"throwWhilePending", nullptr, throw_while_pending, nullptr, nullptr, nullptr, napi_default,
       nullptr},
      {"ownedBuffer", nullptr, owned_buffer, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"runTask", nullptr, run_task, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"openGate", nullptr, open_gate, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"closeGate", nullptr, close_gate, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"counters", nullptr, counters, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"mallocInUse", nullptr, malloc_in_use, nullptr, nullptr, nullptr, napi_default, nullptr},
  };
  // The count comes from the array itself, so a new function needs only another row.
  napi_define_properties(env, exports, sizeof(props) / sizeof(props[0]), props);
  return exports;
}
