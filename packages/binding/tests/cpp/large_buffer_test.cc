#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "common/image.h"

namespace imgbind {
namespace {

// Fills every sample with a pattern of its index, and checks it.
void fill(SampleVec<uint16_t>& v) {
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(i * 7);
}
bool intact(const SampleVec<uint16_t>& v, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (v[i] != static_cast<uint16_t>(i * 7)) return false;
  }
  return true;
}

// Buffers move between the heap and mappings of their own as they grow and shrink
// across the threshold; each must go back the way it came.
TEST(LargeBuffer, KeepsSamplesAcrossTheThresholdBothWays) {
  constexpr size_t kAt = kLargeBufferBytes / sizeof(uint16_t);
  for (size_t start : {size_t{1}, kAt - 1, kAt, kAt + 1}) {
    SCOPED_TRACE(start);
    SampleVec<uint16_t> v(start);
    fill(v);
    SampleVec<uint16_t> copy = v;
    EXPECT_TRUE(intact(copy, start));

    v.resize(start + kAt);  // grows into (or stays in) a mapping
    EXPECT_TRUE(intact(v, start));
    fill(v);
    v.resize(start);
    v.shrink_to_fit();  // back to the size it started with
    EXPECT_TRUE(intact(v, start));

    SampleVec<uint16_t> moved = std::move(copy);
    EXPECT_TRUE(intact(moved, start));
  }
}

}  // namespace
}  // namespace imgbind
