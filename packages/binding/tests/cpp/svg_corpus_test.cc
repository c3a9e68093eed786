/*
 * Renders each .svg and .svgz file below the corpus directory and compares the outcome with a
 * tab-separated manifest. The manifest is read first into a map keyed by relative path; the walk
 * then looks each file up, accepts success or failure where there is no entry, and checks the
 * raster size or the error status. Stderr is captured around the walk and must stay empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "transformer/svg/render_svg.h"

namespace imgbind::transformer::svg {
namespace {

namespace fs = std::filesystem;

// path relative to the corpus → the manifest's `expect` column.
std::map<std::string, std::string> expectations(const fs::path& corpus) {
  std::map<std::string, std::string> out;
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  std::string line;
  while (std::getline(manifest, line)) {
    std::vector<std::string> cols;
    std::stringstream row(line);
    for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
    // Rows with fewer than five columns are skipped. A manifest that cannot be opened gives an
    // empty map, which leaves no file with a fixed expectation.
    if (cols.size() > 4) out[cols[0]] = cols[4];
  }
  return out;
}

TEST(SvgCorpus, EveryDocumentRendersOrFailsCleanly) {
  const fs::path corpus = IMGBIND_CORPUS;
  if (!fs::is_directory(corpus / "svg")) GTEST_SKIP() << "no corpus at " << corpus;
  const auto expect = expectations(corpus);
  testing::internal::CaptureStderr();
  int rendered = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus / "svg")) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".svg" && ext != ".svgz")) continue;
    const std::string name = fs::relative(entry.path(), corpus).string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // The file goes in as bytes rather than text, so .svgz content is inflated on the way.
    auto raster = render_svg(bytes, false, {});
    const auto found = expect.find(name);
    const std::string wanted = found == expect.end() ? "either" : found->second;
    if (raster.ok()) {
      ++rendered;
      EXPECT_NE(wanted, "error");
      EXPECT_GE(std::min(raster->width, raster->height), 1000u);
      EXPECT_EQ(raster->rgba.size(), size_t{raster->width} * raster->height * 4);
    } else {
      EXPECT_NE(wanted, "ok") << raster.error().reason;
      EXPECT_EQ(raster.error().status, Status::GenericFailure);
    }
  }
  // An empty directory could otherwise pass without a single render.
  EXPECT_GT(rendered, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace imgbind::transformer::svg
