#pragma once

#include <span>
#include <string_view>

#include "common/enum_table.h"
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

}  // namespace imgbind::registration
