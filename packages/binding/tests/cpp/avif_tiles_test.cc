/*
 * Assembles small box-structured files in memory and checks the count avif_grid_tile_count returns
 * for each. The helpers nest: integers go into boxes, boxes into a meta box, and each wrapper
 * takes its size field from the finished body. Lengths that disagree with the content are
 * therefore written by hand in the table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/avif/avif_tiles.h"

namespace imgbind::codec {
namespace {

using Bytes = std::vector<uint8_t>;

// Most significant byte first: be(300, 4) gives 0, 0, 1, 44. Bits above the requested width are
// dropped.
Bytes be(uint64_t value, int bytes) {
  Bytes out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The size field counts its own four bytes and the type's four, so a 16-byte body is stored as 24.
// `type` must have four characters.
Bytes box(const std::string& type, const Bytes& body) {
  return cat({be(body.size() + 8, 4), Bytes(type.begin(), type.end()), body});
}

Bytes full_box(const std::string& type, uint8_t version, const Bytes& body) {
  return box(type, cat({{version, 0, 0, 0}, body}));
}

// A reference box from item 1 to `count` items, with ids of `id_bytes` bytes.
Bytes refs(const std::string& type, int id_bytes, uint16_t count) {
  // `id_bytes` has to suit the version of the enclosing iref: 2 for version 0, 4 for version 1.
  // The count field stays two bytes wide either way.
  Bytes body = cat({be(1, id_bytes), be(count, 2)});
  for (uint16_t i = 0; i < count; ++i) body = cat({body, be(i + 2, id_bytes)});
  return box(type, body);
}

Bytes file_with_meta(const Bytes& meta_body) {
  return cat({box("ftyp", cat({Bytes{'a', 'v', 'i', 'f'}, be(0, 4)})),
              full_box("meta", 0, meta_body), box("mdat", Bytes(16))});
}

TEST(AvifGridTiles, CountsEveryDimgReferenceOfTheMetaBox) {
  const Bytes hdlr = full_box("hdlr", 0, Bytes(21));
  const Bytes iref = full_box("iref", 0, refs("dimg", 2, 2));
  struct Case {
    const char* name;
    Bytes file;
    uint64_t tiles;
  };
  // In the 64-bit case a size field of 1 means the real size follows the type, hence 16 header
  // bytes plus 4 for version and flags.
  const Case cases[] = {
      {"no meta box", box("ftyp", Bytes(8)), 0},
      {"no iref box", file_with_meta(hdlr), 0},
      {"one grid", file_with_meta(cat({hdlr, full_box("iref", 0, refs("dimg", 2, 6))})), 6},
      {"colour and alpha grids, other references skipped",
       file_with_meta(cat(
           {hdlr, full_box("iref", 0,
                           cat({refs("dimg", 2, 4), refs("auxl", 2, 1), refs("dimg", 2, 4)}))})),
       8},
      {"32-bit item ids", file_with_meta(full_box("iref", 1, refs("dimg", 4, 300))), 300},
      {"a 64-bit box size",
       cat({be(1, 4), Bytes{'m', 'e', 't', 'a'}, be(16 + 4 + iref.size(), 8), be(0, 4), iref}), 2},
      {"a reference box that overruns its parent ends the count",
       file_with_meta(full_box(
           "iref", 0, cat({refs("dimg", 2, 3), be(4096, 4), Bytes{'d', 'i', 'm', 'g'}, be(1, 2)}))),
       3},
      {"a meta box longer than the file", cat({be(4096, 4), Bytes{'m', 'e', 't', 'a'}, Bytes(8)}),
       0},
      {"a truncated box header", Bytes{0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(avif_grid_tile_count(c.file), c.tiles) << c.name;
  }
}

}  // namespace
}  // namespace imgbind::codec
