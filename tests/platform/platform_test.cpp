/*
 * Tests the smaller platform pieces one by one: lossy UTF-8 repair and validation, errno text, the
 * multi-sender channel, the named thread pool, and running a child program with its output, exit
 * status and time limit.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "platform/channel.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/thread_pool.h"
#include "platform/utf8.h"

namespace solvane {
namespace {

TEST(Utf8, LossyReplacesEachMaximalInvalidSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"日本", "日本"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE6\x97", "\xEF\xBF\xBD"},                              // truncated sequence: one replacement
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: two
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out);
    // Input counts as valid exactly when the lossy pass left it unchanged.
    EXPECT_EQ(is_valid_utf8(in), in == out);
  }
}

TEST(OsError, DescriptionWithNumber) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
}

TEST(Channel, DeliversInOrderAndClosesWithTheLastSender) {
  auto [tx, rx] = make_channel<int>();
  auto tx2 = tx;
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(tx2.send(2));
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.recv(), 2);
  // The last sender lives in the thread's closure, so the channel closes only once that thread is
  // done with it.
  std::thread t([s = std::move(tx2)]() mutable { s.send(3); });
  EXPECT_EQ(rx.recv(), 3);
  t.join();
  EXPECT_EQ(rx.recv(), std::nullopt);
}

// Jobs 0, 7, …, 196 throw (29 of the 200), yet every other index still runs exactly once and the
// pool takes a second batch.
TEST(ThreadPool, RunsEveryIndexOnceOnNamedThreadsAndContainsFailures) {
  ThreadPool pool(3, [](size_t i) { return "analysis-" + std::to_string(i); });
  EXPECT_EQ(pool.size(), 3u);
  std::mutex m;
  std::multiset<size_t> seen;
  std::set<std::string> names;
  pool.for_each(200, [&](size_t i) {
    char name[16] = {};
    // Linux thread names hold at most 15 characters plus the terminator, hence the 16-byte buffer.
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock(m);
    seen.insert(i);
    names.insert(name);
    if (i % 7 == 0) throw std::runtime_error("one job fails");
  });
  EXPECT_EQ(seen.size(), 200u);
  for (size_t i = 0; i < 200; ++i) EXPECT_EQ(seen.count(i), 1u);
  for (const auto& n : names) EXPECT_TRUE(n.starts_with("analysis-")) << n;
  std::atomic<int> again = 0;
  pool.for_each(5, [&](size_t) { ++again; });
  EXPECT_EQ(again, 5);
}

TEST(Process, CapturesOutputAndStatus) {
  const auto ok = run_program("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
  EXPECT_TRUE(ok.started());
  EXPECT_TRUE(ok.exited);
  EXPECT_EQ(ok.exit_code, 3);
  EXPECT_EQ(ok.out, "out");
  EXPECT_EQ(ok.err, "err");
  EXPECT_FALSE(ok.success());

  const auto missing = run_program("/nonexistent/program", {});
  EXPECT_FALSE(missing.started());
  EXPECT_EQ(missing.start_error, ENOENT);

  // A limit of 100 against a five-second sleep, so the child must be stopped and reported as timed
  // out.
  const auto slow = run_program("/bin/sleep", {"5"}, 100);
  EXPECT_TRUE(slow.timed_out);
  EXPECT_FALSE(slow.success());

  // 300000 bytes on each stream is far above a default 64 KiB Linux pipe, so the run finishes only
  // if both streams are drained while the child runs.
  const auto big = run_program("/bin/sh", {"-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"});
  EXPECT_EQ(big.out.size(), 300000u);
  EXPECT_EQ(big.err.size(), 300000u);
}

}  // namespace
}  // namespace solvane
