/*
 * Maps a status to its name by using the numeric value as a table index, so the entries must stay
 * in enum order.
 */
#include "common/status.h"

#include <array>

namespace imgbind {

std::string_view status_name(Status status) {
  // With the size fixed at 23, a forgotten entry would still compile and leave an empty name at
  // the end.
  static constexpr std::array<std::string_view, 23> kNames = {
      "Ok",
      "InvalidArg",
      "ObjectExpected",
      "StringExpected",
      "NameExpected",
      "FunctionExpected",
      "NumberExpected",
      "BooleanExpected",
      "ArrayExpected",
      "GenericFailure",
      "PendingException",
      "Cancelled",
      "EscapeCalledTwice",
      "HandleScopeMismatch",
      "CallbackScopeMismatch",
      "QueueFull",
      "Closing",
      "BigintExpected",
      "DateExpected",
      "ArrayBufferExpected",
      "DetachableArraybufferExpected",
      "WouldDeadlock",
      "NoExternalBuffersAllowed",
  };
  const auto raw = static_cast<int32_t>(status);
  // Status::Unknown is 1024, so it fails this test and takes the fallback.
  if (raw >= 0 && raw < static_cast<int32_t>(kNames.size())) return kNames[raw];
  return "Unknown";
}

}  // namespace imgbind
