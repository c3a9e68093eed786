/*
 * Decides whether a chunk may stand where it was found, using a table of rules keyed by chunk
 * type. ChunkOrder::take tests for repetition first and then compares the position with the
 * palette state in the caller's context. Types that have no rule pass however often and wherever
 * they occur. The object remembers types between calls, so one instance serves one file.
 */
#include "png/quantise/chunk_order.h"

#include <algorithm>

namespace imgbind::png::quantise {

namespace {

using codec::png::chunk_type;

// AfterPaletteOfIndexed demands an earlier PLTE only if the image is indexed, whereas AfterPalette
// demands it for every colour type.
enum class Place : uint8_t { Anywhere, BeforePalette, AfterPalette, AfterPaletteOfIndexed };

struct Rule {
  uint32_t type;
  bool once;
  Place place;
};

constexpr Rule kRules[] = {
    {chunk_type("IHDR"), true, Place::Anywhere},
    {chunk_type("PLTE"), true, Place::Anywhere},
    {chunk_type("cHRM"), true, Place::BeforePalette},
    {chunk_type("gAMA"), true, Place::BeforePalette},
    {chunk_type("iCCP"), true, Place::BeforePalette},
    {chunk_type("sBIT"), true, Place::BeforePalette},
    {chunk_type("sRGB"), true, Place::BeforePalette},
    {chunk_type("tRNS"), true, Place::AfterPaletteOfIndexed},
    {chunk_type("bKGD"), true, Place::AfterPaletteOfIndexed},
    {chunk_type("hIST"), true, Place::AfterPalette},
    {chunk_type("pHYs"), true, Place::Anywhere},
    {chunk_type("tIME"), true, Place::Anywhere},
    {chunk_type("eXIf"), true, Place::Anywhere},
    {chunk_type("acTL"), true, Place::Anywhere},
    // Only one frame control may precede the image data: it describes that frame.
    {chunk_type("fcTL"), true, Place::Anywhere},
};

const Rule* rule_for(uint32_t type) {
  for (const Rule& rule : kRules) {
    if (rule.type == type) return &rule;
  }
  return nullptr;
}

std::string chunk_text(const codec::png::Chunk& chunk, const char* rest) {
  return "Chunk " + chunk.name() + rest;
}

}  // namespace

std::optional<std::string> ChunkOrder::take(const codec::png::Chunk& chunk,
                                            const ChunkContext& context) {
  const Rule* rule = rule_for(chunk.type);
  if (rule == nullptr) return std::nullopt;
  if (rule->once) {
    if (std::find(seen_.begin(), seen_.end(), chunk.type) != seen_.end()) {
      return chunk_text(chunk, " must appear at most once.");
    }
    // The type is recorded before its position is judged, so a chunk that is then refused for its
    // place still counts as seen.
    seen_.push_back(chunk.type);
  }
  // This needs the parsed header, so IHDR has to have updated the context before any chunk whose
  // rule depends on the colour type.
  const bool indexed = context.header.color == codec::png::ColorKind::Palette;
  switch (rule->place) {
    case Place::Anywhere:
      break;
    case Place::BeforePalette:
      if (context.seen_palette) return chunk_text(chunk, " is invalid after PLTE chunk.");
      break;
    case Place::AfterPaletteOfIndexed:
      // A grayscale tRNS passes with no palette in sight, while the same chunk in an indexed image
      // must wait for PLTE.
      if (indexed && !context.seen_palette) {
        return chunk_text(chunk, " is invalid before PLTE chunk.");
      }
      break;
    case Place::AfterPalette:
      if (!context.seen_palette) {
        return chunk_text(chunk, " must appear between PLTE and IDAT chunks.");
      }
      break;
  }
  return std::nullopt;
}

}  // namespace imgbind::png::quantise
