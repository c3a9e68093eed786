#include "codec/avif/avif_tiles.h"

#include <optional>
#include <string_view>

#include "common/bytes.h"

namespace imgbind::codec {

namespace {

struct Box {
  std::string_view type;
  std::span<const uint8_t> body;
  size_t size;  // header included
};

// The box at the start of `bytes`; nullopt when its header or its size does not fit.
std::optional<Box> read_box(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) return std::nullopt;
  uint64_t size = load_u32be(bytes.data());
  size_t header = 8;
  if (size == 1) {
    if (bytes.size() < 16) return std::nullopt;
    size = (uint64_t{load_u32be(bytes.data() + 8)} << 32) | load_u32be(bytes.data() + 12);
    header = 16;
  } else if (size == 0) {
    size = bytes.size();
  }
  if (size < header || size > bytes.size()) return std::nullopt;
  return Box{{reinterpret_cast<const char*>(bytes.data() + 4), 4},
             bytes.subspan(header, static_cast<size_t>(size) - header),
             static_cast<size_t>(size)};
}

// The body of the first box of `type` among the boxes that fill `bytes`, if any.
std::optional<std::span<const uint8_t>> find_box(std::span<const uint8_t> bytes,
                                                 std::string_view type) {
  while (auto box = read_box(bytes)) {
    if (box->type == type) return box->body;
    bytes = bytes.subspan(box->size);
  }
  return std::nullopt;
}

// Each reference box: a from-item id (16 or 32 bits by the "iref" version), a 16-bit
// count, then the ids.
uint64_t count_dimg(std::span<const uint8_t> iref) {
  if (iref.size() < 4) return 0;
  const size_t id_bytes = iref[0] == 0 ? 2 : 4;
  std::span<const uint8_t> rest = iref.subspan(4);
  uint64_t tiles = 0;
  while (auto box = read_box(rest)) {
    if (box->type == "dimg" && box->body.size() >= id_bytes + 2) {
      tiles += load_u16be(box->body.data() + id_bytes);
    }
    rest = rest.subspan(box->size);
  }
  return tiles;
}

}  // namespace

uint64_t avif_grid_tile_count(std::span<const uint8_t> bytes) {
  const auto meta = find_box(bytes, "meta");
  if (!meta || meta->size() < 4) return 0;  // a full box: version and flags first
  const auto iref = find_box(meta->subspan(4), "iref");
  return iref ? count_dimg(*iref) : 0;
}

}  // namespace imgbind::codec
