// The module's load-time registrations and its Node-API entry points.
//
// C++ leaves the order of static initialisers across files unspecified, so every
// registration runs from the single initialiser below, in one explicit slot order.

#include "common/image.h"
#include "common/options.h"
#include "jpeg/js/compress_jpeg_js.h"
#include "png/js/lossless_png_js.h"
#include "png/js/png_quantize_js.h"
#include "registration/enums.h"
#include "registration/registry.h"
#include "transformer/js/transformer_members.h"

namespace imgbind::registration {
namespace {

// Registers a class name and its type id with an empty member list.
void queue_task_class(const napi::TypeId& id, const char* name) {
  add_class_registration(id, name, {});
}

// An enum object, exported under the JavaScript name of its table.
template <class E>
void queue_enum(napi::JsResult<napi_value> (*define)(napi_env)) {
  add_export_registration(EnumTable<E>::name, define);
}

// The Sync function, the task class, then the Promise function of one compressor.
template <class C>
void queue_compressor() {
  add_export_registration(C::kNames.sync_js, napi::create_sync_function<C>);
  queue_task_class(C::kNames.task_type, C::kNames.task);
  add_export_registration(C::kNames.async_js, napi::create_async_function<C>);
}

void register_everything() {
  queue_enum<ChromaSubsampling>(define_enum_ChromaSubsampling);
  queue_enum<FastResizeFilter>(define_enum_FastResizeFilter);
  queue_enum<ResizeFit>(define_enum_ResizeFit);
  queue_compressor<jpeg::JpegCompressor>();
  queue_enum<CompressionType>(define_enum_CompressionType);
  queue_enum<FilterType>(define_enum_FilterType);
  queue_enum<PngRowFilter>(define_enum_PngRowFilter);
  queue_compressor<png::LosslessPngCompressor>();
  queue_compressor<png::PngQuantizer>();
  queue_enum<Orientation>(define_enum_Orientation);
  queue_enum<ResizeFilterType>(define_enum_ResizeFilterType);
  queue_enum<ColorType>(define_enum_JsColorType);
  queue_task_class(napi::type_ids::kMetadataTask, "MetadataTask");
  queue_task_class(napi::type_ids::kEncodeTask, "EncodeTask");
  queue_task_class(napi::type_ids::kTransformer, "Transformer");
  add_class_registration(napi::type_ids::kTransformer, "Transformer",
                         transformer::transformer_members());
}

// The comma operator runs the registrations and yields true for the variable, which exists only to
// trigger them. This happens while the library is being loaded, before Node calls the entry point
// below, and once per process even if several environments load the module.
[[maybe_unused]] const bool registered = (register_everything(), true);

}  // namespace
}  // namespace imgbind::registration

extern "C" {

// Node looks this symbol up by its exact name, hence the C linkage and the default visibility.
__attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env,
                                                                          napi_value exports) {
  return imgbind::registration::register_module(env, exports);
}

// Tells Node which Node-API version the module was built for, taken from the macro in the headers.
__attribute__((visibility("default"))) int32_t node_api_module_get_api_version_v1(void) {
  return NAPI_VERSION;
}

}  // extern "C"
