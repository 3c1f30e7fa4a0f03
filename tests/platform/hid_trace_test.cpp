// The --trace decorator: every report written and read, in hex, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/hid_trace.h"

namespace rodent {
namespace {

// Write keeps the bytes it is given, and the next Read hands them back without the first byte and
// then forgets them, so a second Read returns 0 as a time-out would; once fail is set both return
// -1 and the trace prints LastError's text.
class EchoHandle final : public HidHandle {
 public:
  int Write(const uint8_t* data, size_t length) override {
    if (fail) return -1;
    last.assign(data, data + length);
    return static_cast<int>(length);
  }
  int Read(uint8_t* data, size_t length, int) override {
    if (fail) return -1;
    if (last.empty()) return 0;
    // last is known non-empty here, so size() - 1 cannot wrap; writing {00 10 ab} and reading into
    // 8 bytes gives n = min(8, 2) = 2 and the buffer starts 10 ab.
    size_t n = std::min(length, last.size() - 1);  // report ID stripped
    std::copy_n(last.begin() + 1, n, data);
    last.clear();
    return static_cast<int>(n);
  }
  std::string LastError() const override { return "gone"; }
  bool fail = false;
  std::vector<uint8_t> last;
};

// Only "echo" opens; last is a plain pointer to the newest handle, so the test can set fail after
// the trace has wrapped it, and it is valid only while that handle lives.
class EchoBackend final : public HidBackend {
 public:
  std::vector<HidDeviceInfo> Enumerate() override { return {HidDeviceInfo{"echo", 1, 2}}; }
  std::unique_ptr<HidHandle> Open(const std::string& path) override {
    if (path != "echo") return nullptr;
    auto h = std::make_unique<EchoHandle>();
    last = h.get();
    return h;
  }
  EchoHandle* last = nullptr;
};

std::string Slurp(std::FILE* f) {
  // The trace's writes left the position at the end, so without the rewind fread would return
  // nothing.
  std::rewind(f);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

TEST(HidTraceTest, PrintsWritesReadsAndFailuresButNotTimeouts) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EchoBackend inner;
  TracingHidBackend trace(inner, out);
  EXPECT_EQ(trace.Enumerate().size(), 1u);
  EXPECT_EQ(trace.Open("missing"), nullptr);
  auto h = trace.Open("echo");
  ASSERT_NE(h, nullptr);
  const uint8_t req[] = {0x00, 0x10, 0xAB};
  EXPECT_EQ(h->Write(req, sizeof req), 3);
  uint8_t buf[8] = {};
  EXPECT_EQ(h->Read(buf, sizeof buf, 30), 2);
  EXPECT_EQ(buf[0], 0x10);
  // A read of 0 bytes gives no line: the expected text below goes straight from the read to the
  // failed write.
  EXPECT_EQ(h->Read(buf, sizeof buf, 30), 0);  // time-out: not printed
  inner.last->fail = true;
  EXPECT_EQ(h->Write(req, sizeof req), -1);
  EXPECT_EQ(h->LastError(), "gone");
  // Destroying the handle before the file is read is what writes the closing "hid close echo"
  // line.
  h.reset();

  std::string text = Slurp(out);
  std::fclose(out);
  EXPECT_EQ(text,
            "hid open missing failed\n"
            "hid open echo\n"
            "hid write echo [3]: 00 10 ab\n"
            "hid read  echo [2]: 10 ab\n"
            "hid write echo [3] failed: gone (00 10 ab)\n"
            "hid close echo\n");
}

TEST(HidTraceTest, HexAndEnvironmentSwitch) {
  const uint8_t bytes[] = {0x00, 0x0F, 0xF0, 0xFF};
  EXPECT_EQ(HexBytes(bytes, 4), "00 0f f0 ff");
  EXPECT_EQ(HexBytes(bytes, 0), "");
  unsetenv("RODENT_TRACE");
  EXPECT_FALSE(TraceRequestedByEnvironment());
  setenv("RODENT_TRACE", "0", 1);
  EXPECT_FALSE(TraceRequestedByEnvironment());
  setenv("RODENT_TRACE", "1", 1);
  EXPECT_TRUE(TraceRequestedByEnvironment());
  // Unset again so the variable does not leak into later tests; "0" counted as off above.
  unsetenv("RODENT_TRACE");
}

}  // namespace
}  // namespace rodent
