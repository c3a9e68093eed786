#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imgbind {

// An encoder's output vector is sized for the worst case; what it does not use would stay
// allocated until JavaScript collects the Buffer. Copying the bytes once costs far less
// than the encoding did, so large spare room is given back.
inline void trim_spare_capacity(std::vector<uint8_t>& bytes) {
  const size_t spare = bytes.capacity() - bytes.size();
  if (spare < (size_t{1} << 20) || spare < bytes.size() / 2) return;
  try {
    bytes.shrink_to_fit();
  } catch (...) {
    // Keeping the room is harmless.
  }
}

}  // namespace imgbind
