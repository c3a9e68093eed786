/*
 * Declares the conversions between JavaScript values and C++ types that argument and result
 * handling is built from. Each fallible one returns a JsResult or JsVoid, so a caller must check
 * for failure before using the value. The napi_value handles passed in and out are plain local
 * handles and last no longer than the handle scope they were made in.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "registration/napi/binding_error.h"

namespace imgbind::napi {

// Returns a view of static text, which stays valid for the life of the program.
std::string_view value_type_name(napi_valuetype type);

JsResult<bool> read_bool(napi_env env, napi_value value);
// The numeric readers do not coerce: a numeric string such as "5" is an error.
JsResult<uint32_t> read_u32(napi_env env, napi_value value);
JsResult<int32_t> read_i32(napi_env env, napi_value value);
JsResult<int64_t> read_i64(napi_env env, napi_value value);
JsResult<double> read_f64(napi_env env, napi_value value);
JsResult<std::string> read_string(napi_env env, napi_value value);

// Absent for undefined and null.
JsResult<std::optional<bool>> read_optional_bool(napi_env env, napi_value value);
JsResult<std::optional<uint32_t>> read_optional_u32(napi_env env, napi_value value);
// True for undefined and null; fails with the optional-conversion text when typeof fails.
JsResult<bool> is_nullish(napi_env env, napi_value value);

// A property lookup; `present` is false when the value is undefined (null is present).
struct NamedField {
  bool present = false;
  napi_value value = nullptr;
};
JsResult<NamedField> get_named_field(napi_env env, napi_value object, std::string_view name);
JsResult<std::optional<bool>> get_optional_bool_field(napi_env env, napi_value object,
                                                      std::string_view name);

// Pairs the array's handle with its length, so that a caller can loop over the elements without
// asking again.
struct ArrayInfo {
  napi_value array = nullptr;
  uint32_t length = 0;
};
JsResult<ArrayInfo> get_array_length(napi_env env, napi_value value);

JsResult<napi_value> make_u32_value(napi_env env, uint32_t value);
JsResult<napi_value> make_i32_value(napi_env env, int32_t value);
JsResult<napi_value> make_string_value(napi_env env, std::string_view text);
JsResult<napi_value> make_object(napi_env env);
JsVoid set_named_field(napi_env env, napi_value object, std::string_view name, napi_value value);

// Failure texts shared with other readers.
inline constexpr std::string_view kOptionalConversionText =
    "Failed to convert napi value into native type `std::optional`";
inline constexpr std::string_view kNumberCreationText =
    "Failed to convert native number into napi value";
inline constexpr std::string_view kStringCreationText =
    "Failed to convert native string into napi value";

}  // namespace imgbind::napi
