// Toolkit-wide settings and skin image look-up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "ui/manager.h"

using namespace rodent;

namespace {

class ManagerTest : public ::testing::Test {
 protected:
  // The root and theme are process-wide and these tests change them. They are saved here and
  // restored in TearDown so that other tests see the originals.
  void SetUp() override {
    saved_root_ = Manager::GetResourceRoot();
    saved_theme_ = Manager::GetTheme();
    // Created up front so the written images and the FIFO and folder have a parent.
    std::filesystem::create_directories(dir_ + "/skins/dark/icon");
  }
  void TearDown() override {
    Manager::SetResourceRoot(saved_root_);
    Manager::SetTheme(saved_theme_);
  }
  void Write(const std::string& rel, const std::string& bytes) {
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << bytes;
  }
  static std::string PngHeader(unsigned width, unsigned height) {
    // Width and then height are appended as four bytes each, most significant first, after the
    // fixed 16-byte lead.
    std::string h = "\x89PNG\r\n\x1a\n";
    h += std::string("\0\0\0\x0dIHDR", 8);
    for (unsigned v : {width, height})
      for (int shift = 24; shift >= 0; shift -= 8) h += char((v >> shift) & 0xFF);
    h += std::string("\x08\x06\0\0\0", 5);
    return h;
  }
  std::u16string Dir16() const { return std::u16string(dir_.begin(), dir_.end()); }

  // temp_ is declared before dir_ because members are initialised in declaration order and dir_
  // reads temp_.
  const test::TempFolder temp_{"rodent-ui"};
  const std::string dir_ = temp_.path().string();
  std::u16string saved_root_;
  std::u16string saved_theme_;
};

TEST_F(ManagerTest, SkinPathsFollowRootAndTheme) {
  Manager::SetTheme(u"dark");
  struct Case {
    std::u16string root;
    std::u16string name;
    std::u16string path;
  } cases[] = {
      {u"/opt/r", u"icon\\tab_key.png", u"/opt/r/skins/dark/icon/tab_key.png"},
      {u"/opt/r/", u"icon/tab_key.png", u"/opt/r/skins/dark/icon/tab_key.png"},
      {u"/opt/r", u"icon\\\\x.png", u"/opt/r/skins/dark/icon/x.png"},   // doubled separators collapse
      {u"", u"logo.png", u"skins/dark/logo.png"},                       // the working directory
      {u"/opt/r", u"/usr/share/icons/a.png", u"/usr/share/icons/a.png"}, // absolute stays
  };
  // Backslashes become slashes and doubled separators collapse. An empty root leaves the path
  // relative, and an absolute name ignores root and theme.
  for (const auto& c : cases) {
    Manager::SetResourceRoot(c.root);
    EXPECT_EQ(Manager::SkinPath(c.name), c.path) << std::string(c.name.begin(), c.name.end());
  }
}

TEST_F(ManagerTest, ImageSizeReadsPngHeadersAndRefusesTheRest) {
  Manager::SetResourceRoot(Dir16());
  Manager::SetTheme(u"dark");
  Write("skins/dark/icon/wide.png", PngHeader(300, 48));
  // Keeping 20 bytes holds the 8-byte signature, 8 more bytes and the width, but drops the height.
  Write("skins/dark/short.png", PngHeader(1, 1).substr(0, 20));
  Write("skins/dark/text.png", std::string(40, 'x'));
  int w = -1, h = -1;
  ASSERT_TRUE(Manager::ImageSize(u"icon\\wide.png", &w, &h));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 48);
  // Every refusal is expected to set both outputs to 0, whichever way it fails.
  for (const char16_t* bad : {u"short.png", u"text.png", u"missing.png", u""}) {
    w = h = -1;
    EXPECT_FALSE(Manager::ImageSize(bad, &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  // LoadIconFromFile returns the resolved skin path when the file exists and empty otherwise.
  EXPECT_EQ(MRender::LoadIconFromFile(u"icon/wide.png"), Dir16() + u"/skins/dark/icon/wide.png");
  EXPECT_EQ(MRender::LoadIconFromFile(u"icon/none.png"), u"");
}

// A FIFO or a folder where an image should be is refused at once; opening the
// FIFO for reading would wait for a writer that never comes.
TEST_F(ManagerTest, OnlyRegularFilesAreOpenedAsImages) {
  Manager::SetResourceRoot(Dir16());
  Manager::SetTheme(u"dark");
  Write("skins/dark/icon/wide.png", PngHeader(300, 48));
  const std::string dark = dir_ + "/skins/dark/";
  // Both entries carry an image name so that only the file type can cause the refusal.
  ASSERT_EQ(mkfifo((dark + "fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dark + "folder.png").c_str(), 0700), 0);
  for (const char16_t* name : {u"fifo.png", u"folder.png"}) {
    int w = -1, h = -1;
    EXPECT_FALSE(Manager::ImageSize(name, &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(MRender::LoadIconFromFile(name), u"");
  }
}

}  // namespace
