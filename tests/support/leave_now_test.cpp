// Leaving at once: the status given, with what the frames still hold taken
// for reachable; where the leak checker is built in, memory that nothing
// holds is still found.
#include "support/leave_now.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <vector>

#include "support/sanitizers.h"

namespace {

#if defined(WMX_ADDRESS_SANITIZER)
constexpr bool leak_checked = true;
#else
constexpr bool leak_checked = false;
#endif

// Blocks that no pointer reaches once this returns (a hundred, so that a
// stray copy left in a register or a dead stack slot cannot hide them all).
__attribute__((noinline)) void drop_blocks() {
  for (int i = 0; i < 100; ++i) {
    int* volatile block = new int[64];
    block[0] = i;
  }
}

TEST(LeaveNowDeathTest, LeavesWithTheStatusWhileTheFramesStillHoldTheirMemory) {
  EXPECT_EXIT(
      {
        const auto model = std::make_unique<std::vector<std::unique_ptr<int>>>();
        for (int i = 0; i < 1000; ++i) model->push_back(std::make_unique<int>(i));
        support::leave_now(5);
      },
      testing::ExitedWithCode(5), "");
}

TEST(LeaveNowDeathTest, MemoryThatNothingHoldsIsStillALeak) {
  if (!leak_checked) GTEST_SKIP() << "the leak checker is built into the AddressSanitizer build";
  EXPECT_EXIT(
      {
        drop_blocks();
        support::leave_now(0);
      },
      [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "LeakSanitizer: detected memory leaks");
}

}  // namespace
