#include "transformer/source/signature.h"

#include <string_view>

namespace imgbind::transformer {

namespace {

// The patterns are string views with explicit lengths because several contain zero bytes, which
// would end a C string early.
struct Signature {
  std::string_view bytes;
  std::string_view mask;  // bytes past its end count as 0xFF; empty = exact match
  SourceFormat format;
};

using namespace std::string_view_literals;

// Tried in order; the first match wins.
constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n"sv, {}, SourceFormat::Png},
    {"\xff\xd8\xff"sv, {}, SourceFormat::Jpeg},
    {"GIF89a"sv, {}, SourceFormat::Gif},
    {"GIF87a"sv, {}, SourceFormat::Gif},
    {"RIFF\0\0\0\0WEBP"sv, "\xff\xff\xff\xff\0\0\0\0"sv, SourceFormat::WebP},
    {"MM\0\x2a"sv, {}, SourceFormat::Tiff},
    {"II\x2a\0"sv, {}, SourceFormat::Tiff},
    {"DDS "sv, {}, SourceFormat::Dds},
    {"BM"sv, {}, SourceFormat::Bmp},
    {"\0\0\x01\0"sv, {}, SourceFormat::Ico},
    {"#?RADIANCE"sv, {}, SourceFormat::Hdr},
    {"\0\0\0\0ftypavif"sv, "\xff\xff\0\0"sv, SourceFormat::Avif},
    // Image sequences: libavif decodes their first frame.
    {"\0\0\0\0ftypavis"sv, "\xff\xff\0\0"sv, SourceFormat::Avif},
    {"\x76\x2f\x31\x01"sv, {}, SourceFormat::OpenExr},
    {"qoif"sv, {}, SourceFormat::Qoi},
    {"P1"sv, {}, SourceFormat::Pnm},
    {"P2"sv, {}, SourceFormat::Pnm},
    {"P3"sv, {}, SourceFormat::Pnm},
    {"P4"sv, {}, SourceFormat::Pnm},
    {"P5"sv, {}, SourceFormat::Pnm},
    {"P6"sv, {}, SourceFormat::Pnm},
    {"P7"sv, {}, SourceFormat::Pnm},
    {"farbfeld"sv, {}, SourceFormat::Farbfeld},
    {"\x0a\0"sv, "\xff\xf8"sv, SourceFormat::Pcx},
};

bool matches(const Signature& sig, std::span<const uint8_t> bytes) {
  if (bytes.size() < sig.bytes.size()) return false;
  for (size_t i = 0; i < sig.bytes.size(); ++i) {
    // The RIFF mask is 8 bytes long: positions 4 to 7 are ignored, and 8 to 11 lie past its end,
    // so WEBP must match exactly.
    const uint8_t mask = i < sig.mask.size() ? static_cast<uint8_t>(sig.mask[i]) : 0xFF;
    // Only the input is masked, so a pattern must hold 0 wherever its mask clears bits, or it
    // could never match.
    if ((bytes[i] & mask) != static_cast<uint8_t>(sig.bytes[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<SourceFormat> guess_format(std::span<const uint8_t> bytes) {
  for (const Signature& sig : kSignatures) {
    if (matches(sig, bytes)) return sig.format;
  }
  return std::nullopt;
}

}  // namespace imgbind::transformer
