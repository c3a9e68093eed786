#pragma once

#include <memory>

#include "transformer/source/decode_cache.h"
#include "transformer/source/source_input.h"

namespace imgbind::transformer {

// Shared by a Transformer and every task started from it; the first decode fills the
// cache for all of them.
struct ImageSource {
  explicit ImageSource(std::shared_ptr<SourceInput> in) : input(std::move(in)) {}
  virtual ~ImageSource() = default;

  std::shared_ptr<SourceInput> input;
  DecodeCache cache;
};

}  // namespace imgbind::transformer
