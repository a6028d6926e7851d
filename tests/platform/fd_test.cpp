/*
 * Tests the descriptor owner and the read and write loops over real pipes made by Pipe. The
 * UniqueFd tests check that moves and release pass ownership and that close_checked reports errno.
 * The loop tests check that write_all delivers everything to a concurrent reader, that failures
 * come back as errno values, and that read_retry resumes after a signal interrupts it.
 */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "platform/fd.h"

namespace solvane {
namespace {

// F_GETFD fails with -1 only when the number names no open descriptor, so this tells whether a
// handle really closed.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

struct Pipe {
  UniqueFd read_end, write_end;
  Pipe() {
    int fds[2];
    // Both ends are handed to UniqueFd right after creation, so a Pipe closes them when it goes
    // out of scope.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
};

TEST(UniqueFd, OwnsExactlyOneDescriptorThroughMovesAndRelease) {
  Pipe p;
  const int fd = p.read_end.get();
  {
    UniqueFd moved(std::move(p.read_end));
    // A moved-from handle is left empty (-1), so it will not close the descriptor a second time.
    EXPECT_EQ(p.read_end.get(), -1);
    UniqueFd assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.get(), fd);
    EXPECT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));  // closed once, by the last owner

  // After release the handle no longer owns the number, so the caller must close it.
  const int kept = p.write_end.release();
  EXPECT_EQ(p.write_end.get(), -1);
  EXPECT_TRUE(is_open(kept));
  ::close(kept);
}

TEST(UniqueFd, CloseCheckedReportsTheFailureAndEmptiesTheHandle) {
  Pipe p;
  EXPECT_EQ(p.read_end.close_checked(), 0);
  EXPECT_EQ(p.read_end.get(), -1);
  EXPECT_EQ(p.read_end.close_checked(), 0);  // nothing left to close

  ::close(p.write_end.get());  // closed behind the handle's back
  // The descriptor is already gone, so close fails with EBADF, yet the handle is still emptied.
  EXPECT_EQ(p.write_end.close_checked(), EBADF);
  EXPECT_EQ(p.write_end.get(), -1);
}

TEST(FdLoops, WriteAllDeliversEveryByteAcrossShortWrites) {
  Pipe p;
  // Far more than a pipe holds, so the writer is held up and resumes repeatedly.
  std::string data(1 << 20, '\0');
  // Bytes vary along the buffer, so a chunk that is lost, repeated or out of place makes the
  // strings differ.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
  std::string got;
  std::thread reader([&] {
    char buf[7000];
    for (ssize_t n; (n = read_retry(p.read_end.get(), buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  EXPECT_EQ(write_all(p.write_end.get(), data.data(), data.size()), 0);
  // Closing the write end lets the reader's read return 0 and end its loop; without it, join would
  // wait for ever.
  p.write_end.reset();
  reader.join();
  EXPECT_EQ(got, data);
}

TEST(FdLoops, FailuresGiveTheErrno) {
  Pipe p;
  p.read_end.reset();
  // With SIGPIPE ignored, writing to a pipe that has no reader fails with EPIPE instead of killing
  // the test process.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(write_all(p.write_end.get(), "x", 1), EPIPE);
  ::signal(SIGPIPE, previous);
  EXPECT_EQ(write_all(-1, "x", 1), EBADF);
  EXPECT_EQ(write_all(-1, "", 0), 0);  // nothing to write: no call at all

  char c;
  // Cleared first, so the check below proves read_retry itself left EBADF.
  errno = 0;
  EXPECT_EQ(read_retry(-1, &c, 1), -1);
  EXPECT_EQ(errno, EBADF);
}

void on_signal(int) {}

// A read interrupted by a signal (installed without SA_RESTART) is resumed, not reported.
TEST(FdLoops, ReadRetriesWhenInterrupted) {
  // The zeroed struct leaves sa_flags without SA_RESTART, so each signal interrupts the blocked
  // read with EINTR.
  struct sigaction action {};
  action.sa_handler = on_signal;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  Pipe p;
  std::atomic<bool> done = false;
  ssize_t result = 0;
  int error = 0;
  char c = 0;
  std::thread reader([&] {
    result = read_retry(p.read_end.get(), &c, 1);
    error = errno;
    done = true;
  });
  // Up to 20 signals 5 ms apart, stopping early if the reader returns, which it must not do while
  // no byte is there.
  for (int i = 0; i < 20 && !done; ++i) {
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(done);
  // Only this byte lets the retried read finish.
  ASSERT_EQ(::write(p.write_end.get(), "z", 1), 1);
  reader.join();
  EXPECT_EQ(result, 1) << error;
  EXPECT_EQ(c, 'z');
  ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace solvane
