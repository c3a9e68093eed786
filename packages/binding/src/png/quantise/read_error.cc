/*
 * Formats the message for a PNG chunk whose stored and computed checksums differ.
 */
#include "png/quantise/read_error.h"

#include <cstdio>

namespace imgbind::png::quantise {

namespace {

std::string hex(uint32_t value) {
  // Room for eight digits and the terminator; smaller values are not zero-padded.
  char text[9];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

}  // namespace

std::string crc_error_text(const codec::png::Chunk& chunk, uint32_t computed) {
  return "CRC error: expected 0x" + hex(chunk.stored_crc) + " have 0x" + hex(computed) +
         " while decoding " + chunk.name() + " chunk.";
}

}  // namespace imgbind::png::quantise
