#pragma once
// Shared helpers for the C++ tests: temporary folders, a fake shell, small file writers.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/shell.h"

namespace solvane::testing {

// A fresh folder under the temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `p`, creating parent folders.
void write_file(const std::filesystem::path& p, const std::string& bytes);
std::string read_file(const std::filesystem::path& p);

// Records every emitted event; thread-safe. The emitter keeps the record alive, so background
// threads that outlive a test never write into a destroyed log.
class EventLog {
 public:
  EventEmitter emitter();
  std::vector<std::pair<std::string, std::string>> events() const;
  std::vector<std::string> payloads(const std::string& name) const;
  void clear();
  // Waits until `pred(events())` holds or the time-out passes; returns whether it held.
  bool wait_for(const std::function<bool(const std::vector<std::pair<std::string, std::string>>&)>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  struct Record {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> events;
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

// A shell whose data directory is `data_dir` and whose events go to `log`.
void init_fake_shell(Shell& shell, const std::filesystem::path& data_dir, EventLog& log,
                     std::vector<std::string> args = {"solvane"});

// Makes a FIFO (named pipe) at `p`.
void make_fifo(const std::filesystem::path& p);
// Runs `f` on a thread of its own and returns whether it ended within `limit`. Meanwhile the
// FIFO `fifo` is opened for writing and closed again and again, which releases any reader
// waiting on it, so that a reader stuck there cannot hang the test for ever.
bool ends_promptly(const std::function<void()>& f, const std::filesystem::path& fifo,
                   std::chrono::milliseconds limit = std::chrono::seconds(5));

// Polls `pred` every 10 ms until it holds or the time-out passes.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace solvane::testing
