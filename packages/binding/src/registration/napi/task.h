#pragma once

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "registration/napi/abort_signal.h"
#include "registration/napi/binding_error.h"

namespace imgbind::napi {

// A background task type derives from BackgroundTask and provides:
//   using Output = ...;
//   JsResult<Output> compute();                         worker thread, no Node-API
//   JsResult<napi_value> resolve(napi_env, Output&&);   JavaScript thread
//   BindingError reject(napi_env, BindingError&&);      JavaScript thread (default below)
//   void finally(napi_env);                             releases the inputs
struct BackgroundTask {
  // A failed compute rejects the Promise with its error as it is.
  BindingError reject(napi_env, BindingError&& error) { return std::move(error); }
};

template <class Task>
struct AsyncWorkRecord {
  Task task;
  std::shared_ptr<TaskAbortState> abort;
  napi_deferred deferred = nullptr;
  std::optional<JsResult<typename Task::Output>> result;
  napi_async_work work = nullptr;
};

namespace detail {

// Nothing may unwind out of a worker thread: whatever a library or an allocation throws
// becomes an ordinary error.
template <class Task>
void execute_task(napi_env, void* data) {
  auto* record = static_cast<AsyncWorkRecord<Task>*>(data);
  try {
    record->result.emplace(record->task.compute());
  } catch (const std::bad_alloc&) {
    record->result.emplace(fail_with(Status::GenericFailure, "Out of memory"));
  } catch (const std::exception& e) {
    record->result.emplace(
        fail_with(Status::GenericFailure, std::string("Unexpected failure: ") + e.what()));
  } catch (...) {
    record->result.emplace(fail_with(Status::GenericFailure, "Unexpected failure"));
  }
}

// Rejects a cancelled task with the "AbortError" error.
std::optional<BindingError> reject_aborted(napi_env env, napi_deferred deferred);

template <class Task>
std::optional<BindingError> settle(napi_env env, napi_status status,
                                   AsyncWorkRecord<Task>& record) {
  if (status != napi_ok) {
    napi_value error = error_to_js_value(env, make_error(status, ""));
    napi_status s = napi_reject_deferred(env, record.deferred, error);
    if (s != napi_ok) return make_error(s, "Reject promise failed");
    return std::nullopt;
  }
  JsResult<napi_value> value = fail_with(Status::GenericFailure, "Task produced no result");
  if (record.result) {
    if (record.result->ok()) {
      value = record.task.resolve(env, std::move(*record.result).value());
    } else {
      value = Failure<BindingError>{record.task.reject(env, std::move(*record.result).error())};
    }
  }
  if (value.ok()) {
    napi_status s = napi_resolve_deferred(env, record.deferred, value.value());
    if (s != napi_ok) return make_error(s, "Resolve promise failed");
  } else {
    napi_value error = error_to_js_value(env, std::move(value).error());
    napi_status s = napi_reject_deferred(env, record.deferred, error);
    if (s != napi_ok) return make_error(s, "Reject promise failed");
  }
  return std::nullopt;
}

template <class Task>
void complete_task(napi_env env, napi_status status, void* data) {
  std::unique_ptr<AsyncWorkRecord<Task>> record(static_cast<AsyncWorkRecord<Task>*>(data));
  napi_async_work work = record->work;
  record->work = nullptr;
  std::optional<BindingError> failure;
  if (status == napi_cancelled) {
    failure = reject_aborted(env, record->deferred);
  } else {
    // A host that reports a successful cancel yet runs the work gets an ordinary settle.
    failure = settle(env, status, *record);
    if (!failure) record->abort->value = TaskAbortState::Settled;
  }
  record->abort->finished = true;
  record->task.finally(env);
  if (!failure) {
    napi_status s = napi_delete_async_work(env, work);
    if (s != napi_ok) failure = make_error(s, "Delete async work failed");
  }
  record.reset();
  if (failure) throw_error(env, std::move(*failure));
}

}  // namespace detail

// Queues `task` on the worker pool and returns its Promise. With a signal link the task
// shares the link's abort state and its work handle goes into the link's cell. Inputs are
// released (through the task's finally) when queueing fails.
template <class Task>
JsResult<napi_value> queue_async_task(napi_env env, Task task,
                                      std::optional<AbortSignalLink> signal) {
  napi_value undefined = nullptr;
  napi_status status = napi_get_undefined(env, &undefined);
  if (status != napi_ok) {
    task.finally(env);
    return fail_with(status, "Get undefined failed in queue_async_task");
  }
  auto record = std::make_unique<AsyncWorkRecord<Task>>(AsyncWorkRecord<Task>{std::move(task)});
  napi_value promise = nullptr;
  status = napi_create_promise(env, &record->deferred, &promise);
  if (status != napi_ok) {
    record->task.finally(env);
    return fail_with(status, "Create promise failed in queue_async_task");
  }
  record->abort = signal ? signal->state : std::make_shared<TaskAbortState>();
  status = napi_create_async_work(env, promise, undefined, detail::execute_task<Task>,
                                  detail::complete_task<Task>, record.get(), &record->work);
  if (status != napi_ok) {
    // The Promise never settles; its deferred is dropped with the record.
    record->task.finally(env);
    return fail_with(status, "Create async work failed in queue_async_task");
  }
  status = napi_queue_async_work(env, record->work);
  if (status != napi_ok) {
    napi_delete_async_work(env, record->work);
    record->task.finally(env);
    return fail_with(status, "Queue async work failed in queue_async_task");
  }
  if (signal) signal->cell->work = record->work;
  record.release();  // owned by the queued work until its complete step
  return promise;
}

}  // namespace imgbind::napi
