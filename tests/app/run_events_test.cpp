/*
 * Checks three run events in turn: a file URL becoming a local path, an open request becoming one
 * queued import, and the end of the run emptying the library's write-ahead log without losing
 * rows. Each test builds its own Shell, channel and folder, so they share no state.
 */
#include "app/run_events.h"

#include <gtest/gtest.h>

#include "app/setup.h"
#include "support/test_support.h"

namespace solvane {
namespace {

TEST(RunEvents, FileUrlsBecomePaths) {
  // "%FF" must come out as the raw byte, not as UTF-8, and a "%" without two hex digits after it
  // stays as written.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"file:///Users/a/Dust%2001.png", "/Users/a/Dust 01.png"},
      {"file://localhost/a/b.png", "/a/b.png"},
      {"file://LOCALHOST/a/b.png", "/a/b.png"},
      {"file:///a/%E6%97%A5.png", "/a/日.png"},
      {"file:///a/%FF.png", "/a/\xFF.png"},
      {"file:///a/b.png?x=1#frag", "/a/b.png"},
      {"file:///a/100%.png", "/a/100%.png"},
      {"file://server/share/a.png", std::nullopt},
      {"file:relative.png", std::nullopt},
      {"file:///a/%00.png", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [url, expected] : cases) {
    const auto got = file_url_to_path(url);
    if (expected) {
      // This is an ASSERT so that the dereference below never runs on an empty result.
      ASSERT_TRUE(got.has_value()) << url;
      EXPECT_EQ(got->native(), *expected) << url;
    } else {
      EXPECT_FALSE(got.has_value()) << url;
    }
  }
}

TEST(RunEvents, OneOpenRequestQueuesOneImportInUrlOrder) {
  Shell shell;
  auto [tx, rx] = make_channel<ImportRequest>();
  // Before set-up registered AppState: dropped.
  on_open_urls(shell, {"file:///a.png"});
  shell.state.manage(std::make_shared<AppState>(AppState{"/d", "/d/cache", nullptr, tx, nullptr, nullptr}));

  on_open_urls(shell, {"file:///x/b.png", "https://example.org/c.png", "file:///x/a.png"});
  on_open_urls(shell, {"file://host/only.png"});  // every URL skipped: nothing queued

  auto first = rx.try_recv();
  ASSERT_TRUE(first.has_value());
  const auto* import = std::get_if<Import>(&*first);
  ASSERT_TRUE(import);
  EXPECT_EQ(import->paths, (std::vector<std::filesystem::path>{"/x/b.png", "/x/a.png"}));
  // Neither the open before set-up nor the call whose only URL was skipped left anything on the
  // channel.
  EXPECT_FALSE(rx.try_recv().has_value());
}

TEST(RunEvents, TheEndOfTheRunLeavesTheLibraryLogEmpty) {
  testing::TempDir dir;
  Shell shell;
  testing::EventLog log;
  on_exit(shell);  // nothing registered yet: nothing to do
  testing::init_fake_shell(shell, dir / "data", log);
  ASSERT_TRUE(setup(shell).has_value());
  auto state = shell.state.get();
  {
    auto conn = state->db->lock();
    db::Transaction tx(*conn);
    db::Statement put = conn->prepare("INSERT INTO settings(key, value) VALUES (?1, ?2)");
    // 3000 rows of 2000 bytes, about 6,000,000 bytes, go in one transaction, so they stay in the
    // WAL until a checkpoint.
    for (int i = 0; i < 3000; ++i) {
      put.reset();
      put.bind(1, std::to_string(i)).bind(2, std::string(2000, 'v')).run();
    }
    tx.commit();
  }
  const auto wal = dir / "data/library.sqlite-wal";
  EXPECT_GT(std::filesystem::file_size(wal), 6'000'000u);
  on_exit(shell);
  // The WAL must shrink to zero bytes, not merely be checkpointed.
  EXPECT_EQ(std::filesystem::file_size(wal), 0u);
  // Nothing is lost: a connection of its own reads every row from the file.
  db::Connection other = db::Connection::open(dir / "data/library.sqlite");
  db::Statement count = other.prepare("SELECT count(*) FROM settings");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.get_i64(0), 3000);
}

}  // namespace
}  // namespace solvane
