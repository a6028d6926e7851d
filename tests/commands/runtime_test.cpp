// The runtime of the long commands: a blocking pool that grows with demand and shrinks when idle.
#include "commands/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "support/test_support.h"

namespace solvane {
namespace {

using testing::eventually;

// The four jobs can only finish together, which forces the pool to run four blocking threads at
// once; after the 50 ms idle time every one of them must end.
TEST(Runtime, BlockingJobsRunSideBySideThenIdleThreadsEnd) {
  Runtime runtime({1, 8, std::chrono::milliseconds(50)});
  std::mutex m;
  std::condition_variable cv;
  int waiting = 0;
  std::atomic<int> finished = 0;
  // Four jobs that can only finish once all four run at the same time.
  for (int i = 0; i < 4; ++i) {
    runtime.spawn_blocking([&] {
      std::unique_lock lock(m);
      ++waiting;
      cv.notify_all();
      // The 20-second limit keeps a pool that never reaches four threads from hanging; a job that
      // times out ends without counting as finished.
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return waiting == 4; });
      if (waiting == 4) ++finished;
    });
  }
  EXPECT_TRUE(eventually([&] { return finished == 4; }));
  EXPECT_TRUE(eventually([&] { return runtime.blocking_threads() == 0; }));
}

TEST(Runtime, JobsBeyondTheThreadLimitWaitTheirTurn) {
  Runtime runtime({1, 2, std::chrono::milliseconds(1000)});
  std::atomic<int> running = 0, most = 0, done = 0;
  for (int i = 0; i < 10; ++i) {
    runtime.spawn_blocking([&] {
      const int now = ++running;
      // The compare-exchange loop raises most to now unless another job has already stored a
      // higher count.
      for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --running;
      ++done;
    });
  }
  EXPECT_TRUE(eventually([&] { return done == 10; }));
  // With 2 as the second option, the ten jobs never overlap more than two at a time.
  EXPECT_LE(most.load(), 2);
}

TEST(Runtime, EveryAnswerIsGivenExactlyOnce) {
  Runtime runtime({1, 4, std::chrono::milliseconds(1000)});
  struct Case {
    std::function<Reply()> work;
    std::string expected;
  };
  const Case cases[] = {
      {[] { return Reply::json("1"); }, "1"},
      {[]() -> Reply { throw std::runtime_error("boom"); }, "background task failed: boom"},
      {[]() -> Reply { throw 7; }, "background task failed"},
  };
  for (const Case& c : cases) {
    std::atomic<int> answers = 0;
    std::string text;
    std::mutex m;
    auto responder = std::make_shared<Responder>([&](Reply r) {
      std::lock_guard lock(m);
      text = r.text;
      ++answers;
    });
    // answer_from_blocking_pool runs the work on the pool. A thrown std::exception becomes its
    // message after a fixed prefix, and any other throw becomes the prefix alone.
    runtime.spawn([&, responder] { answer_from_blocking_pool(responder, c.work, runtime); });
    ASSERT_TRUE(eventually([&] { return answers == 1; }));
    // Waiting a little longer catches a second answer that would arrive late.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(answers, 1);
    std::lock_guard lock(m);
    EXPECT_EQ(text, c.expected);
  }
}

}  // namespace
}  // namespace solvane
