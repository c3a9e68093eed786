/*
 * Rebuilds a palette from the colours that pixels use, merging duplicates and moving transparent
 * entries to the front, then rewrites the indices to match. A ColourTable gathers the colours in
 * index order, transparent_first decides their new order, and remap carries each old index to its
 * new one.
 */
#include <bitset>

#include "png/optimise/palette_table.h"
#include "png/optimise/reductions.h"

namespace imgbind::png::optimise {

namespace {

bool is_identity(const std::array<uint8_t, 256>& remap, const std::bitset<256>& used,
                 size_t new_size, size_t old_size) {
  if (new_size != old_size) return false;
  for (unsigned i = 0; i < 256; ++i) {
    if (used[i] && remap[i] != i) return false;
  }
  return true;
}

}  // namespace

Reduced reduce_palette(const Image& image) {
  if (image.header.color != ColorKind::Palette) return std::optional<Image>();
  const std::bitset<256> used = values_present(image);
  ColourTable table;
  for (unsigned i = 0; i < 256; ++i) {
    // There are at most 256 indices, so the table cannot overflow and the result of add needs no
    // check.
    if (used[i]) table.add(pack_rgba(palette_entry(image, i)));
  }
  // Entries red, red, clear give the colours red, clear, then the order 1, 0 and the remap 1, 1,
  // 0.
  const std::vector<uint32_t> order = transparent_first(table.colours());
  table.assign(order);
  std::array<uint8_t, 256> remap{};
  for (unsigned i = 0; i < 256; ++i) {
    if (used[i]) remap[i] = table.index_of(pack_rgba(palette_entry(image, i)));
  }
  if (is_identity(remap, used, order.size(), image.palette.size())) return std::optional<Image>();

  IMGBIND_ASSIGN_OR_RETURN(
      Image out, make_image(image.header.width, image.header.height, ColorKind::Palette, 8));
  for (uint32_t k : order) out.palette.push_back(unpack_rgba(table.colours()[k]));
  const unsigned depth = image.header.bit_depth;
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* src = image.row(y);
    uint8_t* dst = out.row(y);
    for (uint32_t x = 0; x < image.header.width; ++x) dst[x] = remap[get_sample(src, x, depth)];
  }
  return std::optional<Image>(std::move(out));
}

}  // namespace imgbind::png::optimise
