#pragma once

#include <cstdint>
#include <optional>

#include "common/enum_table.h"
#include "common/options.h"
#include "registration/napi/binding_error.h"
#include "registration/napi/convert.h"

namespace imgbind::registration {

// Reads a number and checks it against the enum's values.
napi::JsResult<int32_t> read_enum_value(napi_env env, napi_value value, const EnumRange& range);

template <class E>
napi::JsResult<E> read_enum(napi_env env, napi_value value) {
  static constexpr EnumRange kRange = enum_range<E>();
  IMGBIND_ASSIGN_OR_RETURN(int32_t raw, read_enum_value(env, value, kRange));
  return static_cast<E>(raw);
}

// The two enum readers the resize options name.
inline constexpr auto read_ResizeFit = read_enum<ResizeFit>;
inline constexpr auto read_ResizeFilterType = read_enum<ResizeFilterType>;

// An optional enum argument: undefined and null are absent.
template <class E>
napi::JsResult<std::optional<E>> read_optional_enum(napi_env env, napi_value value) {
  IMGBIND_ASSIGN_OR_RETURN(bool nullish, napi::is_nullish(env, value));
  if (nullish) return std::optional<E>{};
  IMGBIND_ASSIGN_OR_RETURN(E out, read_enum<E>(env, value));
  return std::optional<E>(out);
}

}  // namespace imgbind::registration
