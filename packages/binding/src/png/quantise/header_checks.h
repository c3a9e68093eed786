#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "codec/png/header.h"
#include "common/result.h"

namespace imgbind::png::quantise {

// Validates an IHDR payload field by field; the error is the decoder's text for the
// first field that fails.
Result<codec::png::Header, std::string> check_header(std::span<const uint8_t> ihdr);

}  // namespace imgbind::png::quantise
