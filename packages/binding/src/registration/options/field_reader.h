#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "registration/napi/binding_error.h"
#include "registration/napi/convert.h"

namespace imgbind::registration {

// Reads the fields of one option object in order; a failure carries the field suffix.
class FieldReader {
 public:
  FieldReader(napi_env env, napi_value object, std::string_view record)
      : env_(env), object_(object), record_(record) {}

  // `convert(env, value)` returns JsResult<T>; an undefined field stays absent.
  template <class T, class Convert>
  napi::JsVoid read(std::string_view field, std::optional<T>& out, Convert convert) {
    auto found = napi::get_named_field(env_, object_, field);
    if (!found.ok()) return suffixed(std::move(found).error(), field);
    if (!found.value().present) return Unit{};
    auto converted = convert(env_, found.value().value);
    if (!converted.ok()) return suffixed(std::move(converted).error(), field);
    out = std::move(converted).value();
    return Unit{};
  }

 private:
  Failure<napi::BindingError> suffixed(napi::BindingError error, std::string_view field) {
    return Failure<napi::BindingError>{
        napi::append_field_to_error(std::move(error), record_, field)};
  }

  napi_env env_;
  napi_value object_;
  std::string_view record_;
};

}  // namespace imgbind::registration
