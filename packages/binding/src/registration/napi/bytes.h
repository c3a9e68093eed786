#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "registration/napi/binding_error.h"

namespace imgbind::napi {

// How a release failure is reported: thrown into JavaScript from a callback, or written
// to standard error from a garbage-collection finaliser, where nothing could catch it.
enum class ReleaseReport { Throw, Log };

// A Uint8Array input held by a strong reference (or native bytes owned outright) for as
// long as its holder lives. Move-only; release it on the JavaScript thread.
class TypedArrayRef {
 public:
  using ReleaseFn = void (*)(void* context, const uint8_t* data, size_t length);

  TypedArrayRef() = default;
  static TypedArrayRef owned(std::vector<uint8_t> bytes);
  static TypedArrayRef owned(const uint8_t* data, size_t length, ReleaseFn release, void* context);

  TypedArrayRef(TypedArrayRef&& other) noexcept { *this = std::move(other); }
  TypedArrayRef& operator=(TypedArrayRef&& other) noexcept;
  TypedArrayRef(const TypedArrayRef&) = delete;
  TypedArrayRef& operator=(const TypedArrayRef&) = delete;
  // Releases quietly (failures to standard error); explicit release is preferred.
  ~TypedArrayRef();

  const uint8_t* data() const { return data_; }
  size_t size() const { return length_; }
  std::span<const uint8_t> bytes() const { return {data_, length_}; }
  bool js_backed() const { return ref_ != nullptr; }

  void release(ReleaseReport report);

  // Re-reads the array's data pointer and length through the reference: JavaScript may
  // have detached its buffer since, which then reads as empty.
  void refresh();

 private:
  friend JsResult<TypedArrayRef> read_uint8_array(napi_env env, napi_value value);

  napi_env env_ = nullptr;
  napi_ref ref_ = nullptr;
  const uint8_t* data_ = nullptr;
  size_t length_ = 0;
  size_t byte_offset_ = 0;
  std::vector<uint8_t> owned_;
  ReleaseFn release_fn_ = nullptr;
  void* release_context_ = nullptr;
};

// A Node Buffer on the native side: a referenced JavaScript Buffer, or owned bytes.
class BufferValue {
 public:
  BufferValue() = default;
  explicit BufferValue(std::vector<uint8_t> owned) : owned_(std::move(owned)) {}
  BufferValue(BufferValue&& other) noexcept { *this = std::move(other); }
  BufferValue& operator=(BufferValue&& other) noexcept;
  BufferValue(const BufferValue&) = delete;
  BufferValue& operator=(const BufferValue&) = delete;
  ~BufferValue();

  const uint8_t* data() const { return ref_ ? js_data_ : owned_.data(); }
  size_t size() const { return ref_ ? js_length_ : owned_.size(); }
  bool js_backed() const { return ref_ != nullptr; }

  void release(ReleaseReport report);

 private:
  friend JsResult<BufferValue> read_buffer(napi_env env, napi_value value);
  friend JsResult<napi_value> buffer_to_js_value(napi_env env, BufferValue value);

  napi_env env_ = nullptr;
  napi_ref ref_ = nullptr;
  const uint8_t* js_data_ = nullptr;
  size_t js_length_ = 0;
  std::vector<uint8_t> owned_;
};

JsResult<TypedArrayRef> read_uint8_array(napi_env env, napi_value value);
// Valid only until the synchronous call returns, and only if no JavaScript runs between
// this call and the last use (JavaScript could detach the array): borrow last.
JsResult<std::span<const uint8_t>> borrow_uint8_array_bytes(napi_env env, napi_value value);
// The same for a Node Buffer.
JsResult<std::span<const uint8_t>> borrow_buffer_bytes(napi_env env, napi_value value);
JsVoid check_is_typed_array(napi_env env, napi_value value);
JsResult<BufferValue> read_buffer(napi_env env, napi_value value);

void release_typed_array(TypedArrayRef& ref, ReleaseReport report = ReleaseReport::Throw);
void release_buffer(BufferValue& value, ReleaseReport report = ReleaseReport::Throw);

// Hands bytes to JavaScript without copying (a copy only when the runtime refuses
// external buffers).
JsResult<napi_value> buffer_to_js_value(napi_env env, BufferValue value);
JsResult<napi_value> make_buffer_from_bytes(napi_env env, std::vector<uint8_t> bytes);

// Hands library-allocated bytes to JavaScript: `free_fn(context, data)` runs when the
// Buffer is collected, or at once when the bytes had to be copied or creation failed.
using ExternalFree = void (*)(void* context, uint8_t* data);
JsResult<napi_value> make_external_buffer(napi_env env, uint8_t* data, size_t length,
                                          ExternalFree free_fn, void* context);

}  // namespace imgbind::napi
