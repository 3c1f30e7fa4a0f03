// rodentctl's exit codes: one meaning each, so that scripts can tell them apart.
#include <gtest/gtest.h>

#include <set>

#include "app/ctl/ctl_diagnose.h"
#include "app/ctl/ctl_update.h"
#include "app/ctl/ctl_commands.h"

using namespace rodent;

TEST(RodentctlExitCodes, EachCodeHasOneMeaning) {
  const int codes[] = {kCtlOk,          kCtlNoMouse,     kCtlUsage,          kCtlNoPermission, kCtlSetupError,
                       kCtlDeviceError, kCtlStoreError, kCtlWriteError,  kCtlDiagnoseFailed, kCtlUpdateFailed,
                       kCtlBusy};
  const std::set<int> distinct(std::begin(codes), std::end(codes));
  EXPECT_EQ(distinct.size(), std::size(codes));
}
