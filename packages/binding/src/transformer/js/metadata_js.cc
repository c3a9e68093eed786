/*
 * Serves image metadata to JavaScript, as a Promise or at once. Both forms read the arguments,
 * prepare the source's input for the thread that will read it, run compute_metadata, report the
 * memory of the decoded image and build a plain object from the result. In the Promise form a task
 * holds a share of the source, so the source outlives the JavaScript object if that is collected
 * first.
 */
#include "transformer/js/metadata_js.h"

#include <memory>
#include <utility>

#include "registration/napi/abort_signal.h"
#include "registration/napi/call_args.h"
#include "registration/napi/callback.h"
#include "registration/napi/convert.h"
#include "registration/napi/task.h"
#include "transformer/js/js_image_source.h"
#include "transformer/js/js_source_input.h"
#include "transformer/js/transformer_object.h"
#include "transformer/metadata/metadata.h"

namespace imgbind::transformer {

namespace {

using napi::JsResult;

JsResult<napi_value> metadata_to_js_object(napi_env env, Metadata metadata) {
  IMGBIND_ASSIGN_OR_RETURN(napi_value object, napi::make_object(env));
  IMGBIND_ASSIGN_OR_RETURN(napi_value width, napi::make_u32_value(env, metadata.width));
  IMGBIND_RETURN_IF_ERROR(napi::set_named_field(env, object, "width", width));
  IMGBIND_ASSIGN_OR_RETURN(napi_value height, napi::make_u32_value(env, metadata.height));
  IMGBIND_RETURN_IF_ERROR(napi::set_named_field(env, object, "height", height));
  // `exif` and `orientation` become properties only when the metadata has them, so JavaScript
  // finds them missing rather than null.
  if (metadata.exif) {
    IMGBIND_ASSIGN_OR_RETURN(napi_value exif, napi::make_object(env));
    for (const auto& [name, text] : *metadata.exif) {
      IMGBIND_ASSIGN_OR_RETURN(napi_value value, napi::make_string_value(env, text));
      IMGBIND_RETURN_IF_ERROR(napi::set_named_field(env, exif, name, value));
    }
    IMGBIND_RETURN_IF_ERROR(napi::set_named_field(env, object, "exif", exif));
  }
  if (metadata.orientation) {
    IMGBIND_ASSIGN_OR_RETURN(napi_value orientation,
                             napi::make_u32_value(env, *metadata.orientation));
    IMGBIND_RETURN_IF_ERROR(napi::set_named_field(env, object, "orientation", orientation));
  }
  IMGBIND_ASSIGN_OR_RETURN(napi_value format, napi::make_string_value(env, metadata.format));
  IMGBIND_RETURN_IF_ERROR(napi::set_named_field(env, object, "format", format));
  // The colour type is handed out as the number of its enum value, unlike the format, which is
  // text.
  IMGBIND_ASSIGN_OR_RETURN(napi_value color,
                           napi::make_i32_value(env, static_cast<int32_t>(metadata.color_type)));
  IMGBIND_RETURN_IF_ERROR(napi::set_named_field(env, object, "colorType", color));
  return object;
}

// `compute` touches no napi_env, so it can run on a worker; building the object and reporting
// memory need one and are left to `resolve` and `finally`.
struct MetadataTask : napi::BackgroundTask {
  using Output = Metadata;

  std::shared_ptr<ImageSource> source;
  bool with_exif = false;

  JsResult<Metadata> compute() { return compute_metadata(*source, with_exif); }
  JsResult<napi_value> resolve(napi_env env, Metadata&& metadata) {
    return metadata_to_js_object(env, std::move(metadata));
  }
  void finally(napi_env env) {
    // The report must come before the reset, which leaves `source` null.
    report_decoded_memory(env, *source);
    source.reset();
  }
};

}  // namespace

napi_value transformer_metadata(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<2>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(Transformer * native, unwrap_transformer(env, call.this_arg));
    IMGBIND_ASSIGN_OR_RETURN(auto with_exif, napi::read_optional_bool(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(auto signal, napi::read_optional_abort_signal(env, call[1]));
    // This has to happen before queueing, while JavaScript cannot run and detach the array. It
    // follows the argument checks, so a bad argument does not cost a copy of the input.
    prepare_for_worker(*native->source->input);
    return napi::queue_async_task(env, MetadataTask{{}, native->source, with_exif.value_or(false)},
                                  std::move(signal));
  });
}

napi_value transformer_metadata_sync(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<2>(env, info));
    IMGBIND_ASSIGN_OR_RETURN(Transformer * native, unwrap_transformer(env, call.this_arg));
    IMGBIND_ASSIGN_OR_RETURN(auto with_exif, napi::read_optional_bool(env, call[0]));
    std::shared_ptr<ImageSource> source = native->source;
    prepare_for_sync_use(*source->input);
    auto metadata = compute_metadata(*source, with_exif.value_or(false));
    // The report precedes the failure check, so it is made on both paths, just as `finally` does
    // for the Promise form.
    report_decoded_memory(env, *source);
    source.reset();
    if (!metadata.ok()) return metadata.take_failure();
    return metadata_to_js_object(env, std::move(metadata).value());
  });
}

}  // namespace imgbind::transformer
