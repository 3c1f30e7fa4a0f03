// The real HID back end on a machine that may have no HID devices at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/hid_hidapi.h"

namespace rodent {
namespace {

TEST(HidapiBackendTest, MissingNodesFailCleanly) {
  auto backend = MakeHidapiBackend();
  auto second = MakeHidapiBackend();  // hidapi is initialised once for both
  EXPECT_EQ(backend->Open("/dev/hidraw-missing"), nullptr);
  EXPECT_EQ(backend->Open(""), nullptr);
  for (const auto& info : second->Enumerate()) EXPECT_FALSE(info.path.empty());
  second.reset();
  EXPECT_EQ(backend->Open("/dev/hidraw-missing"), nullptr);
}

TEST(HidapiBackendTest, PaddingLengthFallsBackTo64) {
  EXPECT_EQ(OutputReportBytesOf("/dev/hidraw-missing"), kDefaultOutputReportBytes);
  EXPECT_EQ(OutputReportBytesOf("/dev/hidraw999"), 64u);
}

TEST(HidapiBackendTest, AccessDeniedOnlyForExistingNodesWeMayNotOpen) {
  EXPECT_FALSE(HidNodeAccessDenied("/nonexistent/hidraw0")) << "missing is not denied";
  char path[] = "/tmp/rodent-hidraw-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_FALSE(HidNodeAccessDenied(path));
  if (geteuid() != 0) {  // root may open anything
    chmod(path, 0400);
    EXPECT_TRUE(HidNodeAccessDenied(path));
  }
  unlink(path);
}

}  // namespace
}  // namespace rodent
