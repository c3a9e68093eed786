/*
 * Defines the status codes shared by the core and the binding layer, with a conversion from raw
 * integers and a lookup of names.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace imgbind {

// Node-API status values as the module reports them; anything outside 0..22 is Unknown.
enum class Status : int32_t {
  Ok = 0,
  InvalidArg = 1,
  ObjectExpected = 2,
  StringExpected = 3,
  NameExpected = 4,
  FunctionExpected = 5,
  NumberExpected = 6,
  BooleanExpected = 7,
  ArrayExpected = 8,
  GenericFailure = 9,
  PendingException = 10,
  Cancelled = 11,
  EscapeCalledTwice = 12,
  HandleScopeMismatch = 13,
  CallbackScopeMismatch = 14,
  QueueFull = 15,
  Closing = 16,
  BigintExpected = 17,
  DateExpected = 18,
  ArrayBufferExpected = 19,
  DetachableArraybufferExpected = 20,
  WouldDeadlock = 21,
  NoExternalBuffersAllowed = 22,
  // Kept far from the contiguous range, which doubles as the index range of the name table.
  Unknown = 1024,
};

// Checks the range before casting: 22 gives NoExternalBuffersAllowed, while 23 and -1 both give
// Unknown.
constexpr Status map_status(int32_t raw) {
  return (raw >= 0 && raw <= 22) ? static_cast<Status>(raw) : Status::Unknown;
}

std::string_view status_name(Status status);

}  // namespace imgbind
