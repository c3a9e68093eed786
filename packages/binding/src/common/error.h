#pragma once

#include <string>
#include <utility>

#include "common/status.h"

namespace imgbind {

// A failure of code that never touches Node-API; the binding layer wraps it into a
// BindingError when it crosses into JavaScript.
struct Error {
  Status status = Status::GenericFailure;
  std::string reason;
};

inline Error make_core_error(Status status, std::string reason) {
  return Error{status, std::move(reason)};
}

}  // namespace imgbind
