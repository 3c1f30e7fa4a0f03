// Exchange files at paths that are not plain files: an import names what it
// found, and an export that fails leaves nothing where there was nothing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

#include "exchange_fixture.h"
#include "files/macro_exchange.h"
#include "files/profile_exchange.h"

using namespace rodent;
using rodent::test::ExchangeTest;

namespace {

class ExchangePathsTest : public ExchangeTest {
 protected:
  std::string ImportProfileFrom(const std::filesystem::path& p) {
    // Lighting is on and the ValueContext is default; only the refusal reason is kept, since each
    // case expects a particular one.
    return ImportProfile(db_, profile_, p, true, {}).refused;
  }
  std::string ImportMacrosFrom(const std::filesystem::path& p) { return ImportMacroFile(db_, p).refused; }
};

TEST_F(ExchangePathsTest, ImportsSayWhatThePathIs) {
  std::filesystem::create_directory(Path("folder.xml"));
  // A named pipe whose import would block waiting for a writer if it were opened for reading.
  ASSERT_EQ(mkfifo(Path("fifo.xml").c_str(), 0600), 0);
  const struct {
    std::filesystem::path path;
    const char* refused;
  } cases[] = {
      {Path("missing.xml"), "the file does not exist"},
      {Path("missing/inner.xml"), "the file does not exist"},
      {Path("folder.xml"), "the file is a folder"},
      {Path("fifo.xml"), "the file is a FIFO, not a file"},  // and nothing waits for a writer
      {"/dev/null", "the file is a device, not a file"},
  };
  // Both import kinds must give the same reason for each path.
  for (const auto& c : cases) {
    EXPECT_EQ(ImportProfileFrom(c.path), c.refused) << c.path;
    EXPECT_EQ(ImportMacrosFrom(c.path), c.refused) << c.path;
  }
}

// Writes fail past 64 bytes (the file size limit of this process) while `body` runs.
void WithSmallFileLimit(const std::function<void()>& body) {
  struct rlimit old {};
  // The old limit and the old SIGXFSZ action are saved so that both can be put back after body.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
  // process.
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the later setrlimit can raise it back without privilege.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  body();
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);
}

TEST_F(ExchangePathsTest, AFailedExportLeavesNoFileWhereThereWasNone) {
  ASSERT_GT(db_.CreateMacro(u"m"), 0);
  const int macro = db_.CreateMacro(u"n");
  // A 3-byte file that already exists, which a failed export must not touch.
  Write(Path("old.xml"), "old");
  const struct {
    const char* what;
    std::function<bool(const std::filesystem::path&)> run;
  } exports[] = {
      {"profile", [this](const std::filesystem::path& p) { return ExportProfile(db_, profile_, true, p).ok; }},
      {"macro", [this, macro](const std::filesystem::path& p) { return ExportMacro(db_, macro, p).ok; }},
      {"all macros", [this](const std::filesystem::path& p) { return ExportAllMacros(db_, p).ok; }},
  };
  for (const auto& e : exports) {
    bool new_ok = true, old_ok = true;
    WithSmallFileLimit([&] {
      new_ok = e.run(Path("new.xml"));
      // Both runs write under the 64-byte limit, which every export here exceeds, so each must
      // report failure.
      old_ok = e.run(Path("old.xml"));
    });
    EXPECT_FALSE(new_ok) << e.what;
    EXPECT_FALSE(std::filesystem::exists(Path("new.xml"))) << e.what;
    EXPECT_FALSE(old_ok) << e.what;
    EXPECT_EQ(Read(Path("old.xml")), "old") << e.what << ": an existing file stays as it was";
    // Without the limit the same export succeeds, so the failures above came from the limit;
    // new.xml is removed so the next export again starts with no file there.
    EXPECT_TRUE(e.run(Path("new.xml"))) << e.what;
    std::filesystem::remove(Path("new.xml"));
  }
}

}  // namespace
