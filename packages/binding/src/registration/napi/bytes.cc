/*
 * Moves bytes between JavaScript and native code while keeping track of who must free them. Inputs
 * are either held through a strong reference, which keeps the array alive between calls, or
 * borrowed as a bare span for the current call. Outputs go the other way: native memory is placed
 * behind an external Buffer whose finaliser frees it, with a copy as the fallback when the runtime
 * forbids external buffers. Moving a holder empties its source, so a reference or release callback
 * is given up once.
 */
#include "registration/napi/bytes.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace imgbind::napi {

namespace {

std::string_view element_type_name(napi_typedarray_type type) {
  // Indexed by the numeric value of the Node-API enum, so the order must match it. The BigInt
  // kinds lie past the end: a BigInt64Array is reported as "got UnknownArray".
  static constexpr std::array<std::string_view, 9> kNames = {
      "Int8", "Uint8", "Uint8Clamped", "Int16", "Uint16", "Int32", "Uint32", "Float32", "Float64"};
  const auto index = static_cast<int>(type);
  if (index >= 0 && index < static_cast<int>(kNames.size())) return kNames[index];
  return "Unknown";
}

Failure<BindingError> wrong_element_type(napi_typedarray_type type) {
  std::string text = "Expected Uint8Array, got ";
  text += element_type_name(type);
  text += "Array";
  return fail_with(Status::InvalidArg, std::move(text));
}

void report(napi_env env, ReleaseReport how, napi_status status, std::string text) {
  if (how == ReleaseReport::Throw) {
    throw_error(env, make_error(status, std::move(text)));
  } else {
    std::fprintf(stderr, "%s: %s\n", text.c_str(),
                 std::string(status_name(from_napi(status))).c_str());
  }
}

// Ends a strong reference: unref, then delete whatever the count.
void end_reference(napi_env env, napi_ref ref, ReleaseReport how, const char* what,
                   const char* step) {
  uint32_t count = 0;
  // A failed unref does not skip the delete, so one release can report two failures.
  napi_status status = napi_reference_unref(env, ref, &count);
  if (status != napi_ok) {
    report(env, how, status, std::string("Failed to unref ") + what + " reference in " + step);
  }
  status = napi_delete_reference(env, ref);
  if (status != napi_ok) {
    report(env, how, status, std::string("Failed to delete ") + what + " reference in " + step);
  }
}

// The hint is the heap-allocated vector that holds the bytes, so deleting it frees both; the data
// pointer is not needed.
void free_owned_vector(napi_env, void*, void* hint) {
  delete static_cast<std::vector<uint8_t>*>(hint);
}

// Moves the vector behind an external Buffer; copies only when the runtime refuses
// external buffers. The bytes never leak, whichever way creation ends.
JsResult<napi_value> hand_over_vector(napi_env env, std::vector<uint8_t> bytes,
                                      const char* failure_text) {
  napi_value out = nullptr;
  if (bytes.empty()) {
    IMGBIND_NAPI_CALL(napi_create_buffer(env, 0, nullptr, &out), failure_text);
    return out;
  }
  // The vector gets a heap home before its pointer is read, because the Buffer may outlive this
  // call. Until creation succeeds `hint` still owns it, so the copy below reads live bytes and
  // each failing return frees them.
  auto hint = std::make_unique<std::vector<uint8_t>>(std::move(bytes));
  void* data = hint->data();
  const size_t length = hint->size();
  napi_status status =
      napi_create_external_buffer(env, length, data, free_owned_vector, hint.get(), &out);
  if (status == napi_ok) {
    hint.release();  // the Buffer's finaliser owns it now
    return out;
  }
  if (status == napi_no_external_buffers_allowed) {
    IMGBIND_NAPI_CALL(napi_create_buffer_copy(env, length, data, nullptr, &out), failure_text);
    return out;
  }
  return fail_with(status, failure_text);
}

}  // namespace

TypedArrayRef TypedArrayRef::owned(std::vector<uint8_t> bytes) {
  TypedArrayRef ref;
  ref.owned_ = std::move(bytes);
  // Read after the move, from the vector that now holds the bytes. Later moves of the holder
  // transfer that same storage, so the pointer stays valid.
  ref.data_ = ref.owned_.data();
  ref.length_ = ref.owned_.size();
  return ref;
}

// Copies nothing: the memory must stay valid until `release` is called with the same pointer and
// length.
TypedArrayRef TypedArrayRef::owned(const uint8_t* data, size_t length, ReleaseFn release,
                                   void* context) {
  TypedArrayRef ref;
  ref.data_ = data;
  ref.length_ = length;
  ref.release_fn_ = release;
  ref.release_context_ = context;
  return ref;
}

// The old contents are released before the new ones are taken. The move constructor also comes
// through here, with default members, so that release finds nothing to free.
TypedArrayRef& TypedArrayRef::operator=(TypedArrayRef&& other) noexcept {
  if (this != &other) {
    release(ReleaseReport::Log);
    env_ = other.env_;
    ref_ = other.ref_;
    data_ = other.data_;
    length_ = other.length_;
    byte_offset_ = other.byte_offset_;
    owned_ = std::move(other.owned_);
    release_fn_ = other.release_fn_;
    release_context_ = other.release_context_;
    other.env_ = nullptr;
    other.ref_ = nullptr;
    other.data_ = nullptr;
    other.length_ = 0;
    other.release_fn_ = nullptr;
    other.release_context_ = nullptr;
  }
  return *this;
}

TypedArrayRef::~TypedArrayRef() { release(ReleaseReport::Log); }

// Clears every handle after use, so a second call, or the destructor after an explicit release,
// does nothing. The callback runs before the pointer and length are reset, since it receives both.
void TypedArrayRef::release(ReleaseReport report_how) {
  if (ref_ != nullptr && env_ != nullptr) {
    end_reference(env_, ref_, report_how, "ArrayBuffer", "release_typed_array");
  } else if (release_fn_ != nullptr) {
    release_fn_(release_context_, data_, length_);
  }
  owned_ = {};
  env_ = nullptr;
  ref_ = nullptr;
  data_ = nullptr;
  length_ = 0;
  release_fn_ = nullptr;
  release_context_ = nullptr;
}

// Native bytes are left as they are. For a referenced array, a failed lookup or a collected value
// counts as length 0, and length 0 gives a null pointer, so no stale address remains.
void TypedArrayRef::refresh() {
  if (ref_ == nullptr) return;
  napi_value array = nullptr;
  void* data = nullptr;
  size_t length = 0;
  napi_typedarray_type type = napi_uint8_array;
  if (napi_get_reference_value(env_, ref_, &array) != napi_ok || array == nullptr ||
      napi_get_typedarray_info(env_, array, &type, &length, &data, nullptr, nullptr) != napi_ok) {
    length = 0;
  }
  data_ = length == 0 ? nullptr : static_cast<const uint8_t*>(data);
  length_ = length;
}

// Follows the same pattern as the typed array holder. Clearing `other.ref_` also matters for
// reading, as `data()` and `size()` choose their source by it.
BufferValue& BufferValue::operator=(BufferValue&& other) noexcept {
  if (this != &other) {
    release(ReleaseReport::Log);
    env_ = other.env_;
    ref_ = other.ref_;
    js_data_ = other.js_data_;
    js_length_ = other.js_length_;
    owned_ = std::move(other.owned_);
    other.env_ = nullptr;
    other.ref_ = nullptr;
    other.js_data_ = nullptr;
    other.js_length_ = 0;
  }
  return *this;
}

BufferValue::~BufferValue() { release(ReleaseReport::Log); }

void BufferValue::release(ReleaseReport report_how) {
  if (ref_ != nullptr) end_reference(env_, ref_, report_how, "Buffer", "release_buffer");
  env_ = nullptr;
  ref_ = nullptr;
  js_data_ = nullptr;
  js_length_ = 0;
  owned_ = {};
}

JsResult<TypedArrayRef> read_uint8_array(napi_env env, napi_value value) {
  TypedArrayRef ref;
  IMGBIND_NAPI_CALL(napi_create_reference(env, value, 1, &ref.ref_),
                    "Failed to create reference from TypedArray");
  // Set straight after the reference exists, because `release` skips a reference that has no
  // environment.
  ref.env_ = env;
  napi_typedarray_type type = napi_uint8_array;
  size_t length = 0;
  void* data = nullptr;
  // On failure `ref` goes out of scope and gives the reference back.
  IMGBIND_NAPI_CALL(
      napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, &ref.byte_offset_),
      "Get TypedArray info failed");
  // The element type must match exactly, so a Uint8ClampedArray is refused. A Node Buffer passes,
  // being a Uint8Array.
  if (type != napi_uint8_array) return wrong_element_type(type);
  ref.data_ = length == 0 ? nullptr : static_cast<const uint8_t*>(data);
  ref.length_ = length;
  return ref;
}

JsResult<std::span<const uint8_t>> borrow_uint8_array_bytes(napi_env env, napi_value value) {
  napi_typedarray_type type = napi_uint8_array;
  size_t length = 0;
  void* data = nullptr;
  IMGBIND_NAPI_CALL(napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr),
                    "Get TypedArray info failed");
  if (type != napi_uint8_array) return wrong_element_type(type);
  // An empty array gives a null span, whatever pointer the runtime reported.
  if (length == 0) return std::span<const uint8_t>();
  return std::span<const uint8_t>(static_cast<const uint8_t*>(data), length);
}

JsResult<std::span<const uint8_t>> borrow_buffer_bytes(napi_env env, napi_value value) {
  void* data = nullptr;
  size_t length = 0;
  IMGBIND_NAPI_CALL(napi_get_buffer_info(env, value, &data, &length),
                    "Failed to get Buffer pointer and length");
  if (length == 0) return std::span<const uint8_t>();
  return std::span<const uint8_t>(static_cast<const uint8_t*>(data), length);
}

// Accepts a typed array of any element type; the Uint8 test belongs to the read and borrow
// functions.
JsVoid check_is_typed_array(napi_env env, napi_value value) {
  bool is_typed_array = false;
  IMGBIND_NAPI_CALL(napi_is_typedarray(env, value, &is_typed_array),
                    "Failed to validate napi typed array");
  if (!is_typed_array) return fail_with(Status::InvalidArg, "Expected a TypedArray value");
  return Unit{};
}

JsResult<BufferValue> read_buffer(napi_env env, napi_value value) {
  BufferValue buffer;
  IMGBIND_NAPI_CALL(napi_create_reference(env, value, 1, &buffer.ref_),
                    "Failed to create reference from Buffer");
  // Set before the borrow, which can fail and leave `buffer` to release its reference.
  buffer.env_ = env;
  IMGBIND_ASSIGN_OR_RETURN(std::span<const uint8_t> bytes, borrow_buffer_bytes(env, value));
  buffer.js_data_ = bytes.data();
  buffer.js_length_ = bytes.size();
  return buffer;
}

void release_typed_array(TypedArrayRef& ref, ReleaseReport report_how) { ref.release(report_how); }
void release_buffer(BufferValue& value, ReleaseReport report_how) { value.release(report_how); }

JsResult<napi_value> buffer_to_js_value(napi_env env, BufferValue value) {
  if (value.ref_ != nullptr) {
    napi_value out = nullptr;
    napi_ref ref = value.ref_;
    // Detached from `value` first, so its destructor cannot release the reference again. The
    // caller gets the original Buffer object, which the local handle `out` keeps alive once the
    // reference is deleted.
    value.ref_ = nullptr;
    value.env_ = nullptr;
    napi_status status = napi_get_reference_value(env, ref, &out);
    if (status != napi_ok) {
      napi_delete_reference(env, ref);
      return fail_with(status, "Failed to get Buffer value from reference");
    }
    IMGBIND_NAPI_CALL(napi_delete_reference(env, ref),
                      "Failed to delete Buffer reference in buffer_to_js_value");
    return out;
  }
  return hand_over_vector(env, std::move(value.owned_), "Failed to create napi buffer");
}

JsResult<napi_value> make_buffer_from_bytes(napi_env env, std::vector<uint8_t> bytes) {
  return hand_over_vector(env, std::move(bytes), "Failed to create buffer slice from data");
}

namespace {

// Carries the caller's callback to the finaliser. It lives on the heap because collection can come
// long after the creating call has returned.
struct ExternalHint {
  ExternalFree free_fn;
  void* context;
};

void free_external(napi_env, void* data, void* hint) {
  auto* h = static_cast<ExternalHint*>(hint);
  h->free_fn(h->context, static_cast<uint8_t*>(data));
  delete h;
}

}  // namespace

// Takes over `data` whatever the outcome: `free_fn` runs once, either from the finaliser after
// success or here before returning.
JsResult<napi_value> make_external_buffer(napi_env env, uint8_t* data, size_t length,
                                          ExternalFree free_fn, void* context) {
  napi_value out = nullptr;
  napi_status status = napi_ok;
  if (length == 0) {
    // A zero length can still come with an allocation, so the callback runs here too.
    free_fn(context, data);
    IMGBIND_NAPI_CALL(napi_create_buffer(env, 0, nullptr, &out), "Failed to create napi buffer");
    return out;
  }
  auto* hint = new ExternalHint{free_fn, context};
  status = napi_create_external_buffer(env, length, data, free_external, hint, &out);
  if (status == napi_ok) return out;
  delete hint;
  if (status == napi_no_external_buffers_allowed) {
    // The status is kept and tested only after the free, so the bytes are released whether or not
    // the copy worked.
    status = napi_create_buffer_copy(env, length, data, nullptr, &out);
    free_fn(context, data);
    if (status != napi_ok) return fail_with(status, "Failed to create napi buffer");
    return out;
  }
  free_fn(context, data);
  return fail_with(status, "Failed to create napi buffer");
}

}  // namespace imgbind::napi
