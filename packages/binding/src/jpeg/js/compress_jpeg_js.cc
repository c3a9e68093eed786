/*
 * Exposes JPEG compression to JavaScript as a synchronous and an asynchronous function. Both read
 * the arguments, pass through run for the work and output_to_buffer for the result, so they differ
 * only in threading and in who holds the input. The synchronous call borrows the array's bytes,
 * while the asynchronous one queues a task that owns a copy. Failures travel as results up to
 * js_callback or the task's reject.
 */
#include "jpeg/js/compress_jpeg_js.h"

#include <utility>

#include "jpeg/compress.h"
#include "registration/napi/abort_signal.h"
#include "registration/napi/bytes.h"
#include "registration/napi/call_args.h"
#include "registration/napi/callback.h"
#include "registration/napi/task.h"
#include "registration/options/option_readers.h"

namespace imgbind::jpeg {

namespace {

using napi::JsResult;

// Finalizer for the external buffer. The data pointer is ignored because the context owns those
// bytes and frees them along with the rest of the state.
void free_transcoded_jpeg(void* context, uint8_t*) { TranscodedJpeg::free_transcoded(context); }

// Hands the output to JavaScript without copying the library's bytes.
JsResult<napi_value> output_to_buffer(napi_env env, JpegCompressOutput output) {
  if (auto* bytes = std::get_if<std::vector<uint8_t>>(&output)) {
    return napi::make_buffer_from_bytes(env, std::move(*bytes));
  }
  auto& transcoded = std::get<TranscodedJpeg>(output);
  // Tested before release, so on this return the local output still owns the state and destroys
  // it.
  if (transcoded.data() == nullptr) {
    return napi::fail_with(Status::InvalidArg, "Borrowed data should not be null");
  }
  // Pointer and size are read before the call because release() empties the object, after which
  // data() gives null and size() gives 0. Argument evaluation order is unspecified, so reading
  // them inside the call could pass either.
  uint8_t* data = transcoded.data();
  const size_t size = transcoded.size();
  auto buffer =
      napi::make_external_buffer(env, data, size, free_transcoded_jpeg, transcoded.release());
  if (!buffer.ok()) {
    // Keeps the original status and replaces only the text.
    return napi::fail_with(buffer.error().status, "Failed to create buffer slice from data");
  }
  return buffer;
}

// Takes no napi_env, so it can run on a worker thread as well as on the JavaScript thread. The
// core Error becomes a BindingError here.
JsResult<JpegCompressOutput> run(std::span<const uint8_t> input,
                                 const JpegCompressOptions& options) {
  auto out = compress_jpeg(input, options.quality, options.optimize_scans);
  if (!out.ok()) return Failure<napi::BindingError>{std::move(out).error()};
  return std::move(out).value();
}

// State of one asynchronous call: compute does the work without an environment, and the steps that
// are handed one turn the result into a JavaScript value or error and release the input.
struct CompressJpegTask {
  using Output = JpegCompressOutput;

  napi::TypedArrayRef input;
  JpegCompressOptions options;

  JsResult<JpegCompressOutput> compute() { return run(input.bytes(), options); }
  JsResult<napi_value> resolve(napi_env env, JpegCompressOutput&& output) {
    return output_to_buffer(env, std::move(output));
  }
  napi::BindingError reject(napi_env, napi::BindingError&& error) { return std::move(error); }
  void finally(napi_env) { napi::release_typed_array(input); }
};

}  // namespace

napi_value compress_jpeg_sync(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<3>(env, info));
    // The borrowed bytes are dropped: this call only makes a bad first argument fail before the
    // option getters run.
    IMGBIND_RETURN_IF_ERROR(napi::borrow_uint8_array_bytes(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(JpegCompressOptions options,
                             registration::read_JpegCompressOptions(env, call[1]));
    // Option getters run JavaScript, which could have detached the input meanwhile: the
    // bytes are taken only now.
    IMGBIND_ASSIGN_OR_RETURN(auto input, napi::borrow_uint8_array_bytes(env, call[0]));
    // The borrowed span is used at once, with no JavaScript run between taking it and finishing
    // the compression.
    IMGBIND_ASSIGN_OR_RETURN(JpegCompressOutput output, run(input, options));
    return output_to_buffer(env, std::move(output));
  });
}

napi_value compress_jpeg_async(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<3>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(napi::TypedArrayRef input, napi::read_uint8_array(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(JpegCompressOptions options,
                             registration::read_JpegCompressOptions(env, call[1]));
    IMGBIND_ASSIGN_OR_RETURN(auto signal, napi::read_optional_abort_signal(env, call[2]));
    // The worker reads the input while JavaScript runs on: the array could be detached
    // under it, so the task works on its own copy of the bytes.
    input.refresh();
    auto copy = napi::TypedArrayRef::owned(
        std::vector<uint8_t>(input.bytes().begin(), input.bytes().end()));
    // The bytes are already copied, so the hold on the JavaScript array ends before queueing; the
    // task's finally step releases the copy.
    napi::release_typed_array(input);
    return napi::queue_async_task(env, CompressJpegTask{std::move(copy), options},
                                  std::move(signal));
  });
}

// Returns the function value without attaching it to an exports object, which is left to the
// caller.
JsResult<napi_value> create_function_compressJpegSync(napi_env env) {
  napi_value fn = nullptr;
  IMGBIND_NAPI_CALL(napi_create_function(env, "compressJpegSync", NAPI_AUTO_LENGTH,
                                         compress_jpeg_sync, nullptr, &fn),
                    "Failed to register function `compress_jpeg_sync`");
  return fn;
}

JsResult<napi_value> create_function_compressJpeg(napi_env env) {
  napi_value fn = nullptr;
  IMGBIND_NAPI_CALL(napi_create_function(env, "compressJpeg", NAPI_AUTO_LENGTH, compress_jpeg_async,
                                         nullptr, &fn),
                    "Failed to register function `compress_jpeg`");
  return fn;
}

}  // namespace imgbind::jpeg
