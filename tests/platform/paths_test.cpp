#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_folder.h"

using namespace rodent;
using rodent::test::TempFolder;

namespace {

void Touch(const std::string& path) { std::ofstream(path) << "<config/>"; }

// Sets an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace

TEST(Paths, ProgramFolderIsTheBuildTreeOrTheInstalledShare) {
  TempFolder t;
  const std::string bin = t.str() + "prefix/bin/";
  const std::string share = t.str() + "prefix/share/rodent/";
  const std::string other = t.str() + "other/";
  ASSERT_TRUE(EnsureFolder(bin));
  ASSERT_TRUE(EnsureFolder(share));
  ASSERT_TRUE(EnsureFolder(other));

  // Nothing anywhere: the executable's folder.
  EXPECT_EQ(FindProgramFolder(bin, other), bin);
  // The compiled-in install folder when only that holds the data.
  Touch(other + "config.xml");
  EXPECT_EQ(FindProgramFolder(bin, other), other);
  // Installed next to the program: <prefix>/share/rodent, resolved.
  Touch(share + "config.xml");
  std::string found = FindProgramFolder(bin, other);
  EXPECT_TRUE(found.ends_with("/prefix/share/rodent/")) << found;
  EXPECT_TRUE(IsFile(found + "config.xml"));
  // A build tree: the data lies beside the executable.
  Touch(bin + "config.xml");
  EXPECT_EQ(FindProgramFolder(bin.substr(0, bin.size() - 1), other), bin);
}

TEST(Paths, TestProgramsRunBesideTheirData) {
  // Test programs live in build/bin, where a copy of data/ lies.
  EXPECT_TRUE(IsFile(ProgramFolder() + "config.xml") || IsFolder(ProgramFolder() + "language"))
      << ProgramFolder();
  EXPECT_EQ(ProgramFolder().back(), '/');
}

TEST(Paths, UserFoldersFollowXdgVariables) {
  {
    EnvVar data("XDG_DATA_HOME", "/x/data");
    EnvVar config("XDG_CONFIG_HOME", "/x/config/");
    EXPECT_EQ(DataFolder("Rodent Center"), "/x/data/Rodent Center Files/");
    EXPECT_EQ(ConfigFolder("Rodent Center"), "/x/config/Rodent Center/");
  }
  {
    // Unset or relative values fall back to the home folder.
    EnvVar home("HOME", "/home/u");
    EnvVar data("XDG_DATA_HOME", "relative/path");
    EnvVar config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(DataFolder("R"), "/home/u/.local/share/R Files/");
    EXPECT_EQ(ConfigFolder("R"), "/home/u/.config/R/");
  }
  // A product name never escapes its folder.
  EXPECT_EQ(PathComponent("a/../b"), "a_.._b");
  EXPECT_EQ(PathComponent(""), "Rodent");
  EXPECT_EQ(PathComponent(".."), "Rodent");
}

TEST(Paths, EnsureFolderMakesEveryParent) {
  TempFolder t;
  const std::string deep = t.str() + "a/b/c d/";
  EXPECT_TRUE(EnsureFolder(deep));
  EXPECT_TRUE(IsFolder(deep));
  EXPECT_TRUE(EnsureFolder(deep));  // already there
  Touch(t.str() + "file");
  EXPECT_FALSE(EnsureFolder(t.str() + "file"));  // a file is not a folder
  EXPECT_FALSE(EnsureFolder(t.str() + "file/below"));
}

TEST(Paths, RuntimeFolderFallsBackToAPrivateFolder) {
  {
    EnvVar run("XDG_RUNTIME_DIR", "/run/user/12345");  // set but absent
    std::string f = RuntimeFolder();
    ASSERT_FALSE(f.empty());
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
  }
  TempFolder t;
  EnvVar run("XDG_RUNTIME_DIR", t.str().c_str());
  EXPECT_EQ(RuntimeFolder(), t.str());
}
