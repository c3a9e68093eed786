/*
 * Reads the first frame of a PNG in three steps: the walk over the leading chunks, the parse of
 * the file's information and the decoding of the raw samples. Each step runs only if the one
 * before succeeded, and each has its own way of turning a failure into a FrameReadError. The
 * offset found by the walk serves only to look for a damaged IDAT when the parse fails.
 */
#include "png/quantise/first_frame.h"

#include <string>

#include "codec/image_error.h"
#include "png/quantise/chunk_walk.h"

namespace imgbind::png::quantise {

namespace {

using codec::png::Header;

Failure<FrameReadError> allocation_failure(const Header& h) {
  return {{ReadStage::Allocation, "Memory limit exceeded for a frame of " +
                                      std::to_string(h.width) + " x " + std::to_string(h.height) +
                                      " pixels"}};
}

// The reader's own reasons for refusing image data, and the decoder's texts for them.
struct ReasonText {
  const char* reason;
  const char* text;
};

constexpr ReasonText kImageDataReasons[] = {
    {"not enough image data", kShortImageData},
    {"too much image data", "Too much image data."},
    {"corrupt deflate stream", "Corrupt deflate stream. Invalid compressed data."},
    {"invalid filter type", "Unknown row filter type."},
};

// Errors are recognised by their text. Each known reason is passed through decoding_error again,
// so that the comparison is between two messages built the same way. One that matches nothing
// keeps its own text.
Failure<FrameReadError> decode_failure(const Header& header, const codec::ImageError& error) {
  if (error.text == codec::memory_limit_error().text) return allocation_failure(header);
  for (const ReasonText& known : kImageDataReasons) {
    if (error.text == codec::decoding_error(SourceFormat::Png, known.reason).text) {
      return {frame_error(known.text)};
    }
  }
  return {frame_error(error.text)};
}

// The walk has passed everything ahead of the image data, so the reader can only have
// refused the IDAT run itself: find the damaged chunk.
Failure<FrameReadError> image_data_failure(std::span<const uint8_t> file, size_t data_at,
                                           const codec::ImageError& error) {
  codec::png::ChunkReader reader(file.subspan(data_at));
  for (auto next = reader.next(); next.ok() && next.value(); next = reader.next()) {
    const codec::png::Chunk& chunk = *next.value();
    // Only the unbroken run of IDAT chunks is searched. If their CRCs all match, or a chunk cannot
    // be framed, the parser's own error is passed on below.
    if (chunk.type != codec::png::kIdat) break;
    const uint32_t crc = computed_crc(chunk);
    if (crc != chunk.stored_crc) return {frame_error(crc_error_text(chunk, crc))};
  }
  return {frame_error(error.text)};
}

}  // namespace

Result<codec::png::RawFrame, FrameReadError> read_first_frame(std::span<const uint8_t> file) {
  IMGBIND_ASSIGN_OR_RETURN(const size_t data_at, walk_to_image_data(file));
  auto info = codec::png::read_png_info(file);
  if (!info.ok()) return image_data_failure(file, data_at, info.error());
  codec::Limits limits;
  auto frame = codec::png::decode_raw_frame(info.value(), limits);
  if (!frame.ok()) return decode_failure(info->header, frame.error());
  // Moves the frame out of the result instead of copying it.
  return std::move(frame).value();
}

}  // namespace imgbind::png::quantise
