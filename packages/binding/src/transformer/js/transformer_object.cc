/*
 * Builds the native records behind JavaScript Transformer objects and ties the two together. The
 * JavaScript constructor makes a record around the passed array, while native code hands a
 * finished record to new_transformer_instance, which runs that same constructor under a flag that
 * makes it stand aside. Both paths end in wrap_transformer, which attaches the record, tags the
 * object so that unwrap_transformer can recognise it, and notes the reference in a per-thread map.
 * The finalizer undoes this by dropping the map entry and deleting the record.
 */
#include "transformer/js/transformer_object.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/checked_math.h"
#include "common/prefault.h"
#include "registration/napi/bytes.h"
#include "registration/napi/call_args.h"
#include "registration/napi/callback.h"
#include "registration/napi/convert.h"
#include "registration/napi/type_tag.h"
#include "registration/napi/wrap.h"
#include "registration/registry.h"
#include "transformer/js/js_image_source.h"
#include "transformer/js/js_source_input.h"

namespace imgbind::transformer {

namespace {

using napi::fail_with;
using napi::JsResult;

// Used in error messages only; the constructor is looked up under the plain class name.
constexpr const char* kNativeClassName = "quorbel_image::transformer::Transformer";

// Per thread: the reference napi_wrap gave for each wrapped record.
thread_local std::unordered_map<Transformer*, napi_ref> wrapped_instances;

// try_emplace leaves an existing entry alone, so when a record address is already present its old
// reference is deleted before the new one takes the slot.
void remember_wrapped_instance(napi_env env, Transformer* native, napi_ref ref) {
  auto [slot, inserted] = wrapped_instances.try_emplace(native, ref);
  if (!inserted) {
    napi_delete_reference(env, slot->second);
    slot->second = ref;
  }
}

// Runs when JavaScript collects the object. Inputs whose last holder this was are
// released by their destructors, which report failures on standard error: nothing could
// catch a throw from here.
void finalize_transformer_instance(napi_env env, void* data, void*) {
  auto* native = static_cast<Transformer*>(data);
  native->source.reset();
  native->args = TransformArgs{};
  // The entry goes before the record is deleted, because a later allocation may reuse the address
  // that serves as the key.
  auto it = wrapped_instances.find(native);
  if (it != wrapped_instances.end()) {
    napi_delete_reference(env, it->second);
    wrapped_instances.erase(it);
  }
  delete native;
}

// Wraps and tags; on failure the record is deleted and the status returned.
napi_status wrap_transformer(napi_env env, napi_value object, std::unique_ptr<Transformer> native) {
  napi_ref ref = nullptr;
  // Asking napi_wrap for a reference makes this code responsible for deleting it, so each path
  // after a successful wrap either stores the reference or deletes it.
  napi_status status =
      napi_wrap(env, object, native.get(), finalize_transformer_instance, nullptr, &ref);
  // The unique_ptr still owns the record here and frees it on return; ownership passes to the
  // finalizer only once the wrap has succeeded.
  if (status != napi_ok) return status;
  Transformer* raw = native.release();
  const napi_type_tag tag = napi::type_ids::kTransformer.tag();
  status = napi_type_tag_object(env, object, &tag);
  if (status != napi_ok) {
    void* removed = nullptr;
    // A successful removal also cancels the finalizer, so the record has to be deleted by hand. If
    // removal fails, the finalizer still owns the record and deleting it here would free it twice.
    if (napi_remove_wrap(env, object, &removed) == napi_ok)
      delete static_cast<Transformer*>(removed);
    napi_delete_reference(env, ref);
    return status;
  }
  remember_wrapped_instance(env, raw, ref);
  return napi_ok;
}

// `Uint8Array`/`Buffer` or `Uint8ClampedArray`, borrowed for the call.
JsResult<std::span<const uint8_t>> borrow_rgba_input(napi_env env, napi_value value) {
  if (napi::check_is_typed_array(env, value).ok()) {
    auto bytes = napi::borrow_uint8_array_bytes(env, value);
    if (bytes.ok()) return bytes;
  }
  bool is_typed_array = false;
  if (napi_is_typedarray(env, value, &is_typed_array) == napi_ok && is_typed_array) {
    napi_typedarray_type type = napi_uint8_array;
    size_t length = 0;
    void* data = nullptr;
    if (napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr) == napi_ok &&
        type == napi_uint8_clamped_array) {
      // An empty array gives an empty span whatever data points to.
      if (length == 0) return std::span<const uint8_t>();
      return std::span<const uint8_t>(static_cast<const uint8_t*>(data), length);
    }
  }
  return fail_with(Status::InvalidArg,
                   "Value is non of these types `Uint8Array`, `Uint8ClampedArray`, ");
}

}  // namespace

Transformer source_from_image(DecodedImage image) {
  // The input is a one-byte placeholder, since the pixels go straight into the cache. The format
  // is recorded as Png for every image that enters here.
  auto source =
      std::make_shared<JsImageSource>(std::make_shared<OwnedSourceInput>(std::vector<uint8_t>{0}));
  source->cache.image = std::move(image);
  source->cache.exif_read = true;
  source->cache.decoded_color = ColorType::Rgba8;
  source->cache.format = SourceFormat::Png;
  return Transformer{TransformArgs{}, std::move(source)};
}

JsResult<Transformer> source_from_rgba_pixels(std::span<const uint8_t> rgba, uint32_t width,
                                              uint32_t height) {
  // The product has no value when it overflows. A 2 × 3 image needs 24 bytes: 23 are refused,
  // while 30 are accepted and all copied.
  const auto need = checked_mul(width, 4, height);
  if (!need || rgba.size() < *need) {
    return fail_with(Status::InvalidArg, "Input buffer is not matched the width and height");
  }
  DecodedImage image;
  image.layout = ColorType::Rgba8;
  image.width = width;
  image.height = height;
  // Surplus bytes past the pixels are kept, as given.
  image.samples = prefaulted_copy<SampleVec<uint8_t>>(rgba);
  return source_from_image(std::move(image));
}

JsResult<napi_value> new_transformer_instance(napi_env env, Transformer native) {
  napi_value constructor = registration::lookup_class_constructor(env, "Transformer");
  if (constructor == nullptr) {
    return fail_with(Status::InvalidArg,
                     "Failed to get constructor of class `Transformer` in `to_js_value`");
  }
  // Held by a unique_ptr from here on, so the early returns below free the record.
  auto record = std::make_unique<Transformer>(std::move(native));
  bool& flag = registration::constructing_from_native_flag();
  napi_value instance = nullptr;
  // napi_new_instance runs transformer_constructor, which would otherwise demand an array
  // argument. The flag is cleared before the status is looked at; left set after a failure, it
  // would make a later construction from JavaScript return an object with no record.
  flag = true;
  napi_status status = napi_new_instance(env, constructor, 0, nullptr, &instance);
  flag = false;
  if (status != napi_ok) {
    return fail_with(status, std::string("Failed to construct class `") + kNativeClassName + "`");
  }
  // Reads the record, so it must come before the move into wrap_transformer.
  report_decoded_memory(env, *record->source);
  status = wrap_transformer(env, instance, std::move(record));
  if (status != napi_ok) {
    return fail_with(
        status, std::string("Failed to wrap native object of class `") + kNativeClassName + "`");
  }
  return instance;
}

// The pointer is borrowed: the JavaScript object keeps ownership, and the record lives until its
// finalizer runs.
JsResult<Transformer*> unwrap_transformer(napi_env env, napi_value this_arg) {
  napi_status status = napi_ok;
  auto* native =
      napi::unwrap_tagged<Transformer>(env, this_arg, napi::type_ids::kTransformer, &status);
  if (native == nullptr) {
    return fail_with(status,
                     "Failed to unwrap exclusive reference of `Transformer` type from napi value");
  }
  return native;
}

napi_value transformer_constructor(napi_env env, napi_callback_info info) {
  // Leaves the new object bare for new_transformer_instance to wrap; wrapping it here as well
  // would make that second wrap fail.
  if (registration::constructing_from_native_flag()) return nullptr;
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<1>(env, info));
    // Called as a plain function, `this` is some unrelated object that must not be wrapped.
    napi_value new_target = nullptr;
    IMGBIND_NAPI_CALL(napi_get_new_target(env, info, &new_target), "Failed to get new.target");
    if (new_target == nullptr) {
      return fail_with(Status::InvalidArg,
                       "Class constructor Transformer cannot be invoked without 'new'");
    }
    IMGBIND_ASSIGN_OR_RETURN(napi::TypedArrayRef array, napi::read_uint8_array(env, call[0]));
    auto input = std::make_shared<JsSourceInput>(std::move(array));
    auto native = std::make_unique<Transformer>();
    native->source = std::make_shared<JsImageSource>(std::move(input));
    napi_status status = wrap_transformer(env, call.this_arg, std::move(native));
    if (status != napi_ok) return fail_with(status, "Failed to initialize class `constructor`");
    return call.this_arg;
  });
}

napi_value transformer_from_rgba_pixels(napi_env env, napi_callback_info info) {
  return napi::js_callback(env, [&]() -> JsResult<napi_value> {
    IMGBIND_ASSIGN_OR_RETURN(auto call, napi::get_call_args<3>(env, info));
    // The number readers run no JavaScript, so the borrowed bytes stay valid throughout.
    IMGBIND_ASSIGN_OR_RETURN(auto rgba, borrow_rgba_input(env, call[0]));
    IMGBIND_ASSIGN_OR_RETURN(uint32_t width, napi::read_u32(env, call[1]));
    IMGBIND_ASSIGN_OR_RETURN(uint32_t height, napi::read_u32(env, call[2]));
    // This copies the borrowed pixels, so nothing refers to the JavaScript buffer any more when
    // the next step runs the constructor.
    IMGBIND_ASSIGN_OR_RETURN(Transformer native, source_from_rgba_pixels(rgba, width, height));
    return new_transformer_instance(env, std::move(native));
  });
}

}  // namespace imgbind::transformer
