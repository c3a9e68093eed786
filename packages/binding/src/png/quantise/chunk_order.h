#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/png/chunks.h"
#include "png/quantise/ancillary_checks.h"

namespace imgbind::png::quantise {

// Where the chunks ahead of the image data may stand relative to PLTE, and which of them
// may appear only once. Call `take` for each chunk in file order, before the chunk
// itself updates the context.
class ChunkOrder {
 public:
  std::optional<std::string> take(const codec::png::Chunk& chunk, const ChunkContext& context);

 private:
  std::vector<uint32_t> seen_;
};

}  // namespace imgbind::png::quantise
