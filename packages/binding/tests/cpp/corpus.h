#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace imgbind::test {

// One row of the shared corpus manifest.
struct CorpusEntry {
  std::string path;  // relative to the corpus folder
  std::string expect;
  std::optional<std::pair<uint32_t, uint32_t>> size;  // width, height when known
};

inline std::filesystem::path corpus_dir() { return IMGBIND_CORPUS; }

inline bool corpus_present() { return std::filesystem::exists(corpus_dir() / "MANIFEST.tsv"); }

inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "640x480" or "640x480 (note)"; nothing for "?".
inline std::optional<std::pair<uint32_t, uint32_t>> parse_size(const std::string& text) {
  unsigned long w = 0, h = 0;
  char x = 0;
  std::istringstream in(text);
  if (!(in >> w >> x >> h) || x != 'x') return std::nullopt;
  return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

// Manifest rows whose path starts with `folder` and ends with one of `extensions`.
inline std::vector<CorpusEntry> corpus_entries(const std::string& folder,
                                               const std::vector<std::string>& extensions) {
  std::vector<CorpusEntry> out;
  std::ifstream in(corpus_dir() / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::istringstream fields(line);
    for (std::string col; std::getline(fields, col, '\t');) cols.push_back(col);
    if (cols.size() < 5 || cols[0].rfind(folder, 0) != 0) continue;
    const std::string ext = std::filesystem::path(cols[0]).extension().string();
    bool wanted = false;
    for (const auto& e : extensions) wanted = wanted || ext == e;
    if (wanted) out.push_back({cols[0], cols[4], parse_size(cols[3])});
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
