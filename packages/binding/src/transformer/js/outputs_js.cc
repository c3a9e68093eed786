/*
 * Implements the encoding methods, nearly all of them in a Promise and a synchronous form. An
 * exported function is only a choice of option reader and option count, given as template
 * arguments to async_output or sync_output. These read the arguments, prepare the inputs for the
 * thread that will decode them and run an EncodeTask, whose encoded result output_to_buffer turns
 * into a JavaScript buffer. Options are read before inputs are prepared, so an invalid option
 * fails before any image work starts.
 */
#include "transformer/js/outputs_js.h"

#include <memory>
#include <utility>

#include "registration/napi/abort_signal.h"
#include "registration/napi/bytes.h"
#include "registration/napi/call_args.h"
#include "registration/napi/callback.h"
#include "registration/napi/convert.h"
#include "registration/napi/task.h"
#include "registration/options/option_readers.h"
#include "transformer/js/js_image_source.h"
#include "transformer/js/js_source_input.h"
#include "transformer/js/transformer_object.h"
#include "transformer/pipeline/run_pipeline.h"

namespace imgbind::transformer {

namespace {

using napi::JsResult;

// Hands the encoded bytes to JavaScript without a copy.
JsResult<napi_value> output_to_buffer(napi_env env, EncodedOutput output) {
  // Bytes held in a container of our own are moved into the buffer. The other kind is memory with
  // its own free function and takes the longer path below.
  if (output.kind() == EncodedOutput::Kind::OwnedBytes) {
    return napi::make_buffer_from_bytes(env, output.take_bytes());
  }
  if (output.data() == nullptr) {
    return napi::fail_with(Status::InvalidArg, "Borrowed data should not be null");
  }
  // `release` hands over the pointer together with the free function and context, which the
  // external buffer needs to give the memory back later. An empty result is reported as lack of
  // memory.
  auto released = output.release();
  if (!released) return napi::fail_with(Status::GenericFailure, "Out of memory");
  auto buffer = napi::make_external_buffer(env, released->data, released->size, released->free_fn,
                                           released->context);
  if (!buffer.ok()) {
    return napi::fail_with(buffer.error().status, "Failed to create buffer slice from data");
  }
  return buffer;
}

// Shared by both forms. `args` is a copy of the recorded operations, so setters called while the
// task waits do not change it, whereas `source` is shared and with it the decode cache.
struct EncodeTask : napi::BackgroundTask {
  using Output = EncodedOutput;

  TransformArgs args;
  std::shared_ptr<ImageSource> source;
  OutputFormat format;

  JsResult<EncodedOutput> compute() {
    // The result waits in a local so that the release step also runs after a failed pipeline, and
    // only once the pipeline has finished reading the source.
    auto out = run_pipeline(*source, args, format);
    release_image_if_last(source);
    return out;
  }
  JsResult<napi_value> resolve(napi_env env, EncodedOutput&& output) {
    return output_to_buffer(env, std::move(output));
  }
  void finally(napi_env env) {
    report_decoded_memory(env, *source);
    source.reset();
    // Emptying `args` drops the task's shares of the overlay inputs. These can hold references to
    // JavaScript arrays, which must be given up on the JavaScript thread, where `finally` has its
    // env.
    args = TransformArgs{};
  }
};

// Every input the run will decode, made safe to read on the thread that runs it.
void prepare_inputs(const Transformer& native, bool for_worker) {
  // Both functions have the same signature, so one choice covers the main input and the overlays
  // alike.
  auto prepare = for_worker ? prepare_for_worker : prepare_for_sync_use;
  prepare(*native.source->input);
  for (const OverlayItem& item : native.args.overlays) {
    if (item.input) prepare(*item.input);
  }
}

// Option readers: argument 0 of the method → its OutputFormat.
using FormatReader = JsResult<OutputFormat> (*)(napi_env env, napi_value option);

// Serves the formats whose single option is a quality number. An absent value becomes
// kDefaultQuality; a given one is passed on as read.
template <class Format>
JsResult<OutputFormat> read_quality(napi_env env, napi_value option) {
  IMGBIND_ASSIGN_OR_RETURN(auto quality, napi::read_optional_u32(env, option));
  return OutputFormat(Format{quality.value_or(kDefaultQuality)});
}

JsResult<OutputFormat> read_png(napi_env env, napi_value option) {
  IMGBIND_ASSIGN_OR_RETURN(PngEncodeOptions options,
                           registration::read_PngEncodeOptions(env, option));
  return OutputFormat(output::Png{options.compression_type, options.filter_type});
}

JsResult<OutputFormat> read_avif(napi_env env, napi_value option) {
  // Absence is tested separately because the config that was read no longer shows it. No argument
  // gives an empty optional, while an empty object gives a config, and the encoder can tell the
  // two apart.
  IMGBIND_ASSIGN_OR_RETURN(bool absent, napi::is_nullish(env, option));
  IMGBIND_ASSIGN_OR_RETURN(AvifConfig config, registration::read_AvifConfig(env, option));
  return OutputFormat(output::Avif{absent ? std::nullopt : std::optional<AvifConfig>(config)});
}

// Ignores its arguments but has the signature of a FormatReader, so methods without options can
// use the same templates.
template <class Format>
JsResult<OutputFormat> no_option(napi_env, napi_value) {
  return OutputFormat(Format{});
}

// The option argument when the method has one.
template <size_t kOptions, class Call>
napi_value option_arg(const Call& call) {
  // Without options, slot 0 is not an option: in the Promise form it holds the signal, and in the
  // synchronous form no argument was fetched at all. The nullptr returned instead is never read,
  // as such methods use no_option.
  if constexpr (kOptions > 0) {
    return call[0];
  } else {
    return nullptr;
  }
}

// The Promise form: options, then the signal from the last argument, then the queued task.
template <FormatReader kRead, size_t kOptions>
napi_value async_output(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    // One slot more than the options, for the signal. For webp kOptions is 1, so the quality is
    // call[0] and the signal call[1]; for bmp it is 0 and the signal is call[0].
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<kOptions + 1>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(Transformer * native, unwrap_transformer(env, call.this_arg));
    IMGBIND_ASSIGN_OR_RETURN(OutputFormat format, kRead(env, option_arg<kOptions>(call)));
    IMGBIND_ASSIGN_OR_RETURN(auto signal, napi::read_optional_abort_signal(env, call[kOptions]));
    // Done on the JavaScript thread as the last step before queueing, because the worker must not
    // read through a JavaScript array.
    prepare_inputs(*native, true);
    return napi::queue_async_task(
        env, EncodeTask{{}, native->args, native->source, std::move(format)}, std::move(signal));
  });
}

// The Sync form: the same work at once, on the JavaScript thread.
template <FormatReader kRead, size_t kOptions>
napi_value sync_output(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<kOptions>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(Transformer * native, unwrap_transformer(env, call.this_arg));
    IMGBIND_ASSIGN_OR_RETURN(OutputFormat format, kRead(env, option_arg<kOptions>(call)));
    prepare_inputs(*native, false);
    EncodeTask task{{}, native->args, native->source, std::move(format)};
    auto output = task.compute();
    // Called by hand, since no task queue does it here, and before the failure check so that it
    // runs either way. The output is a separate value by now and is not affected by the clearing.
    task.finally(env);
    if (!output.ok()) return output.take_failure();
    return output_to_buffer(env, std::move(output).value());
  });
}

}  // namespace

// Runs the recorded operations like the other outputs. The synchronous counterpart is not built
// from these templates: it returns the cached pixels without the pipeline.
napi_value transformer_raw_pixels(napi_env env, napi_callback_info info) {
  return async_output<no_option<output::RawPixels>, 0>(env, info);
}
napi_value transformer_webp(napi_env env, napi_callback_info info) {
  return async_output<read_quality<output::Webp>, 1>(env, info);
}
napi_value transformer_webp_sync(napi_env env, napi_callback_info info) {
  return sync_output<read_quality<output::Webp>, 1>(env, info);
}
napi_value transformer_webp_lossless(napi_env env, napi_callback_info info) {
  return async_output<no_option<output::WebpLossless>, 0>(env, info);
}
napi_value transformer_webp_lossless_sync(napi_env env, napi_callback_info info) {
  return sync_output<no_option<output::WebpLossless>, 0>(env, info);
}
napi_value transformer_avif(napi_env env, napi_callback_info info) {
  return async_output<read_avif, 1>(env, info);
}
napi_value transformer_avif_sync(napi_env env, napi_callback_info info) {
  return sync_output<read_avif, 1>(env, info);
}
napi_value transformer_png(napi_env env, napi_callback_info info) {
  return async_output<read_png, 1>(env, info);
}
napi_value transformer_png_sync(napi_env env, napi_callback_info info) {
  return sync_output<read_png, 1>(env, info);
}
napi_value transformer_jpeg(napi_env env, napi_callback_info info) {
  return async_output<read_quality<output::Jpeg>, 1>(env, info);
}
napi_value transformer_jpeg_sync(napi_env env, napi_callback_info info) {
  return sync_output<read_quality<output::Jpeg>, 1>(env, info);
}

// Defines both forms for a format without options: (bmp, Bmp) gives transformer_bmp and
// transformer_bmp_sync, both producing output::Bmp.
#define IMGBIND_PLAIN_OUTPUT(name, Format)                                      \
  napi_value transformer_##name(napi_env env, napi_callback_info info) {        \
    return async_output<no_option<output::Format>, 0>(env, info);               \
  }                                                                             \
  napi_value transformer_##name##_sync(napi_env env, napi_callback_info info) { \
    return sync_output<no_option<output::Format>, 0>(env, info);                \
  }

IMGBIND_PLAIN_OUTPUT(bmp, Bmp)
IMGBIND_PLAIN_OUTPUT(ico, Ico)
IMGBIND_PLAIN_OUTPUT(tiff, Tiff)
IMGBIND_PLAIN_OUTPUT(pnm, Pnm)
IMGBIND_PLAIN_OUTPUT(tga, Tga)
IMGBIND_PLAIN_OUTPUT(farbfeld, Farbfeld)

#undef IMGBIND_PLAIN_OUTPUT

}  // namespace imgbind::transformer
