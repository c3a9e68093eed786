/*
 * Turns JavaScript option arguments into C++ records whose fields are optional, so a missing field
 * stays distinct from a given one. A record reader passes its list of field reads to
 * read_option_object, which deals with nullish arguments and then runs the list on a FieldReader.
 * That reader fetches a field and applies the converter given for it: a number or boolean reader,
 * a range-checked enum, or the array reader for row filters. The two resize readers take a shorter
 * path and convert the argument itself, with no nullish check.
 */
#include "registration/options/option_readers.h"

#include <string>
#include <vector>

#include "registration/options/enum_reader.h"
#include "registration/options/field_reader.h"

namespace imgbind::registration {

namespace {

using napi::JsResult;

// Adapts read_enum to the (env, value) call that FieldReader::read makes. The closure holds
// `range` by reference, so the range must outlive it, as the namespace-level constants passed in
// here do.
template <class E>
auto enum_of(const EnumRange& range) {
  return [&range](napi_env env, napi_value value) { return read_enum<E>(env, value, range); };
}

// One bad element fails the whole array. With [0, 10] the 0 is accepted, then 10 exceeds the
// maximum of 9 and its error is returned, to which FieldReader adds the option field. An empty
// array gives an empty vector, which counts as a present value, unlike a missing `filter`.
JsResult<std::vector<PngRowFilter>> read_row_filters(napi_env env, napi_value value) {
  IMGBIND_ASSIGN_OR_RETURN(napi::ArrayInfo array, napi::get_array_length(env, value));
  std::vector<PngRowFilter> filters;
  filters.reserve(array.length);
  for (uint32_t i = 0; i < array.length; ++i) {
    napi_value element = nullptr;
    napi_status status = napi_get_element(env, array.array, i, &element);
    if (status != napi_ok) {
      return napi::fail_with(status,
                             "Failed to get element with index `" + std::to_string(i) + "`");
    }
    IMGBIND_ASSIGN_OR_RETURN(PngRowFilter filter,
                             read_enum<PngRowFilter>(env, element, kPngRowFilterRange));
    filters.push_back(filter);
  }
  return filters;
}

// Reads an option argument: absent when nullish, else `fill` reads its fields.
template <class Record, class Fill>
JsResult<Record> read_option_object(napi_env env, napi_value value, std::string_view name,
                                    Fill fill) {
  // Comes before any field is fetched, since undefined and null have no properties to read.
  IMGBIND_ASSIGN_OR_RETURN(bool nullish, napi::is_nullish(env, value));
  Record record;
  if (nullish) return record;
  FieldReader reader(env, value, name);
  // When a field fails, those already stored are dropped with `record`, so the caller gets a
  // complete record or an error.
  IMGBIND_RETURN_IF_ERROR(fill(reader, record));
  return record;
}

}  // namespace

JsResult<AvifConfig> read_AvifConfig(napi_env env, napi_value value) {
  return read_option_object<AvifConfig>(
      env, value, "AvifConfig", [](FieldReader& r, AvifConfig& c) -> napi::JsVoid {
        // The order decides which error is seen: if `quality` and `speed` are both wrong, only
        // `quality` is reported.
        IMGBIND_RETURN_IF_ERROR(r.read("quality", c.quality, napi::read_u32));
        IMGBIND_RETURN_IF_ERROR(r.read("alphaQuality", c.alpha_quality, napi::read_u32));
        IMGBIND_RETURN_IF_ERROR(r.read("speed", c.speed, napi::read_u32));
        IMGBIND_RETURN_IF_ERROR(r.read("threads", c.threads, napi::read_u32));
        return r.read("chromaSubsampling", c.chroma_subsampling,
                      enum_of<ChromaSubsampling>(kChromaSubsamplingRange));
      });
}

JsResult<PngEncodeOptions> read_PngEncodeOptions(napi_env env, napi_value value) {
  return read_option_object<PngEncodeOptions>(
      env, value, "PngEncodeOptions", [](FieldReader& r, PngEncodeOptions& o) -> napi::JsVoid {
        // The range check comes before the cast: a `compressionType` of 3 is refused because its
        // range ends at 2, while a `filterType` of 5 is still accepted.
        IMGBIND_RETURN_IF_ERROR(r.read("compressionType", o.compression_type,
                                       enum_of<CompressionType>(kCompressionTypeRange)));
        return r.read("filterType", o.filter_type, enum_of<FilterType>(kFilterTypeRange));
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

// No FieldReader is involved, so an error here carries no field suffix.
JsResult<ResizeFit> read_ResizeFit(napi_env env, napi_value value) {
  return read_enum<ResizeFit>(env, value, kResizeFitRange);
}

JsResult<ResizeFilterType> read_ResizeFilterType(napi_env env, napi_value value) {
  return read_enum<ResizeFilterType>(env, value, kResizeFilterTypeRange);
}

}  // namespace imgbind::registration
