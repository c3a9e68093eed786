/*
 * Builds a complete PNG in memory and appends it to a vector. The header and row view are
 * validated into a Layout, the rows are filtered into one contiguous buffer, that buffer is
 * compressed as a single zlib stream, and the stream is then framed as chunks behind the signature
 * and header. Everything that depends on the input is checked or allocated before the first byte
 * is appended.
 */
#include "codec/png/write/png_writer.h"

#include <bit>
#include <new>
#include <stdexcept>

#include "codec/deflate.h"
#include "codec/png/chunk_writer.h"
#include "common/bytes.h"
#include "common/checked_math.h"
#include "common/image.h"
#include "common/spare_capacity.h"

namespace imgbind::codec::png {

namespace {

CodecResult<Unit> check_palette(const Header& header, const PngPalette* palette) {
  const bool wants = header.color == ColorKind::Palette;
  if (!wants) {
    if (palette != nullptr) return fail(encoding_error(SourceFormat::Png, "unexpected palette"));
    return Unit{};
  }
  // The shift needs a depth that plan has already accepted. At depth 2 it allows 4 entries, so rgb
  // may hold 3, 6, 9 or 12 bytes. Alphas may be fewer than the entries, but not more.
  if (palette == nullptr || palette->rgb.empty() || palette->rgb.size() % 3 != 0 ||
      palette->rgb.size() / 3 > (size_t{1} << header.bit_depth) ||
      palette->alpha.size() > palette->rgb.size() / 3) {
    return fail(encoding_error(SourceFormat::Png, "invalid palette"));
  }
  return Unit{};
}

struct Layout {
  size_t row_bytes = 0;
  unsigned filter_bpp = 1;
  size_t filtered_bytes = 0;
};

// Validates the header and the row view and derives the sizes that the later steps index with, so
// it has to run before any of them.
CodecResult<Layout> plan(const Header& header, const PngRows& rows) {
  if (!valid_size(header.width, header.height)) return fail(dimension_error());
  if (header.interlaced) return fail(encoding_error(SourceFormat::Png, "interlacing unsupported"));
  if (!valid_depth(header.color, header.bit_depth)) {
    return fail(encoding_error(SourceFormat::Png, "invalid bit depth"));
  }
  Layout layout;
  layout.row_bytes = static_cast<size_t>(row_bytes(header, header.width));
  layout.filter_bpp = filter_stride(header);
  // Each filtered row carries one leading filter type byte: rows of 30 bytes at height 4 take 31 ×
  // 4 = 124 bytes.
  const auto filtered = checked_mul(layout.row_bytes + 1, header.height);
  if (!filtered) return fail(memory_limit_error());
  layout.filtered_bytes = static_cast<size_t>(*filtered);
  if (rows.data == nullptr || rows.stride < layout.row_bytes) {
    return fail(encoding_error(SourceFormat::Png, "row buffer too small"));
  }
  return layout;
}

// Filters every row into one buffer: libdeflate compresses a whole buffer at once.
CodecResult<SampleVec<uint8_t>> filter_rows(const Header& header, const PngRows& rows,
                                            const Layout& layout, PngFilter filter) {
  IMGBIND_ASSIGN_OR_RETURN(RowFilterer filterer,
                           RowFilterer::create(filter, layout.filter_bpp, layout.row_bytes));
  // PNG stores 16-bit samples big-endian, so native samples need swapping only on a little-endian
  // machine. Otherwise the filters read the caller's rows directly.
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
  const uint8_t* prev = nullptr;
  uint8_t* out = filtered.data();
  for (uint32_t y = 0; y < header.height; ++y) {
    const uint8_t* cur = rows.data + static_cast<size_t>(y) * rows.stride;
    if (swap) {
      // The caller's rows are const, so swapped copies alternate between two slots: even rows use
      // the first, odd rows the second. The filter needs the previous row in the same byte order,
      // and with a single slot the current row would overwrite it.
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

// Returns the number of stream bytes written. The caller takes that count as the stream's length,
// not the size of the buffer.
CodecResult<size_t> compress(const SampleVec<uint8_t>& filtered, int level,
                             SampleVec<uint8_t>& stream) {
  auto n = zlib_compress_into(level, filtered, stream);
  if (n.ok()) return n.value();
  if (n.error() == DeflateError::OutOfMemory) return fail(memory_limit_error());
  return fail(encoding_error(SourceFormat::Png, "deflate failed"));
}

// The 25 is a framed IHDR: 13 data bytes plus 12 for length, type and CRC. A palette of 4 entries
// with 1 alpha adds 24 + 13 more.
size_t head_bytes(const PngPalette* palette) {
  size_t n = kSignature.size() + 25;
  if (palette != nullptr) {
    n += 12 + palette->rgb.size();
    if (!palette->alpha.empty()) n += 12 + palette->alpha.size();
  }
  return n;
}

// The order is fixed by PNG: IHDR comes first, PLTE precedes tRNS, and both precede the image
// data.
void write_chunks(std::vector<uint8_t>& out, const Header& header, const PngPalette* palette,
                  std::span<const uint8_t> stream, size_t max_chunk) {
  out.insert(out.end(), kSignature.begin(), kSignature.end());
  ChunkWriter w(out);
  w.chunk(kIhdr, ihdr_payload(header));
  if (palette != nullptr) {
    w.chunk(kPlte, palette->rgb);
    if (!palette->alpha.empty()) w.chunk(kTrns, palette->alpha);
  }
  const std::span<const uint8_t> pieces[] = {stream};
  write_image_data(w, pieces, max_chunk);
  w.chunk(kIend, {});
}

CodecResult<Unit> write_png_at(std::vector<uint8_t>& out, size_t base, const Header& header,
                               const PngRows& rows, const PngWriteOptions& options,
                               const PngPalette* palette) {
  IMGBIND_ASSIGN_OR_RETURN(const Layout layout, plan(header, rows));
  IMGBIND_RETURN_IF_ERROR(check_palette(header, palette));  // after the depth is known valid
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> filtered,
                           filter_rows(header, rows, layout, options.filter));
  SampleVec<uint8_t> stream_bytes;
  IMGBIND_ASSIGN_OR_RETURN(const size_t stream,
                           compress(filtered, options.deflate_level, stream_bytes));
  filtered = SampleVec<uint8_t>();  // freed before the output is framed

  // Zero and oversized limits both mean the largest chunk PNG allows, so the splitting below works
  // with a non-zero size.
  const size_t chunk = options.max_idat_chunk == 0 || options.max_idat_chunk > kMaxChunkLength
                           ? kMaxChunkLength
                           : options.max_idat_chunk;
  // The stream and the head already fit in memory.
  const uint64_t final_size =
      uint64_t{base} + head_bytes(palette) + stream + image_data_framing(stream, chunk) + 12;
  // Reserving the whole size here brings an allocation failure forward to a point where nothing
  // has been appended yet.
  try {
    out.reserve(static_cast<size_t>(final_size));
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
  write_chunks(out, header, palette, {stream_bytes.data(), stream}, chunk);
  trim_spare_capacity(out);
  return Unit{};
}

}  // namespace

CodecResult<Unit> write_png(std::vector<uint8_t>& out, const Header& header, const PngRows& rows,
                            const PngWriteOptions& options, const PngPalette* palette) {
  // The length on entry marks where the caller's own bytes end; a failed write cuts the vector
  // back to it.
  const size_t base = out.size();
  auto written = write_png_at(out, base, header, rows, options, palette);
  if (!written.ok()) out.resize(base);
  return written;
}

}  // namespace imgbind::codec::png
