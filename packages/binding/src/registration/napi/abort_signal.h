#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "registration/napi/binding_error.h"

namespace imgbind::napi {

// Shared by a queued task and its signal link; touched only on the JavaScript thread.
struct TaskAbortState {
  enum Value : uint8_t { Pending = 0, Settled = 1, Aborted = 2 };
  Value value = Pending;
  // Set once the task's complete step has run: its work handle is gone, so the abort
  // walk must never hand it to napi_cancel_async_work again.
  bool finished = false;
};

struct WorkCell {
  napi_async_work work = nullptr;
};

struct AbortSignalLink {
  std::shared_ptr<WorkCell> cell;
  std::shared_ptr<TaskAbortState> state;
};

// The links of one signal object in call order; wrapped onto the signal, never pruned.
struct AbortLinkList {
  std::vector<AbortSignalLink> links;
};

// Absent for undefined and null. Otherwise appends a new link to the value's list
// (starting one if it has none), installs the module's `onabort` on it and returns the
// link for the caller to fill with its work handle.
JsResult<std::optional<AbortSignalLink>> read_optional_abort_signal(napi_env env, napi_value value);

// The walk that `onabort` runs, exposed for the handler and for tests.
void cancel_linked_tasks(napi_env env, AbortLinkList& list);

}  // namespace imgbind::napi
