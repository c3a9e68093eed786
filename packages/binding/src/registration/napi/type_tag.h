#pragma once

#include <cstdint>

#include "registration/napi/napi.h"

namespace imgbind::napi {

// The 128-bit identity of a native type: the key of the class registry and the tag put
// on every JavaScript object that wraps a native record, so one record is never read as
// another.
struct TypeId {
  uint64_t lower;
  uint64_t upper;

  constexpr bool operator==(const TypeId&) const = default;
  napi_type_tag tag() const { return napi_type_tag{lower, upper}; }
};

namespace type_ids {
inline constexpr TypeId kEncodeTask{0x6d2a51c4e07f3b19ULL, 0x8f1e0c3a9b5d7e21ULL};
inline constexpr TypeId kPngQuantTask{0x1b93f0d2a4c68e57ULL, 0x4e7a2c19d0b3f685ULL};
inline constexpr TypeId kCompressJpegTask{0xa07c3e95d21b4f68ULL, 0x2d5f8b01c7e3a946ULL};
inline constexpr TypeId kMetadataTask{0x5e48b2d17c0a93f6ULL, 0xc19d06e3a2f75b48ULL};
inline constexpr TypeId kTransformer{0x93d6e1a05f2c47b8ULL, 0x7a0e4d3c1b9f5628ULL};
inline constexpr TypeId kLosslessPngTask{0x3c71f5a8e96d20b4ULL, 0xe5b2a7049d1c6f83ULL};
inline constexpr TypeId kAbortLinkList{0xf4a83d6c2b197e05ULL, 0x0b9c5e2f78d4a316ULL};
}  // namespace type_ids

}  // namespace imgbind::napi
