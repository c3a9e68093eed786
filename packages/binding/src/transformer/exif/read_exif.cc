/*
 * Reads EXIF data in stages: format and size checks, locating the TIFF structure, parsing its
 * directories, then building the text map and the orientation. A stage that finds nothing ends the
 * reading with an empty optional. Texts are made only after parsing ends, because one entry's text
 * may draw on another entry.
 */
#include "transformer/exif/read_exif.h"

#include <cstdio>
#include <new>
#include <vector>

#include "transformer/exif/ifd_parser.h"
#include "transformer/exif/tiff_locator.h"
#include "transformer/exif/value_text.h"

namespace imgbind::exif {
namespace {

constexpr size_t kMinInput = 11;

std::optional<uint16_t> orientation_of(std::span<const ExifEntry> entries) {
  for (const ExifEntry& e : entries) {
    if (e.tag != kOrientationTag) continue;
    // The first orientation entry decides, unlike the map, where the last one wins. If its type is
    // wrong or it has no value, later ones are not tried.
    if (!e.value.is(TiffType::U16) || e.value.available() == 0) return std::nullopt;
    return static_cast<uint16_t>(e.value.unsigned_at(0));
  }
  return std::nullopt;
}

// A later entry with the same name replaces the earlier text, so only the last entry of
// each name needs a text.
ExifResult build_result(std::span<const ExifEntry> entries) {
  // The keys view names in the static tag table, so they outlive this map.
  std::unordered_map<std::string_view, size_t> last;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].info) last[entries[i].info->name] = i;
  }
  ExifResult result;
  for (const auto& [name, index] : last) {
    result.map.emplace(std::string(name), exif_entry_text(entries, index));
  }
  result.orientation = orientation_of(entries);
  return result;
}

std::optional<ExifResult> read_tiff_structure(std::span<const uint8_t> tiff,
                                              const ExifWarningSink& sink) {
  std::vector<std::string> warnings;
  auto entries = parse_exif_ifds(tiff, warnings);
  // Warnings go out before the error check, so a failed reading still reports them.
  for (const std::string& line : warnings) sink(line);
  if (!entries.ok()) return std::nullopt;
  return build_result(entries.value());
}

}  // namespace

void write_warning_to_stderr(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 1);
  out.append(line).push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

std::optional<ExifResult> read_exif(std::span<const uint8_t> bytes, SourceFormat format,
                                    const ExifWarningSink& sink) {
  if (format != SourceFormat::Jpeg && format != SourceFormat::Tiff) return std::nullopt;
  if (bytes.size() < kMinInput) return std::nullopt;
  const auto tiff = find_tiff_structure(bytes);
  if (!tiff) return std::nullopt;
  // Running out of memory here counts as no EXIF data; other exceptions, such as one thrown by the
  // sink, reach the caller.
  try {
    return read_tiff_structure(*tiff, sink);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace imgbind::exif
