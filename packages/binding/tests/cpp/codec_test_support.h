#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/image_error.h"
#include "common/image.h"
#include "corpus.h"
#include "image_builders.h"

// Helpers shared by the per-format decoder tests: corpus sweeps and byte builders.
namespace imgbind::codec::testing {

using Bytes = std::vector<uint8_t>;
using imgbind::testing::samples_of;
using test::corpus_dir;
using test::CorpusEntry;
using test::read_file;
using DecodeFn = CodecResult<DecodedImage> (*)(std::span<const uint8_t>, Limits&);

inline CodecResult<DecodedImage> decode_with(DecodeFn decode, std::span<const uint8_t> bytes) {
  Limits limits;
  return decode(bytes, limits);
}

inline Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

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

// A codec error of one of the forms a decoder gives for bad input.
inline bool is_clean_error(const ImageError& error, SourceFormat format) {
  const std::string name(image_format_name(format));
  const std::string& t = error.text;
  return t.rfind("Format error decoding " + name + ": ", 0) == 0 || t == "Memory limit exceeded" ||
         t.rfind("The decoder for " + name + " does not support the format features ", 0) == 0;
}

// Each (file, error text) case fails with its text.
template <class Cases>
void expect_rejections(DecodeFn decode, const Cases& cases) {
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    auto result = decode_with(decode, bytes);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, text);
  }
}

// A file whose header asks for more than the decoding limit: refused for that, the limit
// left as it was.
inline void expect_over_memory_limit(DecodeFn decode, const Bytes& bytes) {
  Limits limits;
  auto result = decode(bytes, limits);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "Memory limit exceeded");
  EXPECT_EQ(limits.max_alloc, kMaxDecodeAlloc);
}

// A file that decodes within an allowance of `needed` bytes and is refused within one less.
inline void expect_allowance_needed(DecodeFn decode, const Bytes& bytes, uint64_t needed) {
  Limits exact{needed};
  EXPECT_TRUE(decode(bytes, exact).ok());
  Limits short_by_one{needed - 1};
  auto refused = decode(bytes, short_by_one);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "Memory limit exceeded");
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

// Accepts the errors whose text starts with `prefix`.
inline std::function<bool(const ImageError&)> error_starting_with(std::string prefix) {
  return [prefix](const ImageError& error) { return error.text.rfind(prefix, 0) == 0; };
}

// What a corpus sweep holds each file to beside the size of an "ok" file.
struct VerdictChecks {
  // The errors an "error" file may fail with.
  std::function<bool(const ImageError&)> is_expected_error;
  // Holds the files the manifest leaves open to the same when they fail.
  bool check_open_verdicts = false;
  // No listed file is empty: one that is stands for a file that could not be read.
  bool files_have_bytes = false;
  // An "ok" file under one of these folders decodes to its layout.
  std::vector<std::pair<std::string, ColorType>> folder_layouts;
  // Nothing reaches standard error meanwhile.
  bool silent = false;
  // Looks further at an "ok" file once it decoded to its size.
  std::function<void(const CorpusEntry&, const Bytes&, const DecodedImage&)> on_image;
};

inline void expect_each_verdict(const std::vector<CorpusEntry>& entries, DecodeFn decode,
                                const VerdictChecks& checks) {
  for (const CorpusEntry& entry : entries) {
    SCOPED_TRACE(entry.path);
    const Bytes bytes = test::corpus_file(entry.path);
    if (checks.files_have_bytes) {
      ASSERT_FALSE(bytes.empty());
    }
    auto result = decode_with(decode, bytes);
    if (entry.expect == "ok") {
      const auto size = test::parse_size(entry.size);
      ASSERT_TRUE(size.has_value()) << entry.size;
      ASSERT_TRUE(result.ok()) << result.error().text;
      EXPECT_EQ(result->width, size->first);
      EXPECT_EQ(result->height, size->second);
      EXPECT_EQ(result->byte_size(),
                uint64_t{result->width} * result->height * bytes_per_pixel(result->layout));
      for (const auto& [folder, layout] : checks.folder_layouts) {
        if (entry.path.rfind(folder, 0) == 0) {
          EXPECT_EQ(result->layout, layout);
        }
      }
      if (checks.on_image) checks.on_image(entry, bytes, *result);
    } else if (entry.expect == "error") {
      ASSERT_FALSE(result.ok());
      EXPECT_TRUE(checks.is_expected_error(result.error())) << result.error().text;
    } else if (checks.check_open_verdicts && !result.ok()) {
      EXPECT_TRUE(checks.is_expected_error(result.error())) << result.error().text;
    }
  }
}

// Decodes every entry as its manifest expects: an "ok" file to its size with a full sample
// buffer, an "error" file to an error that `checks` accepts.
inline void expect_manifest_verdicts(const std::vector<CorpusEntry>& entries, DecodeFn decode,
                                     const VerdictChecks& checks) {
  if (checks.silent) ::testing::internal::CaptureStderr();
  expect_each_verdict(entries, decode, checks);
  if (checks.silent) {
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

// Each entry's file of at most `max_bytes`, cut short at the truncation points:
// `check(whole, cut)` sees the decode of the whole file and of each cut.
template <class Check>
void for_each_truncation(const std::vector<CorpusEntry>& entries, DecodeFn decode, size_t max_bytes,
                         Check check) {
  for (const CorpusEntry& entry : entries) {
    const Bytes bytes = test::corpus_file(entry.path);
    if (bytes.size() > max_bytes) continue;
    auto whole = decode_with(decode, bytes);
    for (size_t cut : test::truncation_points(bytes.size())) {
      SCOPED_TRACE(entry.path + " cut at " + std::to_string(cut));
      const Bytes prefix(bytes.begin(), bytes.begin() + cut);
      auto result = decode_with(decode, prefix);
      check(whole, result);
    }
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
  if (!std::filesystem::is_directory(corpus_dir() / folder)) {
    GTEST_SKIP() << "corpus folder " << (corpus_dir() / folder) << " absent";
  }
  std::vector<CorpusEntry> entries;
  for (CorpusEntry& entry : test::manifest_rows()) {
    // The PNG reference decodes kept beside some folders' files are no part of them.
    if (entry.path.rfind(folder + "/", 0) != 0 || entry.format == "png") continue;
    const auto found = overrides.find(entry.path);
    if (found != overrides.end()) {
      entry.expect = found->second.expect;
      if (!found->second.size.empty()) entry.size = found->second.size;
    }
    entries.push_back(std::move(entry));
  }
  ASSERT_FALSE(entries.empty());
  VerdictChecks checks;
  checks.is_expected_error = [&](const ImageError& error) { return is_clean_error(error, format); };
  checks.check_open_verdicts = true;
  checks.files_have_bytes = true;
  checks.on_image = [&](const CorpusEntry&, const Bytes& bytes, const DecodedImage&) {
    expect_truncations_fail(decode, bytes, format);
  };
  expect_manifest_verdicts(entries, decode, checks);
}

}  // namespace imgbind::codec::testing
