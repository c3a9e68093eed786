/*
 * Connects a JavaScript abort signal to the async tasks started with it. Reading a signal argument
 * makes a link of two shared cells, stores one copy in a list wrapped onto the signal object and
 * returns the other to the caller, who later fills in the work handle. When the signal's `onabort`
 * runs, the handler unwraps that list from `this` and tries to cancel each linked task.
 */
#include "registration/napi/abort_signal.h"

#include "registration/napi/call_args.h"
#include "registration/napi/convert.h"
#include "registration/napi/type_tag.h"
#include "registration/napi/wrap.h"

namespace imgbind::napi {

namespace {

// Finaliser of the wrap: the signal object owns its list and frees it when collected.
void free_abort_links(napi_env, void* data, void*) { delete static_cast<AbortLinkList*>(data); }

JsResult<napi_value> run_abort_walk(napi_env env, napi_callback_info info) {
  napi_value self = nullptr;
  // No arguments are wanted, only `this`, which is the signal when the handler is called as its
  // method.
  size_t argc = 0;
  IMGBIND_NAPI_CALL(napi_get_cb_info(env, info, &argc, nullptr, &self, nullptr),
                    "Get callback info in AbortController abort callback failed");
  napi_status status = napi_ok;
  auto* list = unwrap_tagged<AbortLinkList>(env, self, type_ids::kAbortLinkList, &status);
  if (list == nullptr) {
    return fail_with(status, "Unwrap AbortLinkList from AbortSignal failed");
  }
  cancel_linked_tasks(env, *list);
  napi_value undefined = nullptr;
  IMGBIND_NAPI_CALL(napi_get_undefined(env, &undefined),
                    "Get undefined in on_abort_cancel_tasks callback failed");
  return undefined;
}

// The C callback boundary: a failed walk becomes a thrown JavaScript exception.
napi_value on_abort_cancel_tasks(napi_env env, napi_callback_info info) {
  auto result = run_abort_walk(env, info);
  if (!result.ok()) {
    throw_error(env, std::move(result).error());
    return nullptr;
  }
  return result.value();
}

}  // namespace

void cancel_linked_tasks(napi_env env, AbortLinkList& list) {
  for (AbortSignalLink& link : list.links) {
    TaskAbortState& state = *link.state;
    if (state.value == TaskAbortState::Settled) return;
    // Finished tasks have no work handle any more, and a failed queueing never had one.
    if (state.finished || link.cell->work == nullptr) continue;
    // Cancelling works only while the work still waits in the queue. Once it has started the call
    // fails, and the task stays Pending and completes normally.
    state.value = napi_cancel_async_work(env, link.cell->work) == napi_ok ? TaskAbortState::Aborted
                                                                          : TaskAbortState::Pending;
  }
}

JsResult<std::optional<AbortSignalLink>> read_optional_abort_signal(napi_env env,
                                                                    napi_value value) {
  IMGBIND_ASSIGN_OR_RETURN(bool nullish, is_nullish(env, value));
  if (nullish) return std::optional<AbortSignalLink>{};

  AbortSignalLink link{std::make_shared<WorkCell>(), std::make_shared<TaskAbortState>()};

  // Only a list this module attached is taken back; any other wrap (a Transformer passed
  // as the signal, say) is left alone and makes the wrap below fail.
  const bool has_list = has_type_tag(env, value, type_ids::kAbortLinkList);
  std::unique_ptr<AbortLinkList> list;
  if (has_list) {
    void* data = nullptr;
    // Removing the wrap also drops its finaliser, so the list has a single owner again and can be
    // wrapped anew below.
    if (napi_remove_wrap(env, value, &data) == napi_ok) {
      list.reset(static_cast<AbortLinkList*>(data));
    }
  }
  if (!list) list = std::make_unique<AbortLinkList>();
  // The copy shares both cells with the returned link, so a work handle the caller stores later is
  // visible to the abort walk.
  list->links.push_back(link);

  napi_status status = napi_wrap(env, value, list.get(), free_abort_links, nullptr, nullptr);
  if (status != napi_ok) return fail_with(status, "Wrap AbortSignal failed");
  // Ownership passes to the finaliser only after the wrap succeeded; until then the unique_ptr
  // frees the list.
  AbortLinkList* wrapped = list.release();
  // A tag stays on the object when the wrap is removed, and tagging an object twice fails, so only
  // a new list is tagged.
  if (!has_list) {
    const napi_type_tag tag = type_ids::kAbortLinkList.tag();
    status = napi_type_tag_object(env, value, &tag);
    if (status != napi_ok) {
      void* data = nullptr;
      // Once the wrap is gone the finaliser no longer runs, so the list must be deleted by hand.
      if (napi_remove_wrap(env, value, &data) == napi_ok) delete wrapped;
      return fail_with(status, "Wrap AbortSignal failed");
    }
  }

  napi_value handler = nullptr;
  status = napi_create_function(env, "onabort", NAPI_AUTO_LENGTH, on_abort_cancel_tasks, nullptr,
                                &handler);
  if (status != napi_ok) return fail_status(status);
  // Replaces whatever `onabort` the object had before.
  status = napi_set_named_property(env, value, "onabort", handler);
  if (status != napi_ok) return fail_status(status);
  return std::optional<AbortSignalLink>(std::move(link));
}

}  // namespace imgbind::napi
