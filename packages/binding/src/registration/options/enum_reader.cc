/*
 * Turns a JavaScript number into an enum's raw integer, with one error text for a failed number
 * read and another for a value outside the range; read_enum casts only what passed.
 */
#include "registration/options/enum_reader.h"

#include <string>

#include "registration/napi/convert.h"

namespace imgbind::registration {

napi::JsResult<int32_t> read_enum_value(napi_env env, napi_value value, const EnumRange& range) {
  auto number = napi::read_i32(env, value);
  if (!number.ok()) {
    const napi::BindingError& inner = number.error();
    std::string text = "Failed to convert napi value into enum `";
    text += range.name;
    text += "`. ";
    text += napi::format_binding_error(inner);
    return napi::fail_with(inner.status, std::move(text));
  }
  const int32_t raw = number.value();
  // Both ends are accepted: Orientation takes 1 to 8, so 0 and 9 fail.
  if (raw < range.min || raw > range.max) {
    std::string text = "value `" + std::to_string(raw) + "` does not match any variant of enum `";
    text += range.name;
    text += '`';
    return napi::fail_with(Status::InvalidArg, std::move(text));
  }
  return raw;
}

}  // namespace imgbind::registration
