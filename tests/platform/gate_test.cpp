// The gate that background work waits on, and the idle priority it then runs at.
#include "platform/gate.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "platform/background_priority.h"

namespace solvane {
namespace {

using namespace std::chrono_literals;

TEST(Gate, OpensWhenTheLastOpenerIsLetGoAndStaysOpen) {
  auto gate = std::make_shared<Gate>();
  EXPECT_FALSE(gate->wait_for(20ms));  // the limit passes
  auto first = gate->opener();
  auto copy = first;
  first.reset();
  EXPECT_FALSE(gate->is_open());

  bool opened = false;
  std::thread waiter([&] { opened = gate->wait_for(10s); });
  copy.reset();
  waiter.join();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(gate->wait_for(0ms));
  gate->open();  // again: no change
  EXPECT_TRUE(gate->is_open());
}

TEST(BackgroundPriority, OnlyTheCallingThreadIsLowered) {
  int policy = -1, io = -1;
  std::thread([&] {
    lower_own_priority();
    policy = sched_getscheduler(0);
    io = static_cast<int>(syscall(SYS_ioprio_get, 1, 0));
  }).join();
  EXPECT_EQ(policy, SCHED_IDLE);
  EXPECT_EQ(io >> 13, 3);  // the idle class for the disk
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

}  // namespace
}  // namespace solvane
