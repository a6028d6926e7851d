/*
 * Shared test helpers: temporary folders, whole-file writes and reads, an event log fed by a
 * shell's emitter, polling with a deadline, and FIFOs. ends_promptly guards calls that could block
 * on a FIFO by releasing the stuck reader after its time limit. The event log's record is held by
 * shared pointer, so the emitter and the log share it.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/temp_files.h"

namespace solvane::testing {

TempDir::TempDir() {
  // A random UUID keeps folders of concurrent tests apart.
  path_ = temp_dir() / ("solvane-test-" + uuid_v4());
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Gives the owner full rights back first, so a test that removed permissions cannot stop the
  // removal; errors are collected in ec and not thrown.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

EventEmitter EventLog::emitter() {
  // The closure holds its own share of the record, so it stays valid however long the emitter is
  // kept.
  return [record = record_](std::string_view name, std::string payload) {
    std::lock_guard lock(record->mutex);
    record->events.emplace_back(std::string(name), std::move(payload));
  };
}

std::vector<std::pair<std::string, std::string>> EventLog::events() const {
  std::lock_guard lock(record_->mutex);
  // Returns a copy made under the lock, so callers can inspect it while other threads go on
  // emitting.
  return record_->events;
}

std::vector<std::string> EventLog::payloads(const std::string& name) const {
  std::vector<std::string> out;
  // Filters the copy, so the lock is not held while comparing names.
  for (auto& [n, p] : events())
    if (n == name) out.push_back(p);
  return out;
}

void EventLog::clear() {
  std::lock_guard lock(record_->mutex);
  record_->events.clear();
}

bool EventLog::wait_for(const std::function<bool(const std::vector<std::pair<std::string, std::string>>&)>& pred,
                        std::chrono::milliseconds timeout) const {
  return eventually([&] { return pred(events()); }, timeout);
}

void init_fake_shell(Shell& shell, const std::filesystem::path& data_dir, EventLog& log,
                     std::vector<std::string> args) {
  shell.app_data_dir = [data_dir] { return std::optional<std::filesystem::path>(data_dir); };
  shell.emit = log.emitter();
  shell.args = std::move(args);
}

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last check after the deadline, so even a zero time-out tests pred once.
  return pred();
}

void make_fifo(const std::filesystem::path& p) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  if (::mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + p.string());
}

bool ends_promptly(const std::function<void()>& f, const std::filesystem::path& fifo, std::chrono::milliseconds limit) {
  std::atomic<bool> done = false;
  std::thread worker([&] {
    f();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Taken before the release loop, so work that was freed from the FIFO still counts as late.
  const bool in_time = done;
  // Release a reader stuck on the FIFO (in its open, or reading it) until the work is over.
  while (!done) {
    // A non-blocking open for writing succeeds only while some reader has the FIFO open; it
    // releases a reader blocked in open, and the close then gives it end of file.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Joining is needed before returning: the worker uses done and f by reference.
  worker.join();
  return in_time;
}

}  // namespace solvane::testing
