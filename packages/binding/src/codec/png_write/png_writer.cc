/*
 * Encodes rows of samples as a PNG appended to a vector, calling libdeflate directly for both the
 * zlib stream and the chunk CRCs. The header, rows and palette are validated first, then all rows
 * are filtered into one buffer and compressed in one call. Once the stream length is known, the
 * output is resized to its final size in one step and the chunks are written in place through raw
 * pointers. The sizes computed beforehand must therefore match what the chunk writers emit, byte
 * for byte.
 */
#include "codec/png_write/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "common/bytes.h"
#include "common/checked_math.h"
#include "common/image.h"
#include "common/spare_capacity.h"

namespace imgbind::codec::png {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// PNG limits width and height to 31 bits, although the fields are four bytes wide.
constexpr uint32_t kMaxSide = 0x7FFFFFFF;

// Ties libdeflate's own release function to the unique_ptr, so every early return frees the
// compressor.
struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// PNG integers are big-endian: 0x01020304 is stored as 01 02 03 04 on any machine.
void put_u32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

// Frames `length` data bytes already in place at at + 8 as a chunk of `type`.
void frame_chunk(uint8_t* at, const char* type, uint32_t length) {
  put_u32(at, length);
  std::memcpy(at + 4, type, 4);
  // The CRC covers the type and the data but not the length field, so it starts at at + 4 and runs
  // for length + 4 bytes. Both must be in place before this line.
  put_u32(at + 8 + length, libdeflate_crc32(0, at + 4, length + 4));
}

// Writes a chunk whose data is copied from `data`; returns the end of the chunk.
uint8_t* write_chunk(uint8_t* at, const char* type, const uint8_t* data, uint32_t length) {
  // An empty chunk may come with a null data pointer, as IEND does, and memcpy must not be given
  // one even for zero bytes.
  if (length != 0) std::memcpy(at + 8, data, length);
  frame_chunk(at, type, length);
  return at + 12 + length;
}

unsigned channels_of(PngColorType type) {
  switch (type) {
    case PngColorType::Gray:
    case PngColorType::Palette:
      return 1;
    case PngColorType::GrayAlpha:
      return 2;
    case PngColorType::Rgb:
      return 3;
    case PngColorType::Rgba:
      return 4;
  }
  return 0;
}

// Palette indices stop at 8 bits, and the multi-channel types exist only at 8 and 16 bits, so
// sub-byte samples occur only with one channel.
bool valid_depth(PngColorType type, uint8_t depth) {
  switch (type) {
    case PngColorType::Gray:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case PngColorType::Palette:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default:
      return depth == 8 || depth == 16;
  }
}

CodecResult<Unit> check_palette(const PngHeader& header, const PngPalette* palette) {
  const bool wants = header.color_type == PngColorType::Palette;
  if (!wants) {
    if (palette != nullptr) return fail(encoding_error(SourceFormat::Png, "unexpected palette"));
    return Unit{};
  }
  // plan has limited a palette image to depth 1, 2, 4 or 8, which bounds the shift. Depth 4 allows
  // 16 entries, or 48 rgb bytes; using fewer is fine, but a partial entry is refused.
  if (palette == nullptr || palette->rgb.empty() || palette->rgb.size() % 3 != 0 ||
      palette->rgb.size() / 3 > (size_t{1} << header.bit_depth) ||
      palette->alpha.size() > palette->rgb.size() / 3) {
    return fail(encoding_error(SourceFormat::Png, "invalid palette"));
  }
  return Unit{};
}

// Sizes shared by the filtering and allocation steps. row_bytes excludes the filter type byte,
// while filtered_bytes includes one for every row.
struct Layout {
  size_t row_bytes = 0;
  unsigned filter_bpp = 1;
  size_t filtered_bytes = 0;
};

CodecResult<Layout> plan(const PngHeader& header, const PngRows& rows) {
  if (header.width == 0 || header.height == 0 || header.width > kMaxSide ||
      header.height > kMaxSide) {
    return fail(dimension_error());
  }
  if (!valid_depth(header.color_type, header.bit_depth)) {
    return fail(encoding_error(SourceFormat::Png, "invalid bit depth"));
  }
  // Bits per pixel, from 1 for the smallest grey image to 64 for 16-bit RGBA.
  const unsigned bits = channels_of(header.color_type) * header.bit_depth;
  const auto row_bits = checked_mul(header.width, bits);
  if (!row_bits) return fail(memory_limit_error());
  Layout layout;
  // A row that ends inside a byte is padded to a whole one: 10 pixels of 1 bit give (10 + 7) / 8 =
  // 2 bytes.
  layout.row_bytes = static_cast<size_t>((*row_bits + 7) / 8);
  // Filters work on bytes, so pixels smaller than a byte use a distance of 1; 8-bit RGB uses 3 and
  // 16-bit RGBA uses 8.
  layout.filter_bpp = bits < 8 ? 1 : bits / 8;
  const auto filtered = checked_mul(layout.row_bytes + 1, header.height);
  if (!filtered) return fail(memory_limit_error());
  layout.filtered_bytes = static_cast<size_t>(*filtered);
  // A larger stride is accepted, and the bytes between rows are never read. A smaller one would
  // make rows overlap.
  if (rows.data == nullptr || rows.stride < layout.row_bytes) {
    return fail(encoding_error(SourceFormat::Png, "row buffer too small"));
  }
  return layout;
}

// Filters every row into one buffer: libdeflate compresses a whole buffer at once.
CodecResult<SampleVec<uint8_t>> filter_rows(const PngHeader& header, const PngRows& rows,
                                            const Layout& layout, PngFilter filter) {
  IMGBIND_ASSIGN_OR_RETURN(RowFilterer filterer,
                           RowFilterer::create(filter, layout.filter_bpp, layout.row_bytes));
  // Only native 16-bit samples on a little-endian machine differ from PNG's byte order; in every
  // other case the caller's rows are filtered without a copy.
  const bool swap =
      rows.native_16bit && header.bit_depth == 16 && std::endian::native == std::endian::little;
  SampleVec<uint8_t> filtered;
  SampleVec<uint8_t> ring;
  try {
    filtered.resize(layout.filtered_bytes);
    if (swap) ring.resize(layout.row_bytes * 2);
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
  // Null tells the filterer that there is no row above the first one.
  const uint8_t* prev = nullptr;
  uint8_t* out = filtered.data();
  for (uint32_t y = 0; y < header.height; ++y) {
    const uint8_t* cur = rows.data + static_cast<size_t>(y) * rows.stride;
    if (swap) {
      // Two slots are enough because a filter looks back one row at most. Row 2 reuses the slot of
      // row 0 while row 1, its predecessor, stays intact in the other.
      uint8_t* slot = ring.data() + (y & 1) * layout.row_bytes;
      store_u16_big_endian(cur, layout.row_bytes, slot);
      cur = slot;
    }
    filterer.filter(cur, prev, out);
    prev = cur;
    out += layout.row_bytes + 1;
  }
  return filtered;
}

// Must equal the number of bytes write_head produces, because the first IDAT is placed at this
// offset. Without a palette it is 8 + 25 = 33, the 25 being 13 bytes of IHDR data and a 12-byte
// frame.
size_t head_bytes(const PngPalette* palette) {
  size_t n = sizeof(kSignature) + 25;
  if (palette != nullptr) {
    n += 12 + palette->rgb.size();
    if (!palette->alpha.empty()) n += 12 + palette->alpha.size();
  }
  return n;
}

uint8_t* write_head(uint8_t* at, const PngHeader& header, const PngPalette* palette) {
  std::memcpy(at, kSignature, sizeof(kSignature));
  uint8_t ihdr[13];
  put_u32(ihdr, header.width);
  put_u32(ihdr + 4, header.height);
  ihdr[8] = header.bit_depth;
  // The enum's values go into the file as they are, so they have to remain PNG's colour type
  // codes.
  ihdr[9] = static_cast<uint8_t>(header.color_type);
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering with the five basic types
  ihdr[12] = 0;  // no interlace
  at = write_chunk(at + sizeof(kSignature), "IHDR", ihdr, sizeof(ihdr));
  if (palette != nullptr) {
    at = write_chunk(at, "PLTE", palette->rgb.data(), static_cast<uint32_t>(palette->rgb.size()));
    if (!palette->alpha.empty()) {
      at = write_chunk(at, "tRNS", palette->alpha.data(),
                       static_cast<uint32_t>(palette->alpha.size()));
    }
  }
  return at;
}

// Spreads the compressed stream over IDAT chunks of at most `chunk` bytes from `at` on and
// appends IEND; `at` must have room for every frame.
void write_idat(uint8_t* at, const uint8_t* stream, size_t stream_bytes, size_t chunk) {
  // `chunk` must not be zero, or the loop would never advance. A stream of 250 bytes with a limit
  // of 100 becomes chunks of 100, 100 and 50.
  for (size_t done = 0; done < stream_bytes;) {
    const size_t length = std::min(chunk, stream_bytes - done);
    at = write_chunk(at, "IDAT", stream + done, static_cast<uint32_t>(length));
    done += length;
  }
  write_chunk(at, "IEND", nullptr, 0);
}

// Turns the vector's exceptions into a memory limit error. The bytes already in `out` keep their
// values, though the storage may move.
CodecResult<Unit> resize_output(std::vector<uint8_t>& out, uint64_t size) {
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
  return Unit{};
}

CodecResult<Unit> write_png_at(std::vector<uint8_t>& out, size_t base, const PngHeader& header,
                               const PngRows& rows, const PngWriteOptions& options,
                               const PngPalette* palette) {
  IMGBIND_ASSIGN_OR_RETURN(const Layout layout, plan(header, rows));
  IMGBIND_RETURN_IF_ERROR(check_palette(header, palette));  // after the depth is known valid
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> filtered,
                           filter_rows(header, rows, layout, options.filter));

  // A null compressor is reported as a memory limit.
  Compressor compressor(libdeflate_alloc_compressor(options.deflate_level));
  if (!compressor) return fail(memory_limit_error());
  // The worst-case stream goes to a buffer whose pages are touched only as far as the
  // stream reaches; the output then takes its exact size.
  const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered.size());
  SampleVec<uint8_t> stream_bytes;
  try {
    stream_bytes.resize(bound);
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  }
  const size_t stream = libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                                 stream_bytes.data(), bound);
  filtered = SampleVec<uint8_t>();  // freed before the output is framed
  compressor.reset();
  // libdeflate returns 0 when the stream does not fit the buffer; a real zlib stream is never
  // empty.
  if (stream == 0) return fail(encoding_error(SourceFormat::Png, "deflate failed"));

  // Zero selects the largest chunk, which also keeps the division below and the loop in write_idat
  // from seeing a zero size.
  const size_t chunk = options.max_idat_chunk == 0 || options.max_idat_chunk > kMaxPngChunk
                           ? kMaxPngChunk
                           : options.max_idat_chunk;
  const size_t head = head_bytes(palette);
  // Rounds up, so 250 stream bytes at 100 per chunk count as (250 + 99) / 100 = 3 chunks and 36
  // bytes of framing. The last 12 in the sum below is the empty IEND chunk.
  const uint64_t chunks = (stream + chunk - 1) / chunk;
  // Each chunk adds a 12-byte frame; the stream and the head already fit in memory.
  const uint64_t final_size = uint64_t{base} + head + stream + 12 * chunks + 12;
  IMGBIND_RETURN_IF_ERROR(resize_output(out, final_size));

  // The pointers are taken only after the resize, which may have moved the storage. `base` skips
  // what the caller already had in the vector.
  write_head(out.data() + base, header, palette);
  write_idat(out.data() + base + head, stream_bytes.data(), stream, chunk);
  trim_spare_capacity(out);
  return Unit{};
}

}  // namespace

CodecResult<Unit> write_png(std::vector<uint8_t>& out, const PngHeader& header, const PngRows& rows,
                            const PngWriteOptions& options, const PngPalette* palette) {
  // Recorded before any work so that a failure can cut `out` back to the caller's own bytes.
  const size_t base = out.size();
  auto written = write_png_at(out, base, header, rows, options, palette);
  if (!written.ok()) out.resize(base);
  return written;
}

}  // namespace imgbind::codec::png
