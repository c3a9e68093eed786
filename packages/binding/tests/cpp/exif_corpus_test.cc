/*
 * Reads EXIF from real files in a corpus folder and compares it with two sources of truth:
 * orientations recorded in the corpus manifest, and field texts listed here for three files. Both
 * tests go through exif_of_file, which picks the format from the file extension. Both are skipped
 * when the corpus has no "exif" folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "corpus.h"
#include "transformer/exif/read_exif.h"

namespace imgbind::exif {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = test::corpus_dir();

// path → the orientation the manifest's local verification saw, for the files that have one.
std::map<std::string, int> manifest_orientations() {
  std::map<std::string, int> out;
  for (const test::CorpusEntry& row : test::manifest_rows()) {
    const size_t at = row.verification.find("orientation=");
    // 12 is the length of "orientation=". stoi stops at the first character after the digits, so
    // "orientation=6, ok" gives 6; with no number there it throws.
    if (at != std::string::npos) out[row.path] = std::stoi(row.verification.substr(at + 12));
  }
  return out;
}

std::optional<ExifResult> exif_of_file(const fs::path& path, std::vector<std::string>* warnings) {
  const auto bytes = test::read_file(path);
  const std::string ext = path.extension().string();
  const SourceFormat format =
      ext == ".tif" || ext == ".tiff" ? SourceFormat::Tiff : SourceFormat::Jpeg;
  // The callback takes the warnings away from standard error; a null vector discards them.
  return read_exif(bytes, format, [&](std::string_view line) {
    if (warnings) warnings->emplace_back(line);
  });
}

TEST(ExifCorpus, EveryFileReadsAndOrientationsMatchTheManifest) {
  if (!fs::exists(kCorpus / "exif")) GTEST_SKIP() << "no corpus at " << kCorpus;
  const auto orientations = manifest_orientations();
  int files = 0;
  int checked = 0;
  for (const char* dir : {"exif", "jpeg"}) {
    for (const auto& item : fs::recursive_directory_iterator(kCorpus / dir)) {
      if (!item.is_regular_file()) continue;
      // The manifest keys are relative to the corpus root, so the path is made relative with
      // forward slashes before the lookup.
      const std::string rel = fs::relative(item.path(), kCorpus).generic_string();
      SCOPED_TRACE(rel);
      std::vector<std::string> warnings;
      const auto result = exif_of_file(item.path(), &warnings);
      ++files;
      const auto expected = orientations.find(rel);
      // A file without a recorded orientation has still been read, which shows that the reader
      // copes with it, whether or not it found EXIF.
      if (expected == orientations.end()) continue;
      ASSERT_TRUE(result);
      EXPECT_EQ(result->orientation, expected->second);
      ++checked;
    }
  }
  // These floors keep the test from passing on a nearly empty corpus or on a manifest whose paths
  // no longer match.
  EXPECT_GT(files, 50);
  EXPECT_GT(checked, 30);
}

TEST(ExifCorpus, KnownCameraFields) {
  if (!fs::exists(kCorpus / "exif")) GTEST_SKIP() << "no corpus at " << kCorpus;
  struct Case {
    const char* file;
    std::map<std::string, std::string> fields;
  };
  const std::vector<Case> cases = {
      {"exif/camera/Canon_40D.jpg",
       {{"Manufacturer", "Canon"},
        {"Model", "Canon EOS 40D"},
        {"Exposure time", "1/160 s"},
        {"Aperture", "f/7.1"},
        {"X Resolution", "72 pixels per in"},
        {"Exif version", "0221"}}},
      {"exif/gps/DSCN0010.jpg",
       {{"Manufacturer", "NIKON"},
        {"Model", "COOLPIX P6000"},
        {"GPS latitude", "43°28'2.81\" N"},
        {"GPS longitude", "11°53'6.46\" E"},
        {"GPS timestamp", "14:27:07.2 UTC"},
        {"GPS altitude ref", "Above sea level"}}},
      {"jpeg/large/dog_exif_extended_xmp_icc.jpg",
       {{"Orientation", "Rotated to left"}, {"Focal length", "4.44 mm"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto result = exif_of_file(kCorpus / c.file, nullptr);
    ASSERT_TRUE(result);
    // Just the listed fields are compared; a file may yield more.
    for (const auto& [name, text] : c.fields) {
      const auto it = result->map.find(name);
      ASSERT_NE(it, result->map.end()) << name;
      EXPECT_EQ(it->second, text) << name;
    }
  }
}

}  // namespace
}  // namespace imgbind::exif
