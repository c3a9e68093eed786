#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/prefault.h"

namespace imgbind {
namespace {

// The hint must never change what a buffer holds, whatever its alignment and size.
TEST(Prefault, KeepsContentsOfUnalignedRanges) {
  std::vector<uint8_t> buffer((size_t{3} << 20) + 12345);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 31 + 7);
  for (size_t offset : {size_t{0}, size_t{1}, size_t{4095}, size_t{777777}}) {
    prefault_for_writing(buffer.data() + offset, buffer.size() - offset);
  }
  prefault_for_writing(buffer.data() + 5, 100);
  bool intact = true;
  for (size_t i = 0; i < buffer.size(); ++i)
    intact &= buffer[i] == static_cast<uint8_t>(i * 31 + 7);
  EXPECT_TRUE(intact);
}

}  // namespace
}  // namespace imgbind
