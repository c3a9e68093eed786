/*
 * Converts single values between JavaScript and C++ on top of Node-API, turning a failed status
 * into a BindingError with a descriptive text. Readers try the conversion first and inspect the
 * value's type only when it fails, to word the error. Optional readers test for absence before
 * they convert, and the field readers build on a common property lookup. Describing a value for an
 * error can itself run JavaScript, so a reader that fails may have side effects.
 */
#include "registration/napi/convert.h"

#include <array>
#include <vector>

namespace imgbind::napi {

// The table follows the order of napi_valuetype, since the enum value is the index. A BigInt lies
// one past the last entry and is reported as "Unknown".
std::string_view value_type_name(napi_valuetype type) {
  static constexpr std::array<std::string_view, 9> kNames = {"Undefined", "Null",     "Boolean",
                                                             "Number",    "String",   "Symbol",
                                                             "Object",    "Function", "External"};
  const auto index = static_cast<int>(type);
  if (index >= 0 && index < static_cast<int>(kNames.size())) return kNames[index];
  return "Unknown";
}

namespace {

// "Failed to convert napi value <Type> into native type `<native>`", with the status of
// the value call; typeof failing too leaves only its status.
Failure<BindingError> number_failure(napi_env env, napi_value value, napi_status status,
                                     std::string_view native) {
  // For the string "5" passed to read_u32 this yields "Failed to convert napi value String into
  // native type `uint32_t`", still with the status of the failed getter.
  napi_valuetype type = napi_undefined;
  napi_status typeof_status = napi_typeof(env, value, &type);
  if (typeof_status != napi_ok) return fail_status(typeof_status);
  std::string text = "Failed to convert napi value ";
  text += value_type_name(type);
  text += " into native type `";
  text += native;
  text += '`';
  return fail_with(status, std::move(text));
}

// `getter` is the Node-API function for the type, and T must be exactly what it writes through its
// out pointer. `native` serves only the error text.
template <class T, class Getter>
JsResult<T> read_number(napi_env env, napi_value value, Getter getter, std::string_view native) {
  T out{};
  napi_status status = getter(env, value, &out);
  if (status != napi_ok) return number_failure(env, value, status, native);
  return out;
}

// The value as the string-conversion failure describes it.
std::string describe_value(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return "Unknown";
  // Gives the text of `v` as UTF-8, or an empty string when either call fails. Coercion follows
  // JavaScript's String conversion, so on an object it could run user code.
  auto coerce = [&](napi_value v) -> std::string {
    napi_value as_string = nullptr;
    size_t length = 0;
    if (napi_coerce_to_string(env, v, &as_string) != napi_ok) return {};
    if (napi_get_value_string_utf8(env, as_string, nullptr, 0, &length) != napi_ok) return {};
    std::string text(length, '\0');
    napi_get_value_string_utf8(env, as_string, text.data(), length + 1, &length);
    text.resize(length);
    return text;
  };
  // The result is inserted between backquotes by read_string. The number 42 becomes "Number 42 "
  // with its trailing space, and a function named f becomes "function f(..) ".
  switch (type) {
    case napi_boolean:
    case napi_number: {
      std::string text(value_type_name(type));
      text += ' ';
      text += coerce(value);
      text += ' ';
      return text;
    }
    case napi_object: {
      std::string text = "Object ";
      napi_value global = nullptr, json = nullptr, stringify = nullptr, result = nullptr;
      // Calls JSON.stringify as JavaScript would, which runs toJSON methods and getters on the
      // value. Bytes borrowed from a typed array must not be used after this.
      if (napi_get_global(env, &global) == napi_ok &&
          napi_get_named_property(env, global, "JSON", &json) == napi_ok &&
          napi_get_named_property(env, json, "stringify", &stringify) == napi_ok &&
          napi_call_function(env, json, stringify, 1, &value, &result) == napi_ok) {
        // stringify may return undefined, for instance when toJSON does; without this test the
        // text would read "Object undefined".
        napi_valuetype result_type = napi_undefined;
        if (napi_typeof(env, result, &result_type) == napi_ok && result_type == napi_string) {
          text += coerce(result);
        }
      } else {
        // stringify threw (a cycle, a BigInt): the description goes without it.
        napi_value ignored = nullptr;
        // A pending exception would make later Node-API calls fail and would win over the
        // conversion error in throw_error.
        napi_get_and_clear_last_exception(env, &ignored);
      }
      return text;
    }
    case napi_function: {
      std::string text = "function ";
      napi_value name = nullptr;
      std::string fn_name;
      if (napi_get_named_property(env, value, "name", &name) == napi_ok) fn_name = coerce(name);
      text += fn_name.empty() ? "anonymous" : fn_name;
      text += "(..) ";
      return text;
    }
    default:
      return std::string(value_type_name(type));
  }
}

}  // namespace

JsResult<bool> read_bool(napi_env env, napi_value value) {
  bool out = false;
  napi_status status = napi_get_value_bool(env, value, &out);
  if (status != napi_ok) {
    return fail_with(status, "Failed to convert napi value into native type `bool`");
  }
  return out;
}

// Fails only for values that are not numbers. Range is not checked, and fractions are cut off.
JsResult<uint32_t> read_u32(napi_env env, napi_value value) {
  return read_number<uint32_t>(env, value, napi_get_value_uint32, "uint32_t");
}
// A number beyond 32 bits is reduced to its bottom 32 bits: 4294967297, which is 2^32 + 1, reads
// as 1.
JsResult<int32_t> read_i32(napi_env env, napi_value value) {
  return read_number<int32_t>(env, value, napi_get_value_int32, "int32_t");
}
// Takes a JavaScript number, not a BigInt, so integers beyond 2^53 may already have lost
// precision. NaN and the infinities read as 0.
JsResult<int64_t> read_i64(napi_env env, napi_value value) {
  return read_number<int64_t>(env, value, napi_get_value_int64, "int64_t");
}
JsResult<double> read_f64(napi_env env, napi_value value) {
  return read_number<double>(env, value, napi_get_value_double, "double");
}

// Asks for the length first, then copies. The length is in UTF-8 bytes without the terminator: "é"
// gives 2, so the second call is told it has 3 bytes of room.
JsResult<std::string> read_string(napi_env env, napi_value value) {
  size_t length = 0;
  napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (status != napi_ok) {
    return fail_with(status, "Failed to get the length of napi value `" +
                                 describe_value(env, value) + "` as native type `std::string`");
  }
  std::string text(length, '\0');
  size_t copied = 0;
  // The extra byte is for the terminator Node-API writes, which lands on the string's own closing
  // null. Without it the last byte of text would be cut off.
  status = napi_get_value_string_utf8(env, value, text.data(), length + 1, &copied);
  if (status != napi_ok) {
    return fail_with(status, "Failed to copy napi value `" + describe_value(env, value) +
                                 "` into native type `std::string`");
  }
  text.resize(copied);
  return text;
}

JsResult<bool> is_nullish(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) return fail_with(status, std::string(kOptionalConversionText));
  return type == napi_undefined || type == napi_null;
}

// Absence must be settled first, because read_bool rejects undefined and null as not being
// booleans.
JsResult<std::optional<bool>> read_optional_bool(napi_env env, napi_value value) {
  IMGBIND_ASSIGN_OR_RETURN(bool nullish, is_nullish(env, value));
  if (nullish) return std::optional<bool>{};
  IMGBIND_ASSIGN_OR_RETURN(bool out, read_bool(env, value));
  return std::optional<bool>(out);
}

JsResult<std::optional<uint32_t>> read_optional_u32(napi_env env, napi_value value) {
  IMGBIND_ASSIGN_OR_RETURN(bool nullish, is_nullish(env, value));
  if (nullish) return std::optional<uint32_t>{};
  IMGBIND_ASSIGN_OR_RETURN(uint32_t out, read_u32(env, value));
  return std::optional<uint32_t>(out);
}

// The key is created from pointer and size, so `name` needs no terminator. A missing property and
// one set to undefined look the same to the caller, and a getter on the object may run.
JsResult<NamedField> get_named_field(napi_env env, napi_value object, std::string_view name) {
  napi_value key = nullptr;
  napi_status status = napi_create_string_utf8(env, name.data(), name.size(), &key);
  if (status != napi_ok) {
    return fail_with(status, "Failed to create property key with `" + std::string(name) + "`");
  }
  NamedField field;
  status = napi_get_property(env, object, key, &field.value);
  if (status != napi_ok) {
    return fail_with(status, "Failed to get property with field `" + std::string(name) + "`");
  }
  napi_valuetype type = napi_undefined;
  status = napi_typeof(env, field.value, &type);
  if (status != napi_ok) return fail_status(status);
  field.present = type != napi_undefined;
  return field;
}

// Stricter than read_optional_bool: only undefined counts as absent. A field holding null is
// present, goes to read_bool and fails there.
JsResult<std::optional<bool>> get_optional_bool_field(napi_env env, napi_value object,
                                                      std::string_view name) {
  IMGBIND_ASSIGN_OR_RETURN(NamedField field, get_named_field(env, object, name));
  if (!field.present) return std::optional<bool>{};
  IMGBIND_ASSIGN_OR_RETURN(bool out, read_bool(env, field.value));
  return std::optional<bool>(out);
}

// Typed arrays are not arrays to napi_is_array and are refused. The length is a snapshot, which
// JavaScript can outdate by changing the array.
JsResult<ArrayInfo> get_array_length(napi_env env, napi_value value) {
  bool is_array = false;
  IMGBIND_NAPI_CALL(napi_is_array(env, value, &is_array),
                    "Failed to check given napi value is array");
  if (!is_array) return fail_with(Status::InvalidArg, "Given napi value is not an array");
  ArrayInfo info{value, 0};
  IMGBIND_NAPI_CALL(napi_get_array_length(env, value, &info.length), "Failed to get Array length");
  return info;
}

JsResult<napi_value> make_u32_value(napi_env env, uint32_t value) {
  napi_value out = nullptr;
  IMGBIND_NAPI_CALL(napi_create_uint32(env, value, &out), std::string(kNumberCreationText));
  return out;
}

JsResult<napi_value> make_i32_value(napi_env env, int32_t value) {
  napi_value out = nullptr;
  IMGBIND_NAPI_CALL(napi_create_int32(env, value, &out), std::string(kNumberCreationText));
  return out;
}

// The size is passed explicitly, so a view into a longer string works and embedded null characters
// are kept. `text` must be UTF-8.
JsResult<napi_value> make_string_value(napi_env env, std::string_view text) {
  napi_value out = nullptr;
  IMGBIND_NAPI_CALL(napi_create_string_utf8(env, text.data(), text.size(), &out),
                    std::string(kStringCreationText));
  return out;
}

JsResult<napi_value> make_object(napi_env env) {
  napi_value out = nullptr;
  IMGBIND_NAPI_CALL(napi_create_object(env, &out), "Failed to create napi Object");
  return out;
}

// Works as an ordinary assignment, so it replaces an existing property and may run a setter.
JsVoid set_named_field(napi_env env, napi_value object, std::string_view name, napi_value value) {
  napi_value key = nullptr;
  napi_status status = napi_create_string_utf8(env, name.data(), name.size(), &key);
  if (status != napi_ok) {
    return fail_with(status, "Failed to create property key with `" + std::string(name) + "`");
  }
  status = napi_set_property(env, object, key, value);
  if (status != napi_ok) {
    return fail_with(status, "Failed to set property with field `" + std::string(name) + "`");
  }
  return Unit{};
}

}  // namespace imgbind::napi
