// Every input a fuzz target once failed on goes through that target's entry point again.
// Passing means only that nothing crashed; the sanitizer build reports anything worse.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "corpus.h"
#include "entry_points.h"

namespace {

namespace fs = std::filesystem;

// Gives a pointer to the table's own entry, or null when no target has that name. The loop must
// bind by reference for the pointer to stay valid.
const imgbind::fuzz::EntryPoint* find_entry_point(const std::string& target) {
  for (const auto& entry : imgbind::fuzz::kEntryPoints) {
    if (entry.target == target) return &entry;
  }
  return nullptr;
}

TEST(CrasherReplay, EverySavedInputRunsThroughItsTarget) {
  const fs::path root = fs::path(IMGBIND_FIXTURES) / "crashers";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no crashers saved in " << root;
  for (const auto& folder : fs::directory_iterator(root)) {
    if (!folder.is_directory()) continue;
    const auto target = folder.path().filename().string();
    const auto* entry = find_entry_point(target);
    ASSERT_NE(entry, nullptr) << "crasher folder without a fuzz target: " << target;
    std::vector<fs::path> files;
    for (const auto& file : fs::directory_iterator(folder)) files.push_back(file.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      SCOPED_TRACE(file.string());
      const auto bytes = imgbind::test::read_file(file);
      ASSERT_FALSE(bytes.empty());
      entry->run(bytes);
    }
  }
}

}  // namespace
