#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "png/optimise/image.h"

namespace imgbind::png::optimise {

// The colour space an ICC profile declares; Unknown when it cannot be read.
enum class ProfileSpace : uint8_t { Rgb, Gray, Other, Unknown };
ProfileSpace iccp_space(std::span<const uint8_t> iccp_payload);

// Ancillary chunks whose payload depends on the sample format (bKGD, sBIT, hIST):
// rewritten for the format of `to`, or nothing when they cannot be carried over and must
// be dropped. Other chunks come back unchanged.
std::optional<std::vector<uint8_t>> carry_chunk(uint32_t type, std::span<const uint8_t> data,
                                                const Image& from, const Image& to);

}  // namespace imgbind::png::optimise
