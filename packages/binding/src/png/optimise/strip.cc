/*
 * Decides by chunk type whether an ancillary chunk is written, from the mode and, for Remove and
 * Keep, the caller's names.
 */
#include "png/optimise/strip.h"

#include <algorithm>
#include <array>

#include "png/optimise/file.h"

namespace imgbind::png::optimise {

namespace {

// What changes how the image looks, and the animation.
constexpr std::array<uint32_t, 7> kSafe = {
    chunk_type("cICP"), chunk_type("iCCP"), chunk_type("sRGB"), chunk_type("pHYs"),
    chunk_type("acTL"), chunk_type("fcTL"), chunk_type("fdAT")};

// A throwaway FileChunk turns the type into text, which is then compared exactly, case included.
bool named(const ChunkStripping& s, uint32_t type) {
  const FileChunk probe{type, {}, false};
  const std::string name = probe.name();
  return std::find(s.names.begin(), s.names.end(), name) != s.names.end();
}

}  // namespace

// An empty name list makes Remove keep everything and Keep drop everything.
bool keeps_chunk(const ChunkStripping& s, uint32_t type) {
  switch (s.mode) {
    case ChunkStripping::Mode::None:
      return true;
    case ChunkStripping::Mode::Remove:
      return !named(s, type);
    case ChunkStripping::Mode::Safe:
      return std::find(kSafe.begin(), kSafe.end(), type) != kSafe.end();
    case ChunkStripping::Mode::Keep:
      return named(s, type);
    case ChunkStripping::Mode::All:
      return false;
  }
  return true;
}

}  // namespace imgbind::png::optimise
