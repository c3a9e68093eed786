/*
 * Checks that raw status numbers and enum values outside the known range fall back to Unknown, and
 * that the checked integer helpers return no value on overflow.
 */
#include <gtest/gtest.h>

#include "common/checked_math.h"
#include "common/status.h"

namespace imgbind {
namespace {

TEST(Status, MapsRawValuesAndNamesThem) {
  EXPECT_EQ(map_status(0), Status::Ok);
  EXPECT_EQ(map_status(22), Status::NoExternalBuffersAllowed);
  EXPECT_EQ(map_status(23), Status::Unknown);
  EXPECT_EQ(map_status(-1), Status::Unknown);
  EXPECT_EQ(status_name(Status::DetachableArraybufferExpected), "DetachableArraybufferExpected");
  EXPECT_EQ(status_name(Status::Unknown), "Unknown");
  EXPECT_EQ(status_name(static_cast<Status>(500)), "Unknown");
}

TEST(CheckedMath, DetectsOverflow) {
  EXPECT_EQ(checked_mul(65535u, 65535u, 4u), 17179344900ull);
  EXPECT_FALSE(checked_mul(UINT64_MAX / 2, 3).has_value());
  // The first product, 18446744065119617025, still fits in 64 bits; only the factor 16 overflows,
  // so each step needs its own check.
  EXPECT_FALSE(checked_mul(0xFFFFFFFFull, 0xFFFFFFFFull, 16).has_value());
  EXPECT_FALSE(checked_add(UINT64_MAX, 1).has_value());
}

}  // namespace
}  // namespace imgbind
