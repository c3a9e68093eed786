/*
 * Serialises a PngParts into a new byte vector in one pass. The ancillary list is scanned three
 * times, around PLTE and the image data, and the three conditions exclude each other, so each
 * chunk is written exactly once and keeps its relative order within its group.
 */
#include "png/optimise/write.h"

#include <algorithm>
#include <array>
#include <new>

#include "codec/png/chunk_writer.h"
#include "png/optimise/file.h"

namespace imgbind::png::optimise {

namespace {

constexpr std::array<uint32_t, 6> kBeforePalette = {chunk_type("cHRM"), chunk_type("gAMA"),
                                                    chunk_type("iCCP"), chunk_type("sBIT"),
                                                    chunk_type("sRGB"), chunk_type("cICP")};

// A listed type with after_idat set is not matched here; it goes out with the last group.
bool before_palette(const OutChunk& c) {
  return !c.after_idat &&
         std::find(kBeforePalette.begin(), kBeforePalette.end(), c.type) != kBeforePalette.end();
}

}  // namespace

OptResult<std::vector<uint8_t>> write_png(const PngParts& parts) {
  try {
    std::vector<uint8_t> out(codec::png::kSignature.begin(), codec::png::kSignature.end());
    codec::png::ChunkWriter w(out);
    w.chunk(codec::png::kIhdr, codec::png::ihdr_payload(parts.header));
    for (const OutChunk& c : parts.ancillary) {
      if (before_palette(c)) w.chunk(c.type, c.data);
    }
    // An empty span means no chunk at all, not a chunk of length zero.
    if (!parts.palette.empty()) w.chunk(codec::png::kPlte, parts.palette);
    if (!parts.transparency.empty()) w.chunk(codec::png::kTrns, parts.transparency);
    for (const OutChunk& c : parts.ancillary) {
      if (!c.after_idat && !before_palette(c)) w.chunk(c.type, c.data);
    }
    codec::png::write_image_data(w, parts.image_data);
    for (const OutChunk& c : parts.ancillary) {
      if (c.after_idat) w.chunk(c.type, c.data);
    }
    w.chunk(codec::png::kIend, {});
    return out;
  } catch (const std::bad_alloc&) {
    // Growth of the output can throw at any write; the partial file is then discarded and the
    // failure returned as a value.
    return out_of_memory();
  }
}

}  // namespace imgbind::png::optimise
