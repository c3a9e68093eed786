#pragma once

#include <span>
#include <string_view>

#include "common/enum_table.h"
#include "common/image.h"
#include "common/options.h"
#include "registration/napi/binding_error.h"

namespace imgbind::registration {

// A plain object of name → number, one property per entry in table order.
napi::JsResult<napi_value> define_enum_object(napi_env env, std::string_view enum_name,
                                              std::span<const EnumEntry> entries);

// The creator of one enum object, from the enum's table.
template <class E>
napi::JsResult<napi_value> define_enum(napi_env env) {
  return define_enum_object(env, EnumTable<E>::name, EnumTable<E>::entries);
}

// The creators under the names the module registers.
inline constexpr auto define_enum_ChromaSubsampling = define_enum<ChromaSubsampling>;
inline constexpr auto define_enum_FastResizeFilter = define_enum<FastResizeFilter>;
inline constexpr auto define_enum_ResizeFit = define_enum<ResizeFit>;
inline constexpr auto define_enum_CompressionType = define_enum<CompressionType>;
inline constexpr auto define_enum_FilterType = define_enum<FilterType>;
inline constexpr auto define_enum_PngRowFilter = define_enum<PngRowFilter>;
inline constexpr auto define_enum_Orientation = define_enum<Orientation>;
inline constexpr auto define_enum_ResizeFilterType = define_enum<ResizeFilterType>;
inline constexpr auto define_enum_JsColorType = define_enum<ColorType>;

}  // namespace imgbind::registration
