// Replacing a file whole: permissions, links, and what is refused.
#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

using namespace rodent;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(ReplaceFileContents, KeepsPermissionsAndLinksAndLeavesNoTemporaryFile) {
  const test::TempFolder folder;
  const std::string dir = folder.str();
  std::filesystem::create_directories(dir + "folder");

  // A new file gets the mode asked for.
  EXPECT_EQ(ReplaceFileContents(dir + "new", "one", {.new_mode = 0600}), "");
  EXPECT_EQ(Read(dir + "new"), "one");
  EXPECT_EQ(Mode(dir + "new"), 0600u);

  // An existing file keeps its own.
  std::ofstream(dir + "old") << "old text that is longer";
  ::chmod((dir + "old").c_str(), 0640);
  EXPECT_EQ(ReplaceFileContents(dir + "old", "two"), "");
  EXPECT_EQ(Read(dir + "old"), "two");
  EXPECT_EQ(Mode(dir + "old"), 0640u);

  // A link keeps pointing at the file it names, which gets the new text.
  std::filesystem::create_symlink(dir + "old", dir + "link");
  EXPECT_EQ(ReplaceFileContents(dir + "link", "three"), "");
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "link"));
  EXPECT_EQ(Read(dir + "old"), "three");

  // A folder is never replaced; with the in-place fallback it cannot be
  // written either. Both fail and leave it a folder.
  EXPECT_NE(ReplaceFileContents(dir + "folder", "x"), "");
  EXPECT_NE(ReplaceFileContents(dir + "folder", "x", {.in_place_fallback = true}), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "folder"));

  // Nothing is left beside the files.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().find(".XXXXXX"), std::string::npos);
    EXPECT_EQ(e.path().filename().string().find("old."), std::string::npos) << e.path();
    ++entries;
  }
  EXPECT_EQ(entries, 4);  // new, old, link, folder
}

}  // namespace
