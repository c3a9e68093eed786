#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/image_error.h"
#include "common/image.h"

// Helpers shared by the per-format decoder tests: corpus sweeps and byte builders.
namespace imgbind::codec::testing {

using Bytes = std::vector<uint8_t>;
using DecodeFn = CodecResult<DecodedImage> (*)(std::span<const uint8_t>, Limits&);

inline CodecResult<DecodedImage> decode_with(DecodeFn decode, std::span<const uint8_t> bytes) {
  Limits limits;
  return decode(bytes, limits);
}

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

template <class T>
std::vector<T> samples_of(const DecodedImage& image) {
  const auto& v = std::get<SampleVec<T>>(image.samples);
  return std::vector<T>(v.begin(), v.end());
}

// Little-endian writer for hand-made headers.
struct ByteWriter {
  Bytes bytes;

  ByteWriter& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  ByteWriter& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  ByteWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ByteWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  ByteWriter& text(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  ByteWriter& zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
};

struct CorpusEntry {
  std::string path;
  std::string size;  // "WxH", possibly followed by a note
  std::string expect;
};

inline std::filesystem::path corpus_root() { return IMGBIND_CORPUS; }

// The manifest rows under `folder`/, leaving out the PNG reference decodes kept there.
inline std::vector<CorpusEntry> corpus_entries(const std::string& folder) {
  std::ifstream in(corpus_root() / "MANIFEST.tsv");
  std::vector<CorpusEntry> out;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream row(line);
    for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
    if (cols.size() < 5 || cols[0].rfind(folder + "/", 0) != 0 || cols[1] == "png") continue;
    out.push_back({cols[0], cols[3], cols[4]});
  }
  return out;
}

inline std::optional<std::pair<uint32_t, uint32_t>> manifest_size(const std::string& text) {
  unsigned long w = 0, h = 0;
  if (std::sscanf(text.c_str(), "%lux%lu", &w, &h) != 2) return std::nullopt;
  return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

// A codec error of one of the forms a decoder gives for bad input.
inline bool is_clean_error(const ImageError& error, SourceFormat format) {
  const std::string name(image_format_name(format));
  const std::string& t = error.text;
  return t.rfind("Format error decoding " + name + ": ", 0) == 0 || t == "Memory limit exceeded" ||
         t.rfind("The decoder for " + name + " does not support the format features ", 0) == 0;
}

inline void expect_decodes_to_size(DecodeFn decode, const Bytes& bytes, uint32_t width,
                                   uint32_t height) {
  auto result = decode_with(decode, bytes);
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(result->width, width);
  EXPECT_EQ(result->height, height);
  EXPECT_EQ(result->byte_size(), uint64_t{width} * height * bytes_per_pixel(result->layout));
}

// Cut copies of a file that decodes; each must fail with a clean error.
inline void expect_truncations_fail(DecodeFn decode, const Bytes& bytes, SourceFormat format) {
  for (const size_t keep :
       {size_t{0}, size_t{10}, bytes.size() / 4, bytes.size() / 2, bytes.size() * 3 / 4}) {
    const Bytes cut(bytes.begin(), bytes.begin() + std::min(keep, bytes.size()));
    auto result = decode_with(decode, cut);
    ASSERT_FALSE(result.ok()) << "kept " << keep << " of " << bytes.size() << " bytes";
    EXPECT_TRUE(is_clean_error(result.error(), format)) << result.error().text;
  }
}

// What a decoder does with one corpus file where it differs from the manifest on purpose.
struct Override {
  std::string expect;
  std::string size;  // empty: the manifest's
};

// Decodes every file of a corpus folder as its manifest expects (or as `overrides` say);
// files that decode are also cut short, and every cut must fail.
inline void sweep_corpus(const std::string& folder, DecodeFn decode, SourceFormat format,
                         const std::map<std::string, Override>& overrides = {}) {
  if (!std::filesystem::is_directory(corpus_root() / folder)) {
    GTEST_SKIP() << "corpus folder " << (corpus_root() / folder) << " absent";
  }
  const auto entries = corpus_entries(folder);
  ASSERT_FALSE(entries.empty());
  for (const CorpusEntry& entry : entries) {
    SCOPED_TRACE(entry.path);
    const Bytes bytes = read_file(corpus_root() / entry.path);
    ASSERT_FALSE(bytes.empty());
    const auto found = overrides.find(entry.path);
    const bool overridden = found != overrides.end();
    const std::string& expect = overridden ? found->second.expect : entry.expect;
    const std::string& size_text =
        overridden && !found->second.size.empty() ? found->second.size : entry.size;
    auto result = decode_with(decode, bytes);
    if (expect == "ok") {
      const auto size = manifest_size(size_text);
      ASSERT_TRUE(size.has_value()) << size_text;
      expect_decodes_to_size(decode, bytes, size->first, size->second);
      expect_truncations_fail(decode, bytes, format);
    } else if (expect == "error") {
      ASSERT_FALSE(result.ok());
      EXPECT_TRUE(is_clean_error(result.error(), format)) << result.error().text;
    } else if (!result.ok()) {
      EXPECT_TRUE(is_clean_error(result.error(), format)) << result.error().text;
    }
  }
}

}  // namespace imgbind::codec::testing
