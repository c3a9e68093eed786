/*
 * Builds the enum objects that JavaScript sees. Each public creator passes a fixed table of names
 * and numbers to one shared helper, which makes a fresh object and sets one property per entry.
 * The numbers are what scripts hand back to native code, so changing one changes the meaning of
 * existing calls.
 */
#include "registration/enums.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "registration/napi/convert.h"

namespace imgbind::registration {

namespace {

struct EnumValue {
  const char* name;
  int32_t value;
};

// Stops at the first failing call and returns its error; the half-filled object is then simply
// left to the garbage collector. A name listed twice would keep only its last number.
napi::JsResult<napi_value> define_enum(napi_env env, std::string_view enum_name,
                                       std::initializer_list<EnumValue> values) {
  napi_value object = nullptr;
  IMGBIND_NAPI_CALL(napi_create_object(env, &object), "Failed to create napi object");
  for (const EnumValue& entry : values) {
    IMGBIND_ASSIGN_OR_RETURN(napi_value number, napi::make_i32_value(env, entry.value));
    // entry.name goes in as a C string, so it must be null-terminated; the table literals are.
    napi_status status = napi_set_named_property(env, object, entry.name, number);
    if (status != napi_ok) {
      return napi::fail_with(status, "Failed to defined enum `" + std::string(enum_name) + "`");
    }
  }
  return object;
}

}  // namespace

napi::JsResult<napi_value> define_enum_ChromaSubsampling(napi_env env) {
  return define_enum(env, "ChromaSubsampling",
                     {{"Yuv444", 0}, {"Yuv422", 1}, {"Yuv420", 2}, {"Yuv400", 3}});
}

// Not interchangeable with ResizeFilterType, although names overlap: CatmullRom is 3 here and 2
// there, Lanczos3 is 5 here and 4 there.
napi::JsResult<napi_value> define_enum_FastResizeFilter(napi_env env) {
  return define_enum(env, "FastResizeFilter",
                     {{"Box", 0},
                      {"Bilinear", 1},
                      {"Hamming", 2},
                      {"CatmullRom", 3},
                      {"Mitchell", 4},
                      {"Lanczos3", 5}});
}

napi::JsResult<napi_value> define_enum_ResizeFit(napi_env env) {
  return define_enum(env, "ResizeFit", {{"Cover", 0}, {"Fill", 1}, {"Inside", 2}});
}

napi::JsResult<napi_value> define_enum_CompressionType(napi_env env) {
  return define_enum(env, "CompressionType", {{"Default", 0}, {"Fast", 1}, {"Best", 2}});
}

// Values 0 to 4 line up with PngRowFilter under partly different names (Avg, Average), but 5 is
// Adaptive here and MinSum there.
napi::JsResult<napi_value> define_enum_FilterType(napi_env env) {
  return define_enum(
      env, "FilterType",
      {{"NoFilter", 0}, {"Sub", 1}, {"Up", 2}, {"Avg", 3}, {"Paeth", 4}, {"Adaptive", 5}});
}

napi::JsResult<napi_value> define_enum_PngRowFilter(napi_env env) {
  return define_enum(env, "PngRowFilter",
                     {{"None", 0},
                      {"Sub", 1},
                      {"Up", 2},
                      {"Average", 3},
                      {"Paeth", 4},
                      {"MinSum", 5},
                      {"Entropy", 6},
                      {"Bigrams", 7},
                      {"BigEnt", 8},
                      {"Brute", 9}});
}

// Starts at 1, unlike the other tables, and follows the numbering of the EXIF orientation tag, so
// the values must not be shifted to 0.
napi::JsResult<napi_value> define_enum_Orientation(napi_env env) {
  return define_enum(env, "Orientation",
                     {{"Horizontal", 1},
                      {"MirrorHorizontal", 2},
                      {"Rotate180", 3},
                      {"MirrorVertical", 4},
                      {"MirrorHorizontalAndRotate270Cw", 5},
                      {"Rotate90Cw", 6},
                      {"MirrorHorizontalAndRotate90Cw", 7},
                      {"Rotate270Cw", 8}});
}

napi::JsResult<napi_value> define_enum_ResizeFilterType(napi_env env) {
  return define_enum(
      env, "ResizeFilterType",
      {{"Nearest", 0}, {"Triangle", 1}, {"CatmullRom", 2}, {"Gaussian", 3}, {"Lanczos3", 4}});
}

// Adding 4 to an 8-bit type gives its 16-bit form, as Rgb8 = 2 and Rgb16 = 6. The float types
// break the pattern: only Rgb32F and Rgba32F exist, at 8 and 9.
napi::JsResult<napi_value> define_enum_JsColorType(napi_env env) {
  return define_enum(env, "JsColorType",
                     {{"L8", 0},
                      {"La8", 1},
                      {"Rgb8", 2},
                      {"Rgba8", 3},
                      {"L16", 4},
                      {"La16", 5},
                      {"Rgb16", 6},
                      {"Rgba16", 7},
                      {"Rgb32F", 8},
                      {"Rgba32F", 9}});
}

}  // namespace imgbind::registration
