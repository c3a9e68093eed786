#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/png/chunks.h"
#include "codec/png/header.h"

namespace imgbind::png::quantise {

// What the chunks before the image data have shown so far.
struct ChunkContext {
  codec::png::Header header;
  bool seen_palette = false;
  uint32_t next_sequence = 0;  // of the animation chunks
};

// Checks the payload of an ancillary chunk that a decoder reads ahead of the pixels
// (fixed-size fields, enumerated values, text framing); the decoder's text on failure.
// Chunks it does not know pass.
std::optional<std::string> check_ancillary_content(const codec::png::Chunk& chunk,
                                                   ChunkContext& context);

}  // namespace imgbind::png::quantise
