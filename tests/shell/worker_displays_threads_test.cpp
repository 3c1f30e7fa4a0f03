// The worker updating the main window's controls while the user works in the
// window: stage changes announced by the mouse refresh the DPI page on the
// worker while the UI thread picks stages and report rates on the same page.
// Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include "device/device_worker.h"
#include "pages/dpi_page.h"
#include "pages/home_page.h"
#include "shell/main_frame.h"
#include "shell_fixture.h"

namespace rodent::test {
namespace {

TEST_F(ShellFixture, WorkerAndUserOnTheDpiPageAtOnce) {
  StartWith(DefaultMice);
  ASSERT_TRUE(user_->Select(window(), HomeId::kDeviceList, 0));  // the wireless model
  ASSERT_TRUE(user_->Select(window(), FrameId::kTabs, 2));  // the DPI tab
  Pump();
  MainWindow& w = window();
  for (int round = 0; round < 20; ++round) {
    emulator_->PressDpiButton(0);             // the worker: C2, page controls, notice
    user_->Select(w, DpiId::kStages, round % 4);  // the user: a stage, task 9
    user_->Select(w, DpiId::kRate, round % 4);    // and a rate, task 11
    if (round % 5 == 4) w.QueueTask(TaskId::kWriteAllSettings);  // refreshes the page on the worker
    backend_->loop().RunUntilIdle();
  }
  ASSERT_TRUE(WaitFor([&] { return WorkerIdle(); }));
  Pump();
  // Settled: the page still works and the mouse takes the next choice.
  ASSERT_TRUE(user_->Select(w, DpiId::kRate, 0));  // 125 Hz
  EXPECT_TRUE(WaitFor([&] { return emulator_->State(0).report_rate == 0x08; }));
  EXPECT_EQ(w.counters().failed_writes.load(), 0u);
  auto* stages = w.FindControlAs<DPIControl>(DpiId::kStages);
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(stages->GetItemCount(), 4);
}

}  // namespace
}  // namespace rodent::test
