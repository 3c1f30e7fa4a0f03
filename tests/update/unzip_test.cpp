// Unpacking: safe archives come out whole; hostile names, links, too many
// entries and zip bombs refuse the whole archive and leave nothing behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "update/unzip.h"
#include "zip_maker.h"

using namespace rodent;
using namespace rodent::test;
namespace fs = std::filesystem;

namespace {

// Counts non-folder entries at any depth. A missing folder counts 0, because a failed open leaves
// the iterator equal to the end iterator.
size_t FilesUnder(const std::string& folder) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_directory()) ++n;
  }
  return n;
}

}  // namespace

TEST(Unpack, ExtractsEveryEntryAndChecksTheNeededOnes) {
  TempFolder dir;
  const std::string zip = dir.str() + "ok.zip";
  ASSERT_TRUE(MakeZip(zip, {{"firmware     -131.bin", std::string(100, '\x5A')},
                            {"docs/", "", 040755},
                            {"docs/notes.txt", "notes"},
                            {"./plain.txt", "plain"}}));
  const std::string out = dir.str() + "out";
  // The third argument lists entries that must be present. Every file still comes out in archive
  // order, and folder entries are not listed.
  Unpacked u = UnpackArchive(zip, out, {"firmware     -131.bin"});
  ASSERT_EQ(u.result, UnpackResult::kOk);
  EXPECT_EQ(u.files, (std::vector<std::string>{"firmware     -131.bin", "docs/notes.txt", "./plain.txt"}));
  EXPECT_EQ(ReadWhole(out + "/firmware     -131.bin"), std::string(100, '\x5A'));
  EXPECT_EQ(ReadWhole(out + "/docs/notes.txt"), "notes");

  const std::string other = dir.str() + "other";
  // Asking for an entry the archive lacks fails the whole unpack and leaves no file in other.
  u = UnpackArchive(zip, other, {"firmware     -132.bin"});
  EXPECT_EQ(u.result, UnpackResult::kMissingEntry);
  EXPECT_EQ(FilesUnder(other), 0u);

  EXPECT_EQ(UnpackArchive(dir.str() + "absent.zip", other).result, UnpackResult::kCannotOpen);
  // The file begins with "PK" but has no archive structure behind it, and it is refused just like
  // a missing file.
  std::ofstream(dir.str() + "junk.zip") << "PK but not really";
  EXPECT_EQ(UnpackArchive(dir.str() + "junk.zip", other).result, UnpackResult::kCannotOpen);
}

TEST(Unpack, HostileEntriesRefuseTheWholeArchive) {
  struct Case {
    ZipEntry entry;
    UnpackResult result;
  };
  const Case cases[] = {
      {{"../escape.txt", "x"}, UnpackResult::kUnsafeName},
      {{"a/../../escape.txt", "x"}, UnpackResult::kUnsafeName},
      {{"a/..", "x"}, UnpackResult::kUnsafeName},
      {{"..\\escape.txt", "x"}, UnpackResult::kUnsafeName},
      {{"/tmp/rodent-absolute.txt", "x"}, UnpackResult::kUnsafeName},
      {{"\\abs.txt", "x"}, UnpackResult::kUnsafeName},
      {{"C:/windows.txt", "x"}, UnpackResult::kUnsafeName},
      {{"line\nbreak.txt", "x"}, UnpackResult::kUnsafeName},
      {{"link", "/etc/passwd", 0120777}, UnpackResult::kLink},
      {{"fifo", "", 0010644}, UnpackResult::kLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.name);
    TempFolder dir;
    const std::string zip = dir.str() + "bad.zip";
    // A good entry first: it must not stay behind either.
    ASSERT_TRUE(MakeZip(zip, {{"good.txt", "good"}, c.entry}));
    // The output sits at dir/a/out, so an escape like "../escape.txt" or "a/../../escape.txt"
    // would land in dir/a, inside dir where FilesUnder counts it.
    const std::string out = dir.str() + "a/out";
    const Unpacked u = UnpackArchive(zip, out);
    EXPECT_EQ(u.result, c.result);
    EXPECT_EQ(u.entry, c.entry.name);
    EXPECT_TRUE(u.files.empty());
    // The only file left is the archive, so the good entry written first was removed too.
    EXPECT_EQ(FilesUnder(dir.path().string()), 1u);  // only the archive itself
  }
  EXPECT_FALSE(fs::exists("/tmp/rodent-absolute.txt"));
}

TEST(Unpack, BombsAreBounded) {
  TempFolder dir;
  // 4 MB of zeros compress to a few kB.
  const std::string bomb = dir.str() + "bomb.zip";
  // 4 << 20 is 4,194,304 zero bytes.
  ASSERT_TRUE(MakeZip(bomb, {{"small.txt", "ok"}, {"zeros.bin", std::string(4 << 20, '\0')}}));
  EXPECT_LT(fs::file_size(bomb), 64u * 1024);
  UnpackLimits limits;
  limits.max_total_bytes = 1 << 20;
  Unpacked u = UnpackArchive(bomb, dir.str() + "out", {}, limits);
  EXPECT_EQ(u.result, UnpackResult::kTooLarge);
  EXPECT_EQ(u.entry, "zeros.bin");
  EXPECT_EQ(FilesUnder(dir.str() + "out"), 0u);
  // The total is 4,194,304 + 2 bytes of "ok" = 4,194,306, so the limit counts the unpacked bytes
  // of all entries, and reaching it exactly passes.
  limits.max_total_bytes = (4 << 20) + 2;  // exactly enough
  EXPECT_EQ(UnpackArchive(bomb, dir.str() + "out", {}, limits).result, UnpackResult::kOk);

  std::vector<ZipEntry> many;
  for (int i = 0; i < 11; ++i) many.push_back({"f" + std::to_string(i), "x"});
  const std::string crowd = dir.str() + "crowd.zip";
  ASSERT_TRUE(MakeZip(crowd, many));
  // 11 entries fail against a limit of 10 and pass against 11, so the entry limit is inclusive.
  limits.max_entries = 10;
  EXPECT_EQ(UnpackArchive(crowd, dir.str() + "crowd", {}, limits).result, UnpackResult::kTooManyEntries);
  EXPECT_EQ(FilesUnder(dir.str() + "crowd"), 0u);
  limits.max_entries = 11;
  EXPECT_EQ(UnpackArchive(crowd, dir.str() + "crowd", {}, limits).result, UnpackResult::kOk);
}

TEST(Unpack, ADamagedEntryIsNotTakenAsUnpacked) {
  TempFolder dir;
  const std::string zip = dir.str() + "ok.zip";
  std::string data(5000, '\0');
  uint32_t x = 2463534242u;  // xorshift: bytes that do not compress
  for (auto& c : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  ASSERT_TRUE(MakeZip(zip, {{"image.bin", data}}));
  std::string bytes = ReadWhole(zip);
  // Lands 100 bytes past the first copy of the name, in the local header, and so inside the
  // roughly 5000 compressed bytes that follow it.
  const size_t at = bytes.find("image.bin") + 9 + 100;  // inside the compressed data
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  std::ofstream(dir.str() + "bad.zip", std::ios::binary) << bytes;
  const Unpacked u = UnpackArchive(dir.str() + "bad.zip", dir.str() + "out", {"image.bin"});
  // A damaged entry fails the whole archive, and none of it stays on disk.
  EXPECT_EQ(u.result, UnpackResult::kCorrupt);
  EXPECT_EQ(FilesUnder(dir.str() + "out"), 0u);
}
