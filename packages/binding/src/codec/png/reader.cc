/*
 * Reads everything a decode needs to know from a PNG file without inflating it. The header chunk
 * is parsed first, then InfoWalk takes each following chunk and records palette, transparency and
 * the extent of the image data in one PngInfo. The walk stops at the first chunk after the IDAT
 * run, so later chunks are never judged. The image data stays in place, so the file bytes must
 * outlive the result.
 */
#include "codec/png/reader.h"

#include <string>

#include "codec/png/errors.h"

namespace imgbind::codec::png {

namespace {

ImageError crc_error(const Chunk& chunk) {
  return png_error("crc mismatch in " + chunk.name() + " chunk");
}

CodecResult<Header> read_header_chunk(ChunkReader& reader) {
  IMGBIND_ASSIGN_OR_RETURN(std::optional<Chunk> first, reader.next());
  // An input that ends right after the signature gives the same error as a wrong first chunk.
  if (!first || first->type != kIhdr) return fail(png_error("missing IHDR chunk"));
  if (!crc_matches(*first)) return fail(crc_error(*first));
  return parse_header(first->data);
}

// Collects the chunks before the image data into a PngInfo.
class InfoWalk {
 public:
  explicit InfoWalk(PngInfo& info) : info_(info) {}

  CodecResult<Unit> take(const Chunk& chunk) {
    switch (chunk.type) {
      case kIdat:
        return take_image_data(chunk);
      case kPlte:
        return take_palette(chunk);
      // Cannot fail: a bad tRNS costs the image its transparency, not the decode.
      case kTrns:
        take_transparency(chunk);
        return Unit{};
      case kIhdr:
        return fail(png_error("duplicate IHDR chunk"));
      case kIend:
        return fail(png_error("missing IDAT chunk"));
      default:
        if (chunk.is_critical()) return fail(png_error("unknown critical chunk " + chunk.name()));
        return Unit{};
    }
  }

  // The image data is one unbroken run: any other chunk ends it.
  bool run_ended_by(const Chunk& chunk) const { return in_run() && chunk.type != kIdat; }
  bool in_run() const { return info_.image_data_chunks > 0; }

 private:
  CodecResult<Unit> take_image_data(const Chunk& chunk) {
    // A wrong CRC is fatal for every IDAT chunk, including those after the first.
    if (!crc_matches(chunk)) return fail(crc_error(chunk));
    if (info_.header.color == ColorKind::Palette && info_.palette.empty()) {
      return fail(png_error("missing PLTE chunk"));
    }
    // Steps back over the length and type fields, so the run starts at a chunk boundary and a
    // ChunkReader can walk it again.
    if (!in_run()) info_.image_data = {chunk.data.data() - 8, 0};
    const uint8_t* run_start = info_.image_data.data();
    // The 4 takes in the CRC. One chunk with 10 payload bytes gives a run of 22; the next IDAT
    // follows directly, so only the end has to move.
    const uint8_t* run_end = chunk.data.data() + chunk.data.size() + 4;
    info_.image_data = {run_start, size_t(run_end - run_start)};
    info_.image_data_chunks += 1;
    info_.image_data_bytes += chunk.data.size();
    return Unit{};
  }

  CodecResult<Unit> take_palette(const Chunk& chunk) {
    if (!crc_matches(chunk)) return fail(crc_error(chunk));
    if (seen_palette_) return fail(png_error("duplicate PLTE chunk"));
    // Set before the colour type is looked at, so a second PLTE is an error even where the first
    // was ignored.
    seen_palette_ = true;
    const ColorKind color = info_.header.color;
    if (color == ColorKind::Gray || color == ColorKind::GrayAlpha) return Unit{};
    const size_t length = chunk.data.size();
    // Whole RGB triples, from 1 to 256 of them: 768 bytes pass, 770 do not. Only indexed images
    // fail otherwise, since an RGB image can do without its palette.
    const bool valid = length > 0 && length % 3 == 0 && length <= 256 * 3;
    if (valid) {
      info_.palette = chunk.data;
    } else if (color == ColorKind::Palette) {
      return fail(png_error("invalid PLTE chunk"));
    }
    return Unit{};
  }

  // A tRNS that is damaged, misplaced, repeated or of the wrong size is dropped.
  void take_transparency(const Chunk& chunk) {
    // Only an accepted tRNS blocks later ones; after a dropped one, a later valid chunk is still
    // taken.
    if (!info_.transparency.empty()) return;
    const size_t length = chunk.data.size();
    // In an indexed image a tRNS ahead of PLTE finds the palette size still 0 and is dropped.
    if (!crc_matches(chunk) ||
        !transparency_fits(info_.header.color, info_.palette.size(), length)) {
      return;
    }
    info_.transparency = chunk.data;
  }

  PngInfo& info_;
  bool seen_palette_ = false;
};

}  // namespace

CodecResult<PngInfo> read_png_info(std::span<const uint8_t> file) {
  IMGBIND_ASSIGN_OR_RETURN(ChunkReader reader, ChunkReader::open(file));
  PngInfo info;
  // Has to come before the walk, whose checks depend on the colour type.
  IMGBIND_ASSIGN_OR_RETURN(info.header, read_header_chunk(reader));
  InfoWalk walk(info);
  for (;;) {
    auto next = reader.next();
    // Damage after the image data does not concern the pixels.
    if (!next.ok()) {
      // A truncated chunk after at least one whole IDAT ends the run here; if pixels are missing,
      // inflating reports it later.
      if (walk.in_run()) break;
      return next.take_failure();
    }
    const std::optional<Chunk>& chunk = next.value();
    if (!chunk || walk.run_ended_by(*chunk)) break;
    IMGBIND_RETURN_IF_ERROR(walk.take(*chunk));
  }
  // Reached without image data only when the file ends cleanly before any IDAT or IEND.
  if (!walk.in_run()) return fail(png_error("missing IDAT chunk"));
  return info;
}

}  // namespace imgbind::codec::png
