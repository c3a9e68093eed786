#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "transformer/svg/svg_error.h"

namespace imgbind::transformer::svg {

// The document text of byte input: plain input is viewed in place, gzip input is owned
// once inflated.
class SvgText {
 public:
  explicit SvgText(std::string_view borrowed) : borrowed_(borrowed) {}
  explicit SvgText(std::string inflated) : inflated_(std::move(inflated)), owned_(true) {}

  std::string_view view() const { return owned_ ? std::string_view(inflated_) : borrowed_; }

 private:
  std::string_view borrowed_;
  std::string inflated_;
  bool owned_ = false;
};

// Inflates gzip input, then requires UTF-8.
Result<SvgText, SvgError> svg_text_from_bytes(std::span<const uint8_t> bytes);

}  // namespace imgbind::transformer::svg
