#pragma once

#include <exception>
#include <new>
#include <string>

#include "registration/napi/binding_error.h"

namespace imgbind::napi {

// The body of every callback JavaScript reaches: its error is thrown into JavaScript and
// the callback returns no value. Nothing unwinds across the boundary: a C++ exception
// from a library or an allocation becomes an ordinary error here.
template <class Body>
napi_value js_callback(napi_env env, Body&& body) {
  try {
    JsResult<napi_value> result = body();
    if (result.ok()) return result.value();
    throw_error(env, std::move(result).error());
  } catch (const std::bad_alloc&) {
    throw_error(env, make_error(Status::GenericFailure, "Out of memory"));
  } catch (const std::exception& e) {
    throw_error(env,
                make_error(Status::GenericFailure, std::string("Unexpected failure: ") + e.what()));
  }
  return nullptr;
}

}  // namespace imgbind::napi
