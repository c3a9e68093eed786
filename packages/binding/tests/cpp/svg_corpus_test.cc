/*
 * Renders every .svg and .svgz file under the corpus's svg directory and holds each outcome
 * against the manifest. A document may render or fail with GenericFailure, unless the manifest
 * settles which.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "corpus.h"
#include "transformer/svg/render_svg.h"

namespace imgbind::transformer::svg {
namespace {

namespace fs = std::filesystem;

// path relative to the corpus → the manifest's `expect` column.
std::map<std::string, std::string> expectations() {
  std::map<std::string, std::string> out;
  // If a path is listed twice, the later row wins.
  for (const test::CorpusEntry& row : test::manifest_rows()) out[row.path] = row.expect;
  return out;
}

TEST(SvgCorpus, EveryDocumentRendersOrFailsCleanly) {
  const fs::path corpus = test::corpus_dir();
  if (!fs::is_directory(corpus / "svg")) GTEST_SKIP() << "no corpus at " << corpus;
  const auto expect = expectations();
  // Capturing spans the whole loop, so output to stderr from any document fails the final check.
  testing::internal::CaptureStderr();
  int rendered = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus / "svg")) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".svg" && ext != ".svgz")) continue;
    const std::string name = fs::relative(entry.path(), corpus).string();
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = test::read_file(entry.path());
    auto raster = render_svg(bytes, false, {});
    const auto found = expect.find(name);
    // Files the manifest does not list may go either way, but their raster or error is still
    // checked.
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
  // Guards against passing with nothing rendered, as with an empty directory.
  EXPECT_GT(rendered, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace imgbind::transformer::svg
