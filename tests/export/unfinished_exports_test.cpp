// Exports that do not finish leave nothing behind: a failed one removes what it wrote at once, one
// the process did not survive is cleaned up from its record at the next start.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "export/kit_export.h"
#include "export/pending_exports.h"
#include "export_fixture.h"
#include "platform/regular_file.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class UnfinishedExport : public ::testing::Test {
 protected:
  UnfinishedExport() : lib((fs::create_directories(tmp / "data"), tmp / "data")) {}

  // A kit of `count` files of `size` bytes each.
  std::int64_t kit(int count, size_t size) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < count; ++i) {
      const fs::path p = tmp / ("src/" + std::to_string(i) + ".jpg");
      write_file(p, std::string(size, static_cast<char>('a' + i)));
      ids.push_back(lib.add_texture({p.string(), "T" + std::to_string(i), {}, {}, {}, {}}));
    }
    return lib.add_kit("K", "", "{n} {title}", ids);
  }

  std::expected<std::string, std::string> run(std::int64_t id, const ExportOptions& options) {
    return export_kit_job(log.emitter(), lib.db, id, options, records);
  }

  testing::TempDir tmp;
  fs::path records = tmp / "data/pending-exports";
  fs::path out = tmp / "out";
  testing::ExportLibrary lib;
  testing::EventLog log;
};

TEST_F(UnfinishedExport, AFailedExportRemovesWhatItWrote) {
  const auto id = kit(4, 1000);
  fs::create_directories(out / "K.zip");  // a folder where the archive should go
  write_file(out / "K.zip/inside", "kept");
  const auto before = listing(out);
  struct Case {
    std::string name;
    bool zip;
    std::string dest;
    std::function<void()> fault;
    std::string error;
  };
  const fs::path third = tmp / "src/2.jpg";
  const std::vector<Case> cases = {
      {"zip to a folder", true, (out / "K.zip").string(), [] {}, "Is a directory (os error 21)"},
      {"zip, a member became a folder", true, (out / "new.zip").string(),
       [&] { fs::remove(third), fs::create_directory(third); }, "Is a directory (os error 21)"},
      {"zip, a member became a FIFO", true, (out / "new.zip").string(),
       [&] { fs::remove_all(third), testing::make_fifo(third); }, std::string(NOT_A_REGULAR_FILE)},
      {"folder, a member became a folder", false, (out / "New").string(),
       [&] { fs::remove_all(third), fs::create_directory(third); }, "Is a directory (os error 21)"},
      {"folder, a member became a FIFO", false, (out / "New").string(),
       [&] { fs::remove_all(third), testing::make_fifo(third); }, std::string(NOT_A_REGULAR_FILE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault();
    std::expected<std::string, std::string> result;
    ASSERT_TRUE(testing::ends_promptly([&] { result = run(id, {c.dest, c.zip, true}); }, third));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(listing(out), before);
    EXPECT_EQ(read_file(out / "K.zip/inside"), "kept");
    EXPECT_EQ(listing(records), std::vector<std::string>{});
  }
}

// The export runs in a child process whose progress events arrive through a pipe, so that the
// kill lands while the export is writing: during the first file, or after the first, second or
// third of four.
TEST_F(UnfinishedExport, LeftoversOfAKilledExportAreRemovedAtTheNextStart) {
  const auto id = kit(4, 2 << 20);
  fs::create_directories(out);
  for (const bool zip : {true, false}) {
    for (int after_events = 0; after_events <= 3; ++after_events) {
      SCOPED_TRACE((zip ? "zip, killed after " : "folder, killed after ") + std::to_string(after_events) + " files");
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      const std::string dest = (out / (zip ? "K.zip" : "K")).string();
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(fds[0]);
        auto db = make_shared_locked<db::Connection>(db::open_library(tmp / "data"));
        // Stops at the event after which it is to be killed, so the kill cannot come too late.
        const EventEmitter emit = [fd = fds[1], left = std::max(after_events, 1)](std::string_view,
                                                                                  std::string) mutable {
          (void)!::write(fd, "e", 1);
          if (--left == 0) ::pause();
        };
        (void)export_kit_job(emit, db, id, {dest, zip, true}, records);
        ::_exit(0);
      }
      ::close(fds[1]);
      char c;
      for (int i = 0; i < after_events; ++i) ASSERT_EQ(::read(fds[0], &c, 1), 1);
      if (after_events == 0) {  // killed while the first file is written
        ASSERT_TRUE(testing::eventually([&] { return listing(out).size() == 1; }));
      }
      ::kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ::close(fds[0]);
      ASSERT_TRUE(WIFSIGNALED(status));

      // The part file or folder is there, and nothing under the final name.
      EXPECT_EQ(listing(out), std::vector<std::string>{zip ? "K.zip.part" : "K.part"});
      EXPECT_EQ(listing(records).size(), 1u);
      remove_export_leftovers(records);
      EXPECT_EQ(listing(out), std::vector<std::string>{});
      EXPECT_EQ(listing(records), std::vector<std::string>{});
    }
  }
  // A finished export is left as it is.
  ASSERT_TRUE(run(id, {(out / "K").string(), false, true}));
  remove_export_leftovers(records);
  EXPECT_EQ(listing(out / "K").size(), 5u);
}

TEST_F(UnfinishedExport, CleanUpSparesRunningExportsAndFilesThatReplacedALeftover) {
  fs::create_directories(out);
  const fs::path running_part = out / "running.zip.part";
  PendingExport running(records);
  {
    const int fd = ::open(running_part.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    running.zip_part(running_part, fd);
    ::close(fd);
  }

  // An export recorded in a process that ended without removing its record, whose part file
  // was then replaced by another file of the same name.
  const fs::path replaced = out / "old.zip.part";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto* pending = new PendingExport(records);  // never destroyed: the record stays
    const int fd = ::open(replaced.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    pending->zip_part(replaced, fd);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_EQ(listing(records).size(), 2u);
  fs::remove(replaced);
  write_file(replaced, "someone else's");

  remove_export_leftovers(records);
  EXPECT_TRUE(fs::exists(running_part));
  EXPECT_EQ(read_file(replaced), "someone else's");
  EXPECT_EQ(listing(records).size(), 1u);  // the running export's own
}

}  // namespace
}  // namespace solvane
