#pragma once

#include <cstdint>
#include <string>

#include "codec/png/chunks.h"

namespace imgbind::png::quantise {

// Where reading the first frame stopped: before the image data, inside it, or at the
// frame buffer, which a header can declare far larger than memory allows.
enum class ReadStage : uint8_t { Info, Frame, Allocation };

struct FrameReadError {
  ReadStage stage = ReadStage::Info;
  std::string text;
};

inline FrameReadError info_error(std::string text) { return {ReadStage::Info, std::move(text)}; }
inline FrameReadError frame_error(std::string text) { return {ReadStage::Frame, std::move(text)}; }

// The decoder's texts that more than one step gives.
inline constexpr char kEndOfFile[] = "Unexpected end of file.";
inline constexpr char kShortImageData[] = "IDAT or fDAT chunk does not have enough data for image.";

// "CRC error: expected 0x<stored> have 0x<computed> while decoding <name> chunk."
std::string crc_error_text(const codec::png::Chunk& chunk, uint32_t computed);

}  // namespace imgbind::png::quantise
