#include "db/library.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "db/wal_checkpointer.h"
#include "support/test_support.h"

namespace solvane::db {
namespace {

namespace fs = std::filesystem;
using solvane::testing::TempDir;
using solvane::testing::write_file;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(Library, OpenCreatesSchemaAndSettings) {
  TempDir dir;
  Connection conn = open_library(dir.path());
  EXPECT_TRUE(fs::exists(dir / "library.sqlite"));

  std::set<std::string> objects;
  Statement s = conn.prepare("SELECT type || ':' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
  while (s.step()) objects.insert(s.get_text(0));
  const std::set<std::string> expected = {"table:textures",
                                          "table:tags",
                                          "table:collections",
                                          "table:collection_textures",
                                          "table:kits",
                                          "table:kit_textures",
                                          "table:settings",
                                          "index:textures_imported",
                                          "index:textures_state",
                                          "index:tags_tag",
                                          "index:collection_textures_texture",
                                          "index:kit_textures_texture",
                                          "table:analysis_attempts"};
  EXPECT_EQ(objects, expected);

  auto pragma = [&](const char* sql) {
    Statement p = conn.prepare(sql);
    EXPECT_TRUE(p.step());
    return *p.get_raw_text(0);
  };
  EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma("PRAGMA synchronous"), "1");
  EXPECT_EQ(pragma("PRAGMA foreign_keys"), "1");
  EXPECT_EQ(pragma("PRAGMA user_version"), "1");
  EXPECT_EQ(SCHEMA.size(), 2499u);
  EXPECT_EQ(SCHEMA.front(), '\n');
  EXPECT_EQ(SCHEMA.back(), '\n');
}

TEST(Library, ExistingLibrariesGainTheMembershipIndexes) {
  TempDir dir;
  {
    Connection conn = Connection::open(dir / "library.sqlite");
    conn.exec(SCHEMA);
    conn.exec("PRAGMA user_version = 1");
  }
  Connection conn = open_library(dir.path());
  // A texture's memberships are found through an index, not by scanning the tables once per
  // texture: in the list query and in the cascades of a texture's deletion.
  auto plan = [&](const std::string& sql) {
    std::string out;
    Statement s = conn.prepare("EXPLAIN QUERY PLAN " + sql);
    while (s.step()) out += s.get_text(3) + "\n";
    return out;
  };
  const std::string list = plan("SELECT (SELECT group_concat(collection_id, char(31)) FROM collection_textures c"
                                " WHERE c.texture_id = t.id) FROM textures t");
  EXPECT_NE(list.find("SEARCH c USING COVERING INDEX collection_textures_texture (texture_id=?)"), std::string::npos)
      << list;
  EXPECT_NE(plan("DELETE FROM kit_textures WHERE texture_id = 1").find("kit_textures_texture"), std::string::npos);
  EXPECT_NE(plan("DELETE FROM collection_textures WHERE texture_id = 1").find("collection_textures_texture"),
            std::string::npos);
}

TEST(Library, ExistingTablesAreNeverAltered) {
  TempDir dir;
  {
    Connection conn = Connection::open(dir / "library.sqlite");
    conn.exec("CREATE TABLE textures (id INTEGER PRIMARY KEY, path TEXT NOT NULL, imported_at INTEGER,"
              " analysis_state TEXT)");
  }
  Connection conn = open_library(dir.path());
  EXPECT_THROW(conn.exec("UPDATE textures SET notes = 'x'"), DbError);
  conn.exec("INSERT INTO kits(name, created_at, updated_at) VALUES ('k', 1, 1)");
}

TEST(Library, TheLogIsCopiedBackIntoTheFileAfterLargeCommits) {
  TempDir dir;
  const fs::path file = dir / "library.sqlite";
  Connection conn = open_library(dir.path());
  const auto start_size = fs::file_size(file);
  // Four commits of 2 MB each, every one past the log's checkpoint size.
  const std::string value(2000, 'v');
  for (int commit = 0; commit < 4; ++commit) {
    Transaction tx(conn);
    Statement put = conn.prepare("INSERT INTO settings(key, value) VALUES (?1, ?2)");
    for (int i = 0; i < 1000; ++i) {
      put.reset();
      put.bind(1, std::to_string(commit) + "/" + std::to_string(i)).bind(2, value).run();
    }
    tx.commit();
  }
  // Copied by the connection's checkpointer, which runs beside it.
  for (int wait = 0; wait < 200 && fs::file_size(file) < start_size + 8'000'000; ++wait) usleep(50'000);
  EXPECT_GE(fs::file_size(file), start_size + 8'000'000);
  Statement count = conn.prepare("SELECT count(*) FROM settings WHERE key LIKE '3/%'");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.get_i64(0), 1000);
}

// Commits 8 MB of settings in one transaction: the log grows past that.
void write_large_commit(Connection& conn) {
  const std::string value(2000, 'v');
  Transaction tx(conn);
  Statement put = conn.prepare("INSERT OR REPLACE INTO settings(key, value) VALUES (?1, ?2)");
  for (int i = 0; i < 4000; ++i) {
    put.reset();
    put.bind(1, std::to_string(i)).bind(2, value).run();
  }
  tx.commit();
}

TEST(Library, TheLogIsTruncatedOnceTheLibraryIsIdle) {
  TempDir dir;
  const fs::path log = dir / "library.sqlite-wal";
  Connection conn = open_library(dir.path(), std::chrono::milliseconds(200));
  write_large_commit(conn);
  EXPECT_GE(fs::file_size(log), 8'000'000u);
  EXPECT_TRUE(solvane::testing::eventually([&] { return fs::file_size(log) == 0; }, std::chrono::seconds(10)));
  // The rows are in the file, and writing goes on as before.
  Statement count = conn.prepare("SELECT count(*) FROM settings");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.get_i64(0), 4000);
  count.reset();
  conn.exec("INSERT INTO settings(key, value) VALUES ('after', 'x')");
  EXPECT_TRUE(solvane::testing::eventually([&] { return fs::file_size(log) == 0; }, std::chrono::seconds(10)));
}

TEST(Library, TheLogStaysWhileCommitsKeepComingAndWhileAReaderHoldsIt) {
  TempDir dir;
  const fs::path log = dir / "library.sqlite-wal";
  Connection conn = open_library(dir.path(), std::chrono::milliseconds(300));
  write_large_commit(conn);
  // A commit every 100 ms: never a quiet period of 300 ms.
  for (int i = 0; i < 8; ++i) {
    conn.exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('tick', 'x')");
    usleep(100'000);
    EXPECT_GT(fs::file_size(log), 0u);
  }
  // Another connection in the middle of a read keeps the log; once it ends, the log goes.
  Connection reader = Connection::open(dir / "library.sqlite");
  reader.exec("BEGIN");
  Statement read = reader.prepare("SELECT count(*) FROM settings");
  ASSERT_TRUE(read.step());
  usleep(900'000);
  EXPECT_GT(fs::file_size(log), 0u);
  read.reset();
  reader.exec("COMMIT");
  conn.exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('tick', 'y')");
  EXPECT_TRUE(solvane::testing::eventually([&] { return fs::file_size(log) == 0; }, std::chrono::seconds(10)));
}

TEST(Library, TruncatingTheLogEmptiesItAtOnce) {
  TempDir dir;
  Connection conn = open_library(dir.path());
  write_large_commit(conn);
  EXPECT_TRUE(truncate_log(conn));
  EXPECT_EQ(fs::file_size(dir / "library.sqlite-wal"), 0u);
  Statement count = conn.prepare("SELECT count(*) FROM settings");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.get_i64(0), 4000);
}

TEST(Library, OpenFailsWithSqliteText) {
  TempDir dir;
  fs::create_directories(dir / "library.sqlite");  // a folder in the way
  try {
    open_library(dir.path());
    FAIL() << "expected a failure";
  } catch (const DbError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

TEST(Backups, FirstStartCopiesAndSameDayDoesNothing) {
  TempDir dir;
  Connection conn = open_library(dir.path());
  conn.exec("INSERT INTO settings(key, value) VALUES ('theme', 'dark')");
  backup_library(conn, dir.path(), "2026-01-10");
  const fs::path copy = dir / "backups/library-2026-01-10.sqlite";
  ASSERT_TRUE(fs::exists(copy));
  {
    Connection c = Connection::open(copy);
    Statement s = c.prepare("SELECT value FROM settings WHERE key = 'theme'");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.get_text(0), "dark");
  }
  // More than seven files, same day again: no copy, no pruning.
  for (int d = 1; d <= 9; ++d) write_file(dir / ("backups/library-2025-12-0" + std::to_string(d) + ".sqlite"), "x");
  backup_library(conn, dir.path(), "2026-01-10");
  EXPECT_EQ(names_in(dir / "backups").size(), 10u);
}

TEST(Backups, PruningKeepsTheSevenGreatestSqliteNames) {
  TempDir dir;
  Connection conn = open_library(dir.path());
  const fs::path b = dir / "backups";
  for (int d = 1; d <= 7; ++d) write_file(b / ("library-2026-01-0" + std::to_string(d) + ".sqlite"), "x");
  write_file(b / "a.sqlite", "x");
  write_file(b / "zz.sqlite", "x");
  write_file(b / "old.SQLITE", "x");
  write_file(b / "library-2020-01-01.sqlite-wal", "x");
  write_file(b / ".sqlite", "x");
  fs::create_directories(b / "folder.sqlite");

  backup_library(conn, dir.path(), "2026-01-08");

  // Eleven "*.sqlite" entries sorted by name: a, folder, 01 ... 08, zz. The four smallest are
  // deleted; the folder cannot be deleted as a file but still counts as removed.
  const std::set<std::string> expected = {"folder.sqlite",
                                          "library-2026-01-03.sqlite",
                                          "library-2026-01-04.sqlite",
                                          "library-2026-01-05.sqlite",
                                          "library-2026-01-06.sqlite",
                                          "library-2026-01-07.sqlite",
                                          "library-2026-01-08.sqlite",
                                          "zz.sqlite",
                                          "old.SQLITE",
                                          "library-2020-01-01.sqlite-wal",
                                          ".sqlite"};
  EXPECT_EQ(names_in(b), expected);
}

// Runs one start's backup in a child process whose files may not grow past 16 KiB: the copy
// fails part-way. With `killed`, the size limit's signal ends the child during the copy (as a
// kill would); otherwise the write fails and the backup step goes on.
void backup_with_file_size_limit(const fs::path& data_dir, const std::string& today, bool killed) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Connection conn = open_library(data_dir);
    if (!killed) signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    backup_library(conn, data_dir, today);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (killed) {
    ASSERT_TRUE(WIFSIGNALED(status));
  } else {
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(Backups, ACopyCutShortNeverStandsAsTheDaysBackup) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed during the copy" : "the copy fails");
    TempDir dir;
    const fs::path b = dir / "backups";
    {
      Connection conn = open_library(dir.path());
      // Enough rows that the copy is larger than the limit.
      conn.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                " INSERT INTO settings SELECT 'key' || i, printf('%.100c', 'x') FROM n");
    }
    for (int d = 1; d <= 9; ++d) write_file(b / ("library-2026-01-0" + std::to_string(d) + ".sqlite"), "x");

    backup_with_file_size_limit(dir.path(), "2026-02-01", killed);
    EXPECT_FALSE(fs::exists(b / "library-2026-02-01.sqlite"));
    EXPECT_TRUE(fs::exists(b / "library-2026-01-01.sqlite"));  // nothing pruned
    std::set<std::string> left = names_in(b);
    EXPECT_EQ(left.size(), killed ? 11u : 9u);  // a killed copy leaves its file and journal behind

    // The next start clears what is left and makes the day's backup.
    Connection conn = open_library(dir.path());
    backup_library(conn, dir.path(), "2026-02-01");
    left = names_in(b);
    EXPECT_EQ(left.size(), 7u);
    EXPECT_TRUE(left.contains("library-2026-02-01.sqlite"));
    Connection copy = Connection::open(b / "library-2026-02-01.sqlite");
    Statement s = copy.prepare("SELECT count(*) FROM settings");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.get_i64(0), 2000);
  }
}

}  // namespace
}  // namespace solvane::db
