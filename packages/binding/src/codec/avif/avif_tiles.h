#pragma once

#include <cstdint>
#include <span>

namespace imgbind::codec {

// How many coded tiles the grid items of an AVIF file name: the item references of type
// "dimg" in its top-level "meta" box, summed over all of them. Malformed or absent boxes
// end the count where they start; libavif judges the file itself.
uint64_t avif_grid_tile_count(std::span<const uint8_t> bytes);

}  // namespace imgbind::codec
