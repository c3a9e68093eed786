#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registration/napi/binding_error.h"
#include "registration/napi/type_tag.h"

namespace imgbind::registration {

using napi::BindingError;
using napi::JsResult;

using ExportCreator = JsResult<napi_value> (*)(napi_env env);

// One export that is not a class. The name keeps its terminating NUL so it can be
// handed to Node-API as a C string.
struct ExportRecord {
  std::optional<std::string> ns;  // always absent: every export sits on `exports`
  std::string name;
  ExportCreator creator = nullptr;

  std::string_view js_name() const { return {name.data(), name.size() - 1}; }
};

// One class member. Every member of this module is a method.
struct ClassProperty {
  std::string name;
  napi_value name_value = nullptr;
  napi_callback getter = nullptr;
  napi_callback setter = nullptr;
  napi_callback method = nullptr;
  napi_value value = nullptr;
  napi_property_attributes attributes = napi_default;
  bool is_constructor = false;
};

inline constexpr napi_property_attributes kInstanceMethod =
    static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
inline constexpr napi_property_attributes kStaticMethod = napi_static;

// A member with the defaults: no callbacks, writable, enumerable and configurable.
ClassProperty make_class_property(std::string_view name);

void add_export_registration(std::string_view name, ExportCreator creator);
void add_class_registration(const napi::TypeId& id, std::string_view js_name,
                            std::vector<ClassProperty> members);

// Builds `exports` for one environment from the two load-time tables.
napi_value register_module(napi_env env, napi_value exports);

// The constructor of the class `name` as the latest registration on this thread defined
// it; nullptr when there is none (or its definition failed).
napi_value lookup_class_constructor(napi_env env, std::string_view name);

// Set while native code constructs a wrapped object, so constructors can tell a native
// construction from a JavaScript `new`.
bool& constructing_from_native_flag();

// Constructor of classes that have no `constructor` member.
napi_value reject_plain_construction(napi_env env, napi_callback_info info);

}  // namespace imgbind::registration
