// The module's load-time registrations and its Node-API entry points.
//
// C++ leaves the order of static initialisers across files unspecified, so every
// registration runs from the single initialiser below, in one explicit slot order.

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

// Only names, ids and function pointers are handed over here; the enum and function creators are
// not called, since no napi_env is at hand yet. The order of the calls is the slot order, so a new
// entry belongs at its intended place.
void register_everything() {
  add_export_registration("ChromaSubsampling", define_enum_ChromaSubsampling);
  add_export_registration("FastResizeFilter", define_enum_FastResizeFilter);
  add_export_registration("ResizeFit", define_enum_ResizeFit);
  add_export_registration("compressJpegSync", jpeg::create_function_compressJpegSync);
  queue_task_class(napi::type_ids::kCompressJpegTask, "CompressJpegTask");
  add_export_registration("compressJpeg", jpeg::create_function_compressJpeg);
  add_export_registration("CompressionType", define_enum_CompressionType);
  add_export_registration("FilterType", define_enum_FilterType);
  add_export_registration("PngRowFilter", define_enum_PngRowFilter);
  add_export_registration("losslessCompressPngSync", png::create_function_losslessCompressPngSync);
  queue_task_class(napi::type_ids::kLosslessPngTask, "LosslessPngTask");
  add_export_registration("losslessCompressPng", png::create_function_losslessCompressPng);
  add_export_registration("pngQuantizeSync", png::create_function_pngQuantizeSync);
  queue_task_class(napi::type_ids::kPngQuantTask, "PngQuantTask");
  add_export_registration("pngQuantize", png::create_function_pngQuantize);
  add_export_registration("Orientation", define_enum_Orientation);
  add_export_registration("ResizeFilterType", define_enum_ResizeFilterType);
  add_export_registration("JsColorType", define_enum_JsColorType);
  queue_task_class(napi::type_ids::kMetadataTask, "MetadataTask");
  queue_task_class(napi::type_ids::kEncodeTask, "EncodeTask");
  // The Transformer id is registered twice under the same name, first with no members like the
  // task classes and then with its member list.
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
