// Whole-file reads of files the program did not write, and echoing input.
#include "common/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

using namespace rodent;

namespace {

// The cap passed is 10 bytes, so "ten" sits exactly at the limit and "eleven" is one byte over.
// The fifo has no writer, and because the test finishes, its case shows that the read reports
// kNotRegular without waiting for a writer.
TEST(ReadRegularFile, OnlySmallRegularFilesAreRead) {
  const test::TempFolder folder;
  const std::string dir = folder.str();
  std::filesystem::create_directories(dir + "folder");
  std::ofstream(dir + "ten") << "0123456789";
  std::ofstream(dir + "eleven") << "0123456789A";
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir + "ten", dir + "link");
  const struct {
    std::string path;
    FileReadResult result;
    const char* why;
    const char* bytes;
  } cases[] = {
      {dir + "ten", FileReadResult::kOk, "", "0123456789"},      // exactly the cap
      {dir + "link", FileReadResult::kOk, "", "0123456789"},     // a link to a file is that file
      {dir + "eleven", FileReadResult::kTooLarge, "is larger than 10 bytes", ""},
      {dir + "missing", FileReadResult::kMissing, "No such file or directory", ""},
      {dir + "folder", FileReadResult::kNotRegular, "is a folder", ""},
      {dir + "fifo", FileReadResult::kNotRegular, "is a FIFO, not a file", ""},  // no writer: no wait
      {"/dev/zero", FileReadResult::kNotRegular, "is a device, not a file", ""},
  };
  for (const auto& c : cases) {
    // bytes starts as "old", so each case also proves the output is overwritten: set to the whole
    // content on kOk and cleared to empty on every failure.
    std::string bytes = "old";
    std::string why;
    EXPECT_EQ(ReadRegularFile(c.path, 10, &bytes, &why), c.result) << c.path;
    // why is compared whole, so both the empty reason on kOk and the exact wording of each failure
    // are part of what is checked.
    EXPECT_EQ(why, c.why) << c.path;
    EXPECT_EQ(bytes, c.bytes) << c.path;
  }
  std::filesystem::remove_all(dir);
}

// Valid printable UTF-8 passes unchanged. Every other byte becomes \xHH in upper-case hex,
// including each byte of an invalid, overlong, surrogate or cut-short sequence, and a backslash is
// doubled so it cannot be mistaken for an escape. Bidirectional controls are escaped even though
// they are valid UTF-8, while a zero-width space is kept.
TEST(PrintableText, ControlAndBinaryBytesAreEscaped) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain words", "plain words"},
      {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x90\xad", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x90\xad"},  // printable UTF-8 stays
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[2J\r\n\t\x7f", "\\x1B[2J\\x0D\\x0A\\x09\\x7F"},
      {"back\\slash", "back\\\\slash"},
      {"\xff\xfe", "\\xFF\\xFE"},                  // not UTF-8
      {"\xc2\x85", "\\xC2\\x85"},                  // C1 control (NEL)
      {"\xc0\xaf", "\\xC0\\xAF"},                  // overlong
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},         // surrogate
      {"\xe4\xb8", "\\xE4\\xB8"},                  // cut short
      {"gpj.\xe2\x80\xae" "exe", "gpj.\\xE2\\x80\\xAE" "exe"},  // right-to-left override
      {"\xe2\x81\xa6\xd8\x9c\xe2\x80\x8f", "\\xE2\\x81\\xA6\\xD8\\x9C\\xE2\\x80\\x8F"},  // isolate, marks
      {"zero\xe2\x80\x8bwidth", "zero\xe2\x80\x8bwidth"},  // a zero-width space reorders nothing
  };
  // The expected text is the failure message, so a failing case prints without raw control bytes.
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.out;
}

}  // namespace
