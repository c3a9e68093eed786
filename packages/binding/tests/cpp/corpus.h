#pragma once

// Files the tests read: any file's bytes, and the shared corpus with its manifest.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace imgbind::test {

inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One row of the shared corpus manifest.
struct CorpusEntry {
  std::string path;  // relative to the corpus folder
  std::string format;
  std::string size;  // "640x480", possibly followed by a note; "?" when unknown
  std::string expect;
  std::string verification;  // what the local check of the file found
};

inline std::filesystem::path corpus_dir() { return IMGBIND_CORPUS; }

inline std::vector<uint8_t> corpus_file(const std::string& relative) {
  return read_file(corpus_dir() / relative);
}

inline bool corpus_present() { return std::filesystem::exists(corpus_dir() / "MANIFEST.tsv"); }

// Ends the calling test as skipped, saying so, where the corpus is absent.
#define SKIP_WITHOUT_CORPUS()             \
  if (!::imgbind::test::corpus_present()) \
  GTEST_SKIP() << "no image corpus at " << ::imgbind::test::corpus_dir() << "; skipped"

// "640x480" or "640x480 (note)"; nothing for "?".
inline std::optional<std::pair<uint32_t, uint32_t>> parse_size(const std::string& text) {
  unsigned long w = 0, h = 0;
  char x = 0;
  std::istringstream in(text);
  if (!(in >> w >> x >> h) || x != 'x') return std::nullopt;
  return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

// Every row of the manifest, in its order; none when the corpus is absent.
inline std::vector<CorpusEntry> manifest_rows() {
  std::vector<CorpusEntry> out;
  std::ifstream in(corpus_dir() / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::istringstream fields(line);
    for (std::string col; std::getline(fields, col, '\t');) cols.push_back(col);
    if (cols.size() < 5) continue;
    out.push_back({cols[0], cols[1], cols[3], cols[4], cols.size() > 12 ? cols[12] : ""});
  }
  return out;
}

// Manifest rows whose path starts with one of `folders` and ends with one of `extensions`,
// folder by folder.
inline std::vector<CorpusEntry> corpus_entries(const std::vector<std::string>& folders,
                                               const std::vector<std::string>& extensions) {
  const std::vector<CorpusEntry> rows = manifest_rows();
  std::vector<CorpusEntry> out;
  for (const std::string& folder : folders) {
    for (const CorpusEntry& entry : rows) {
      if (entry.path.rfind(folder, 0) != 0) continue;
      const std::string ext = std::filesystem::path(entry.path).extension().string();
      bool wanted = false;
      for (const auto& e : extensions) wanted = wanted || ext == e;
      if (wanted) out.push_back(entry);
    }
  }
  return out;
}

// Prefixes of `bytes` cut at a few points: inside the header, and at 1/4, 1/2 and 3/4.
inline std::vector<size_t> truncation_points(size_t size) {
  std::vector<size_t> points;
  for (size_t p : {size_t{12}, size_t{64}, size / 4, size / 2, size * 3 / 4}) {
    if (p > 0 && p < size) points.push_back(p);
  }
  return points;
}

}  // namespace imgbind::test
