#pragma once

#include <cstdint>
#include <string_view>

#include "registration/napi/binding_error.h"

namespace imgbind::registration {

// Accepted values of one enum, as JavaScript passes them (signed 32-bit).
struct EnumRange {
  std::string_view name;
  int32_t min;
  int32_t max;
};

inline constexpr EnumRange kResizeFitRange{"ResizeFit", 0, 2};
inline constexpr EnumRange kResizeFilterTypeRange{"ResizeFilterType", 0, 4};
inline constexpr EnumRange kCompressionTypeRange{"CompressionType", 0, 2};
inline constexpr EnumRange kFilterTypeRange{"FilterType", 0, 5};
inline constexpr EnumRange kChromaSubsamplingRange{"ChromaSubsampling", 0, 3};
inline constexpr EnumRange kPngRowFilterRange{"PngRowFilter", 0, 9};
inline constexpr EnumRange kOrientationRange{"Orientation", 1, 8};
inline constexpr EnumRange kFastResizeFilterRange{"FastResizeFilter", 0, 5};

// Reads a number and checks it against the enum's values.
napi::JsResult<int32_t> read_enum_value(napi_env env, napi_value value, const EnumRange& range);

template <class E>
napi::JsResult<E> read_enum(napi_env env, napi_value value, const EnumRange& range) {
  IMGBIND_ASSIGN_OR_RETURN(int32_t raw, read_enum_value(env, value, range));
  return static_cast<E>(raw);
}

}  // namespace imgbind::registration
