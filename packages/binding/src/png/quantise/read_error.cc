/*
 * Computes a PNG chunk's actual checksum and words the message for a mismatch.
 */
#include "png/quantise/read_error.h"

#include <libdeflate.h>

#include <cstdio>

namespace imgbind::png::quantise {

namespace {

std::string hex(uint32_t value) {
  // Room for eight hex digits and the terminator. Leading zeros are dropped, so 0x00ab prints as
  // "ab".
  char text[9];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

}  // namespace

// An empty payload still hashes the four type bytes, so chunk.data must point into the file's
// bytes even then.
uint32_t computed_crc(const codec::png::Chunk& chunk) {
  // The type bytes sit just before the payload.
  return libdeflate_crc32(0, chunk.data.data() - 4, chunk.data.size() + 4);
}

std::string crc_error_text(const codec::png::Chunk& chunk, uint32_t computed) {
  return "CRC error: expected 0x" + hex(chunk.stored_crc) + " have 0x" + hex(computed) +
         " while decoding " + chunk.name() + " chunk.";
}

}  // namespace imgbind::png::quantise
