// Feeds arbitrary bytes to the EXIF directory walk and makes every entry's text, then
// reads the same bytes as a JPEG or TIFF input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "transformer/exif/ifd_parser.h"
#include "transformer/exif/read_exif.h"
#include "transformer/exif/value_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace imgbind;
  const std::span<const uint8_t> bytes(data, size);
  std::vector<std::string> warnings;
  auto entries = exif::parse_exif_ifds(bytes, warnings);
  if (entries.ok()) {
    for (size_t i = 0; i < entries.value().size(); ++i) {
      (void)exif::exif_entry_text(entries.value(), i);
    }
  }
  (void)exif::read_exif(bytes, SourceFormat::Jpeg, [](std::string_view) {});
  return 0;
}
