#pragma once

#include <array>
#include <cstddef>

#include "registration/napi/binding_error.h"

namespace imgbind::napi {

// The arguments of one JavaScript call: a fixed count, missing ones undefined, extra
// ones ignored.
template <size_t N>
struct CallArgs {
  napi_env env = nullptr;
  napi_value this_arg = nullptr;
  std::array<napi_value, N> args{};

  napi_value operator[](size_t i) const { return args[i]; }
};

template <size_t N>
JsResult<CallArgs<N>> get_call_args(napi_env env, napi_callback_info info) {
  CallArgs<N> call;
  call.env = env;
  size_t argc = N;
  napi_status status = napi_get_cb_info(env, info, &argc, N == 0 ? nullptr : call.args.data(),
                                        &call.this_arg, nullptr);
  if (status != napi_ok) return fail_with(status, "Failed to initialize napi function call.");
  return call;
}

}  // namespace imgbind::napi
