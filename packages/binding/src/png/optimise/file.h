#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/png/chunks.h"
#include "png/optimise/errors.h"

namespace imgbind::png::optimise {

using codec::png::chunk_type;

// One chunk of the input, its payload in place in the file.
struct FileChunk {
  uint32_t type = 0;
  std::span<const uint8_t> data;
  bool after_idat = false;  // some IDAT came before it

  std::string name() const { return codec::png::chunk_name(type); }
  bool is_critical() const { return (type & 0x20000000u) == 0; }
};

// The chunks between IHDR and IEND, in file order. Bytes after IEND are ignored.
struct PngFile {
  std::span<const uint8_t> ihdr;
  std::vector<FileChunk> chunks;
  bool truncated = false;  // the file ended, or broke off, after some image data
};

// Checks the signature and the chunk framing, and every CRC unless `check_crc` is off.
// As in our decoder, a file that ends or breaks off once the image data has begun is
// read as far as it goes; before that it is truncated.
OptResult<PngFile> read_png_file(std::span<const uint8_t> bytes, bool check_crc);

}  // namespace imgbind::png::optimise
