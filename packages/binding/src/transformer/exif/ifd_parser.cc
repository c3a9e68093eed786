/*
 * Reads EXIF entries from a TIFF block. The header gives the byte order and the offset of IFD0,
 * whose entries are collected first along with its pointers to the Exif and GPS directories; those
 * are then read into the same list. Mismatches with the known tag table only add warnings, whereas
 * a directory that does not fit in the data fails the whole parse. Values are views into the
 * input, which must outlive the entries.
 */
#include "transformer/exif/ifd_parser.h"

#include <optional>
#include <string_view>

namespace imgbind::exif {
namespace {

constexpr uint64_t kEntrySize = 12;

struct TiffData {
  std::span<const uint8_t> bytes;
  bool little_endian = true;

  uint16_t u16(uint64_t at) const { return read_u16(bytes, at, little_endian); }
  uint32_t u32(uint64_t at) const { return read_u32(bytes, at, little_endian); }
  // Subtracting after the first comparison keeps the test free of overflow, which adding offset
  // and length would not.
  bool holds(uint64_t offset, uint64_t length) const {
    return offset <= bytes.size() && length <= bytes.size() - offset;
  }
};

struct SubDirectory {
  ExifDirectory directory;
  uint32_t offset;
};

// The do-while makes zero come out as "0". Digits are inserted at the front because the lowest
// comes first; there is no padding.
std::string hex(uint32_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return out;
}

std::string type_label(TiffType type) {
  return std::to_string(static_cast<unsigned>(type)) + " (" + std::string(tiff_type_name(type)) +
         ")";
}

// Compares type and count with what the tag table expects. It can add two warnings for one entry
// and never rejects it. The count is tested only for tags with a bounded range.
void check_entry(const ExifTagInfo& info, const TiffValue& value,
                 std::vector<std::string>& warnings) {
  const std::string head = "EXIF tag " + hex(info.tag) + " " + std::to_string(info.tag) + " (";
  if (value.type != info.type) {
    warnings.push_back(head + std::string(info.name) + "), expected format " +
                       type_label(info.type) + ", found " + type_label(value.type));
  }
  if (info.count.bounded() && (value.count < info.count.min || value.count > info.count.max)) {
    warnings.push_back(head + std::string(info.identifier) + "), format " +
                       std::to_string(static_cast<unsigned>(info.type)) + ", expected count " +
                       std::to_string(info.count.min) + ".." + std::to_string(info.count.max) +
                       " found " + std::to_string(value.count));
  }
}

// The entry's value: inline in its last four bytes when it fits there, else at the
// offset those bytes hold. Nothing when the value lies outside the data.
std::optional<TiffValue> entry_value(const TiffData& data, uint64_t at) {
  TiffValue value;
  value.type = tiff_type_from_number(data.u16(at + 2));
  value.count = data.u32(at + 4);
  value.little_endian = data.little_endian;
  // At most 2^32 values of 8 bytes: the 64-bit product cannot wrap.
  const uint64_t size = uint64_t{value.count} * tiff_type_size(value.type);
  uint64_t offset = at + 8;
  // Two U16 values take 4 bytes and sit inside the entry; three take 6 and are found by offset.
  // The inline case needs no range check because read_directory has already verified the whole
  // entry table.
  if (size > 4) {
    offset = data.u32(at + 8);
    if (!data.holds(offset, size)) return std::nullopt;
  }
  value.bytes = data.bytes.subspan(offset, size);
  return value;
}

// Appends the entries of the directory at `offset`; IFD0 also collects its pointers to
// sub-directories.
bool read_directory(const TiffData& data, uint64_t offset, ExifDirectory directory,
                    std::vector<ExifEntry>& entries, std::vector<SubDirectory>* pointers,
                    std::vector<std::string>& warnings) {
  if (!data.holds(offset, 2)) return false;
  const uint16_t count = data.u16(offset);
  // The product is 64-bit and at most 65535 × 12 = 786420. This one check covers every fixed field
  // read in the loop.
  if (!data.holds(offset + 2, count * kEntrySize)) return false;
  // A sub-directory that would push the total over the limit is left out whole, and the parse
  // still succeeds. IFD0 is exempt.
  if (directory != ExifDirectory::Ifd0 && entries.size() + count > kMaxExifEntries) return true;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = offset + 2 + i * kEntrySize;
    const std::optional<TiffValue> value = entry_value(data, at);
    // One value outside the data costs only its own entry; the rest of the directory is still
    // read.
    if (!value) continue;
    const uint16_t tag = data.u16(at);
    const ExifTagInfo* info = find_exif_tag(tag);
    if (info) check_entry(*info, *value, warnings);
    // A tag missing from the table is kept under kUnknownTag with a null info pointer, so readers
    // must check `info` before using it.
    entries.push_back({info ? tag : kUnknownTag, directory, *value, info});
    // `pointers` is null for sub-directories, so pointers inside them are not followed. Nesting
    // ends at one level and directories that point at each other cannot loop.
    if (pointers && (tag == kExifIfdTag || tag == kGpsIfdTag)) {
      pointers->push_back(
          {tag == kExifIfdTag ? ExifDirectory::Exif : ExifDirectory::Gps, data.u32(at + 8)});
    }
  }
  return true;
}

std::optional<TiffData> read_header(std::span<const uint8_t> tiff) {
  // Eight bytes cover the four-byte mark and the IFD0 offset read after it.
  if (tiff.size() < 8) return std::nullopt;
  const std::string_view mark(reinterpret_cast<const char*>(tiff.data()), 4);
  // The explicit length is needed because the mark contains a zero byte.
  if (mark == std::string_view("II*\0", 4)) return TiffData{tiff, true};
  if (mark == std::string_view("MM\0*", 4)) return TiffData{tiff, false};
  return std::nullopt;
}

}  // namespace

Result<std::vector<ExifEntry>, ExifReadError> parse_exif_ifds(std::span<const uint8_t> tiff,
                                                              std::vector<std::string>& warnings) {
  const std::optional<TiffData> data = read_header(tiff);
  if (!data) return fail(ExifReadError::Header);
  const uint32_t ifd0 = data->u32(4);
  if (!data->holds(ifd0, 2)) return fail(ExifReadError::Header);

  std::vector<ExifEntry> entries;
  std::vector<SubDirectory> pointers;
  if (!read_directory(*data, ifd0, ExifDirectory::Ifd0, entries, &pointers, warnings)) {
    return fail(ExifReadError::Directory);
  }
  // Sub-directories follow in the order their pointers appeared in IFD0. If one fails, the entries
  // gathered so far are dropped, but warnings already added stay with the caller.
  for (const SubDirectory& sub : pointers) {
    if (!read_directory(*data, sub.offset, sub.directory, entries, nullptr, warnings)) {
      return fail(ExifReadError::Directory);
    }
  }
  return entries;
}

}  // namespace imgbind::exif
