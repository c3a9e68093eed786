/*
 * Turns JavaScript option arguments into C++ option records, one field at a time. The config
 * readers go through read_option_object, which hands a FieldReader to a lambda listing the fields
 * in reading order. The two resize readers share read_resize_request, which takes no shortcut for
 * a nullish argument because width must be given. Errors are returned as results, and the first
 * one ends the reading.
 */
#include "registration/options/option_readers.h"

#include <string>
#include <vector>

#include "registration/options/array_reader.h"
#include "registration/options/enum_reader.h"
#include "registration/options/field_reader.h"

namespace imgbind::registration {

namespace {

using napi::JsResult;

// An empty array gives a present but empty list, which differs from an absent field. Order and
// duplicates are kept.
JsResult<std::vector<PngRowFilter>> read_row_filters(napi_env env, napi_value value) {
  return read_array<PngRowFilter>(env, value, read_enum<PngRowFilter>);
}

// Built outside FieldReader, so this message carries no record and field suffix, unlike a failed
// conversion of width.
Failure<napi::BindingError> missing_width() {
  return napi::fail_with(Status::InvalidArg, "Missing field `width`");
}

// Width is required; the fields are read in the order width, height, filter, fit.
template <class Filter>
JsResult<ResizeRequest<Filter>> read_resize_request(napi_env env, napi_value object,
                                                    std::string_view name) {
  ResizeRequest<Filter> request;
  FieldReader reader(env, object, name);
  IMGBIND_RETURN_IF_ERROR(reader.read("width", request.width, napi::read_u32));
  // An undefined field is a successful read that leaves the optional empty, so absence has to be
  // tested here. A width of 0 counts as present and passes. Returning now also means height,
  // filter and fit are never looked up.
  if (!request.width) return missing_width();
  IMGBIND_RETURN_IF_ERROR(reader.read("height", request.height, napi::read_u32));
  // The enum checked here follows the template argument, so the two resize records accept
  // different filter values.
  IMGBIND_RETURN_IF_ERROR(reader.read("filter", request.filter, read_enum<Filter>));
  IMGBIND_RETURN_IF_ERROR(reader.read("fit", request.fit, read_ResizeFit));
  return request;
}

// Reads an option argument: absent when nullish, else `fill` reads its fields.
template <class Record, class Fill>
JsResult<Record> read_option_object(napi_env env, napi_value value, std::string_view name,
                                    Fill fill) {
  IMGBIND_ASSIGN_OR_RETURN(bool nullish, napi::is_nullish(env, value));
  Record record;
  // Returns before FieldReader would look up properties on undefined or null, which are not
  // objects.
  if (nullish) return record;
  FieldReader reader(env, value, name);
  // On failure the partly filled record is dropped and the caller gets just the error.
  IMGBIND_RETURN_IF_ERROR(fill(reader, record));
  return record;
}

}  // namespace

JsResult<AvifConfig> read_AvifConfig(napi_env env, napi_value value) {
  return read_option_object<AvifConfig>(
      env, value, "AvifConfig", [](FieldReader& r, AvifConfig& c) -> napi::JsVoid {
        // With { quality: 80 } and a speed that read_u32 rejects, quality is stored, alphaQuality
        // stays absent, the error ends in " on AvifConfig.speed", and threads is not read.
        IMGBIND_RETURN_IF_ERROR(r.read("quality", c.quality, napi::read_u32));
        IMGBIND_RETURN_IF_ERROR(r.read("alphaQuality", c.alpha_quality, napi::read_u32));
        IMGBIND_RETURN_IF_ERROR(r.read("speed", c.speed, napi::read_u32));
        IMGBIND_RETURN_IF_ERROR(r.read("threads", c.threads, napi::read_u32));
        // The last read already yields the lambda's result type, so it is returned directly.
        return r.read("chromaSubsampling", c.chroma_subsampling, read_enum<ChromaSubsampling>);
      });
}

JsResult<PngEncodeOptions> read_PngEncodeOptions(napi_env env, napi_value value) {
  return read_option_object<PngEncodeOptions>(
      env, value, "PngEncodeOptions", [](FieldReader& r, PngEncodeOptions& o) -> napi::JsVoid {
        IMGBIND_RETURN_IF_ERROR(
            r.read("compressionType", o.compression_type, read_enum<CompressionType>));
        return r.read("filterType", o.filter_type, read_enum<FilterType>);
      });
}

JsResult<JpegCompressOptions> read_JpegCompressOptions(napi_env env, napi_value value) {
  return read_option_object<JpegCompressOptions>(
      env, value, "JpegCompressOptions",
      [](FieldReader& r, JpegCompressOptions& o) -> napi::JsVoid {
        IMGBIND_RETURN_IF_ERROR(r.read("quality", o.quality, napi::read_u32));
        return r.read("optimizeScans", o.optimize_scans, napi::read_bool);
      });
}

JsResult<PNGLosslessOptions> read_PNGLosslessOptions(napi_env env, napi_value value) {
  return read_option_object<PNGLosslessOptions>(
      env, value, "PNGLosslessOptions", [](FieldReader& r, PNGLosslessOptions& o) -> napi::JsVoid {
        IMGBIND_RETURN_IF_ERROR(r.read("fixErrors", o.fix_errors, napi::read_bool));
        IMGBIND_RETURN_IF_ERROR(r.read("force", o.force, napi::read_bool));
        // If an element fails to convert, the error names the filter field but not the element's
        // index.
        IMGBIND_RETURN_IF_ERROR(r.read("filter", o.filter, read_row_filters));
        IMGBIND_RETURN_IF_ERROR(
            r.read("bitDepthReduction", o.bit_depth_reduction, napi::read_bool));
        IMGBIND_RETURN_IF_ERROR(
            r.read("colorTypeReduction", o.color_type_reduction, napi::read_bool));
        IMGBIND_RETURN_IF_ERROR(r.read("paletteReduction", o.palette_reduction, napi::read_bool));
        IMGBIND_RETURN_IF_ERROR(
            r.read("grayscaleReduction", o.grayscale_reduction, napi::read_bool));
        IMGBIND_RETURN_IF_ERROR(r.read("idatRecoding", o.idat_recoding, napi::read_bool));
        return r.read("strip", o.strip, napi::read_bool);
      });
}

JsResult<PngQuantOptions> read_PngQuantOptions(napi_env env, napi_value value) {
  return read_option_object<PngQuantOptions>(
      env, value, "PngQuantOptions", [](FieldReader& r, PngQuantOptions& o) -> napi::JsVoid {
        IMGBIND_RETURN_IF_ERROR(r.read("minQuality", o.min_quality, napi::read_u32));
        IMGBIND_RETURN_IF_ERROR(r.read("maxQuality", o.max_quality, napi::read_u32));
        IMGBIND_RETURN_IF_ERROR(r.read("speed", o.speed, napi::read_u32));
        return r.read("posterization", o.posterization, napi::read_u32);
      });
}

JsResult<ResizeOptions> read_ResizeOptions(napi_env env, napi_value value) {
  // The string only labels errors; the template argument selects the record type.
  return read_resize_request<ResizeFilterType>(env, value, "ResizeOptions");
}

JsResult<FastResizeOptions> read_FastResizeOptions(napi_env env, napi_value value) {
  return read_resize_request<FastResizeFilter>(env, value, "FastResizeOptions");
}

}  // namespace imgbind::registration
