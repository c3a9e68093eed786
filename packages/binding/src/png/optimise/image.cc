/*
 * Moves image data between PNG chunks and the packed, unfiltered, non-interlaced rows the
 * optimiser works on. `decode_image` inflates the IDAT data, checks its length against the header,
 * undoes filtering and interlacing, and then reads PLTE and tRNS into a palette, a key colour or a
 * suggested palette. The two payload functions go the other way and build PLTE and tRNS contents
 * from an image. Pixel and stream buffers come from `allocate`, which caps their size and returns
 * failure as a result.
 */
#include "png/optimise/image.h"

#include <cstring>
#include <new>

#include "codec/deflate.h"
#include "codec/image_error.h"
#include "codec/png/geometry.h"
#include "codec/png/interlace.h"
#include "codec/png/unfilter.h"
#include "common/bytes.h"
#include "common/checked_math.h"

namespace imgbind::png::optimise {

namespace {

// The same allowance as the decoder, which checks every result.
constexpr uint64_t kMaxBuffer = codec::kMaxDecodeAlloc;
// Deflate cannot expand data by more than this factor.
constexpr uint64_t kMaxInflateRatio = 1032;

OptResult<SampleVec<uint8_t>> allocate(uint64_t bytes, bool zeroed) {
  if (bytes > kMaxBuffer) return out_of_memory();
  try {
    SampleVec<uint8_t> buffer;
    if (zeroed) {
      buffer.assign(bytes, 0);
    } else {
      buffer.resize(bytes);
    }
    return buffer;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

OptResult<SampleVec<uint8_t>> gather(const ImageChunks& chunks) {
  // `idat_bytes` must equal the sum of the part sizes, since it alone sizes the buffer.
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> stream, allocate(chunks.idat_bytes, false));
  uint8_t* out = stream.data();
  for (const auto& part : chunks.idat) {
    if (!part.empty()) std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  return stream;
}

Failure<OptimiserError> inflate_failure(codec::InflateError error) {
  switch (error) {
    case codec::InflateError::OutOfMemory:
      return out_of_memory();
    case codec::InflateError::NoRoom:
      return opt_fail(OptimiserErrorKind::DeflatedDataTooLong);
    default:
      return opt_fail(OptimiserErrorKind::InvalidData);
  }
}

OptResult<Unit> unfilter_and_pack(uint8_t* buffer, const Header& header, uint64_t row_bytes) {
  const unsigned stride = codec::png::filter_stride(header);
  const uint8_t* prev = nullptr;
  for (uint64_t y = 0; y < header.height; ++y) {
    // Works in place: with 4-byte rows the filtered rows start at 0, 5 and 10 and the packed ones
    // at 0, 4 and 8. A packed row ends before the next filtered row begins, so nothing unread is
    // overwritten.
    uint8_t* filtered = buffer + y * (row_bytes + 1);
    uint8_t* packed = buffer + y * row_bytes;
    if (!codec::png::unfilter_row(filtered[0], filtered + 1, prev, row_bytes, stride)) {
      return opt_fail(OptimiserErrorKind::InvalidData);
    }
    // The move is by y + 1 bytes, less than most row lengths near the top, so source and target
    // can overlap and memcpy would not do.
    std::memmove(packed, filtered + 1, row_bytes);
    prev = packed;
  }
  return Unit{};
}

void take_palette(const ImageChunks& chunks, Image& image) {
  const size_t entries = chunks.palette.size() / 3;
  image.palette.resize(entries);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* p = chunks.palette.data() + 3 * i;
    // tRNS may be shorter than the palette; with three entries and the single alpha 0, the entries
    // get 0, 255 and 255.
    const uint8_t alpha = i < chunks.transparency.size() ? chunks.transparency[i] : 255;
    image.palette[i] = {p[0], p[1], p[2], alpha};
  }
}

// The decoder compares a key only with samples of the image's own depth.
void take_key(const ImageChunks& chunks, Image& image) {
  const auto& t = chunks.transparency;
  if (t.empty()) return;
  // At depth 8 the mask is 255, so a stored 0x01FF becomes key 0xFF. A two-byte gray key fills
  // only the first sample and leaves the others 0.
  const unsigned mask = (1u << image.header.bit_depth) - 1;
  std::array<uint16_t, 3> key{};
  for (size_t i = 0; i < t.size() / 2 && i < 3; ++i) {
    key[i] = uint16_t(load_u16be(t.data() + 2 * i) & mask);
  }
  image.key = key;
}

}  // namespace

OptResult<Image> make_image(uint32_t width, uint32_t height, ColorKind color, uint8_t depth) {
  Image image;
  image.header = Header{width, height, depth, color, false};
  image.row_bytes = codec::png::row_bytes(image.header, width);
  const auto bytes = checked_mul(image.row_bytes, height);
  if (!bytes) return out_of_memory();
  // Below 8 bits samples share bytes, so the rows start zeroed and bits that nobody writes stay 0.
  IMGBIND_ASSIGN_OR_RETURN(image.rows, allocate(*bytes, depth < 8));
  return image;
}

OptResult<SampleVec<uint8_t>> inflate_image_data(const ImageChunks& chunks) {
  auto geometry = codec::png::frame_geometry(chunks.header);
  if (!geometry.ok()) return out_of_memory();
  const uint64_t expected = geometry->inflated_bytes;
  // A header may promise far more than the stream can hold: the buffer is sized by what
  // the stream could inflate to, so the mismatch is found without a huge allocation.
  const auto ratio = checked_mul(chunks.idat_bytes, kMaxInflateRatio);
  // 100 bytes of IDAT give 103200 + 4096 = 107296 here. If the arithmetic overflows, the header's
  // size is used and the limit below still applies.
  const auto reachable = ratio ? checked_add(*ratio, 4096) : std::nullopt;
  const uint64_t capacity = reachable && *reachable < expected ? *reachable : expected;
  if (capacity > kMaxBuffer) return out_of_memory();
  SampleVec<uint8_t> joined;
  // A single IDAT is inflated where it lies; several are joined first, and `joined` must live as
  // long as `stream` views it.
  std::span<const uint8_t> stream = chunks.idat.front();
  if (chunks.idat.size() > 1) {
    IMGBIND_ASSIGN_OR_RETURN(joined, gather(chunks));
    stream = joined;
  }
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> out, allocate(capacity, false));
  auto inflated = codec::inflate(codec::DeflateFormat::Zlib, stream, out);
  if (!inflated.ok()) return inflate_failure(inflated.error());
  const size_t actual = inflated.value();
  // Surplus data has already failed as NoRoom, so this catches streams that end early. Past it,
  // `out` is exactly `expected` bytes long.
  if (actual != expected) {
    return Failure<OptimiserError>{
        OptimiserError{OptimiserErrorKind::InvalidDataLength, {}, actual, expected}};
  }
  return out;
}

OptResult<Image> decode_image(const ImageChunks& chunks) {
  const Header& h = chunks.header;
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> inflated, inflate_image_data(chunks));
  Image image;
  image.header = h;
  // `h` still carries the input's interlace flag for the steps below; only the result is marked as
  // not interlaced.
  image.header.interlaced = false;
  image.row_bytes = codec::png::row_bytes(h, h.width);
  if (!h.interlaced) {
    IMGBIND_RETURN_IF_ERROR(unfilter_and_pack(inflated.data(), h, image.row_bytes));
    inflated.resize(image.row_bytes * h.height);
    image.rows = std::move(inflated);
  } else {
    IMGBIND_ASSIGN_OR_RETURN(image.rows, allocate(image.row_bytes * h.height, true));
    if (!codec::png::deinterlace(h, inflated.data(), image.rows.data(), image.row_bytes).ok()) {
      return opt_fail(OptimiserErrorKind::InvalidData);
    }
  }
  if (h.color == ColorKind::Palette) {
    take_palette(chunks, image);
  } else if (h.color == ColorKind::Gray || h.color == ColorKind::Rgb) {
    take_key(chunks, image);
  }
  if (h.color == ColorKind::Rgb || h.color == ColorKind::Rgba) {
    // For these two types PLTE is only a suggestion, so its bytes are kept unparsed for
    // `palette_payload`.
    image.suggested_palette.assign(chunks.palette.begin(), chunks.palette.end());
  }
  return image;
}

std::vector<uint8_t> palette_payload(const Image& image) {
  if (image.header.color != ColorKind::Palette) return image.suggested_palette;
  std::vector<uint8_t> out;
  out.reserve(image.palette.size() * 3);
  for (const Rgba8& e : image.palette) out.insert(out.end(), e.begin(), e.begin() + 3);
  return out;
}

std::vector<uint8_t> transparency_payload(const Image& image) {
  std::vector<uint8_t> out;
  if (image.header.color == ColorKind::Palette) {
    // Entries past the end of tRNS count as opaque, so trailing 255s are cut: alphas 0, 255, 128,
    // 255 become 0, 255, 128. A fully opaque palette gives an empty payload.
    size_t n = image.palette.size();
    while (n > 0 && image.palette[n - 1][3] == 255) --n;
    for (size_t i = 0; i < n; ++i) out.push_back(image.palette[i][3]);
    return out;
  }
  if (!image.key) return out;
  const size_t count = image.header.color == ColorKind::Gray ? 1 : 3;
  for (size_t i = 0; i < count; ++i) {
    out.push_back(uint8_t((*image.key)[i] >> 8));
    out.push_back(uint8_t((*image.key)[i]));
  }
  return out;
}

}  // namespace imgbind::png::optimise
