/*
 * Builds a plain JavaScript object from an enum table, one numeric property per entry, stopping at
 * the first Node-API failure.
 */
#include "registration/enums.h"

#include <string>

#include "registration/napi/convert.h"

namespace imgbind::registration {

napi::JsResult<napi_value> define_enum_object(napi_env env, std::string_view enum_name,
                                              std::span<const EnumEntry> entries) {
  napi_value object = nullptr;
  IMGBIND_NAPI_CALL(napi_create_object(env, &object), "Failed to create napi object");
  for (const EnumEntry& entry : entries) {
    IMGBIND_ASSIGN_OR_RETURN(napi_value number, napi::make_i32_value(env, entry.value));
    // Setting a name twice overwrites, so with duplicate names in a table the later entry's number
    // would remain.
    napi_status status = napi_set_named_property(env, object, entry.name, number);
    if (status != napi_ok) {
      return napi::fail_with(status, "Failed to defined enum `" + std::string(enum_name) + "`");
    }
  }
  return object;
}

}  // namespace imgbind::registration
