// Tidying up after earlier runs once the library is shown: export leftovers, cached copies whose
// texture is gone, and textures whose cached copies are gone.
#include "app/upkeep.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <thread>

#include "app/setup.h"
#include "commands/texture_commands.h"
#include "db/library.h"
#include "export/pending_exports.h"
#include "imaging/cache_upkeep.h"
#include "imaging/scaled_copy.h"
#include "support/test_support.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

std::string hash_of(char c) { return std::string(64, c); }

class Upkeep : public ::testing::Test {
 protected:
  // An analysed texture whose copies are named in its row (the files are not written).
  std::int64_t add_done(db::Connection& conn, const fs::path& file, const std::string& hash,
                        const std::string& state = "done", int missing = 0) {
    conn.prepare("INSERT INTO textures (path, hash, title, file_name, format, file_size, imported_at, "
                 "analysis_state, missing, thumb, preview) VALUES (?1, ?2, 't', 'f', 'PNG', 1, 1, ?3, ?4, ?5, ?6)")
        .bind(1, file.native())
        .bind(2, hash)
        .bind(3, state)
        .bind(4, missing)
        .bind(5, (cache / "thumbs" / (hash + ".jpg")).native())
        .bind(6, (cache / "previews" / (hash + ".jpg")).native())
        .run();
    return conn.last_insert_rowid();
  }

  void write_copies(const std::string& hash, const std::string& ext = ".jpg") {
    write_file(cache / "thumbs" / (hash + ext), "thumb " + hash);
    write_file(cache / "previews" / (hash + ext), "preview " + hash);
  }

  testing::TempDir dir;
  fs::path data = (fs::create_directories(dir / "data"), dir / "data");
  fs::path cache = data / "cache";
};

TEST_F(Upkeep, OrphanedCopiesAreRemovedAndEverythingElseKept) {
  auto db = make_shared_locked<db::Connection>(db::open_library(data));
  add_done(*db->lock(), dir / "kept.png", hash_of('a'));
  write_copies(hash_of('a'));
  write_copies(hash_of('a'), ".png");  // the other verdict's copy of a texture that exists
  write_copies(hash_of('b'));          // a removal the process did not survive
  write_copies(hash_of('c'), ".png");
  write_file(cache / "thumbs" / "notes.txt", "not a copy");
  write_file(cache / "thumbs" / (hash_of('B') + ".jpg"), "upper-case: not a name the cache gives");
  write_file(cache / "test" / (hash_of('d') + ".jpg"), "a prepared test image");

  EXPECT_EQ(remove_orphaned_copies(db, cache), 4u);
  for (const char* folder : {"thumbs", "previews"}) {
    EXPECT_TRUE(fs::exists(cache / folder / (hash_of('a') + ".jpg")));
    EXPECT_TRUE(fs::exists(cache / folder / (hash_of('a') + ".png")));
    EXPECT_FALSE(fs::exists(cache / folder / (hash_of('b') + ".jpg")));
    EXPECT_FALSE(fs::exists(cache / folder / (hash_of('c') + ".png")));
  }
  EXPECT_TRUE(fs::exists(cache / "thumbs" / "notes.txt"));
  EXPECT_TRUE(fs::exists(cache / "thumbs" / (hash_of('B') + ".jpg")));
  EXPECT_TRUE(fs::exists(cache / "test" / (hash_of('d') + ".jpg")));
  // No cache folder at all: nothing to do.
  EXPECT_EQ(remove_orphaned_copies(db, dir / "nowhere"), 0u);
}

TEST_F(Upkeep, TexturesWhoseCopiesAreGoneAreFound) {
  auto db = make_shared_locked<db::Connection>(db::open_library(data));
  std::int64_t whole, no_thumb, no_preview;
  {
    auto conn = db->lock();
    whole = add_done(*conn, dir / "1.png", hash_of('1'));
    no_thumb = add_done(*conn, dir / "2.png", hash_of('2'));
    no_preview = add_done(*conn, dir / "3.png", hash_of('3'));
    add_done(*conn, dir / "4.png", hash_of('4'), "pending");  // re-queued at start anyway
    add_done(*conn, dir / "5.png", hash_of('5'), "error");    // had no copies to lose
    add_done(*conn, dir / "6.png", hash_of('6'), "done", 1);  // its file is missing: cannot be made
  }
  write_copies(hash_of('1'));
  write_copies(hash_of('2'));
  write_copies(hash_of('3'));
  fs::remove(cache / "thumbs" / (hash_of('2') + ".jpg"));
  fs::remove(cache / "previews" / (hash_of('3') + ".jpg"));
  EXPECT_EQ(textures_missing_copies(db), (std::vector<std::int64_t>{no_thumb, no_preview}));

  // A tile asking for a copy: only an analysed texture's own missing copy counts.
  const auto asked = [&](const fs::path& p) { return texture_missing_copy(db, cache, p); };
  EXPECT_EQ(asked(cache / "thumbs" / (hash_of('2') + ".jpg")), no_thumb);
  EXPECT_EQ(asked(cache / "previews" / (hash_of('3') + ".jpg")), no_preview);
  EXPECT_EQ(asked(cache / "thumbs/../previews" / (hash_of('3') + ".jpg")), no_preview);
  EXPECT_EQ(asked(cache / "thumbs" / (hash_of('1') + ".png")), std::nullopt);  // its copies are there
  EXPECT_EQ(asked(cache / "thumbs" / (hash_of('4') + ".jpg")), std::nullopt);  // not analysed yet
  EXPECT_EQ(asked(cache / "thumbs" / (hash_of('9') + ".jpg")), std::nullopt);  // no such texture
  EXPECT_EQ(asked(dir / "elsewhere" / (hash_of('2') + ".jpg")), std::nullopt);
  EXPECT_EQ(asked(cache / "thumbs" / "2.jpg"), std::nullopt);
  (void)whole;

  // Through the shell's hook: queued once, however often the tile asks.
  auto [tx, rx] = make_channel<ImportRequest>();
  const AppState state{data, cache, db, tx, make_shared_locked<ImportStatus>(), make_shared_locked<DirtyIds>(), {}};
  for (int i = 0; i < 3; ++i) cached_copy_not_found(state, cache / "thumbs" / (hash_of('2') + ".jpg"));
  const auto request = rx.recv();
  ASSERT_TRUE(request);
  EXPECT_EQ(std::get<Analyze>(*request).ids, std::vector<std::int64_t>{no_thumb});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(rx.try_recv());
}

// A removal of many textures killed while it deletes their cached copies (the rows are
// committed first) leaves copies of textures that no longer exist; the upkeep removes them.
TEST_F(Upkeep, CopiesLeftByAKilledRemovalAreRemoved) {
  constexpr int COUNT = 1500;
  for (const int delay_ms : {0, 10, 40}) {
    SCOPED_TRACE(delay_ms);
    fs::remove_all(data);
    fs::create_directories(data);
    auto db = make_shared_locked<db::Connection>(db::open_library(data));
    std::vector<std::int64_t> ids;
    {
      auto conn = db->lock();
      db::Transaction tx(*conn);
      for (int i = 0; i < COUNT; ++i) {
        char hash[65];
        std::snprintf(hash, sizeof hash, "%064x", i);
        ids.push_back(add_done(*conn, dir / "src.png", hash));
        write_copies(hash);
      }
      tx.commit();
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto own = make_shared_locked<db::Connection>(db::open_library(data));
      AppState state{data, cache, own, {}, make_shared_locked<ImportStatus>(), make_shared_locked<DirtyIds>(), {}};
      nlohmann::json args = {{"ids", ids}};
      (void)remove_textures(Invocation{"remove_textures", args, nullptr}, state);
      ::_exit(0);
    }
    // Killed once the rows are gone, while the files are being deleted.
    ASSERT_TRUE(testing::eventually([&] {
      auto conn = db->lock();
      auto q = conn->prepare("SELECT count(*) FROM textures");
      return q.step() && q.get_i64(0) == 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    const auto copies = [&] {
      return std::distance(fs::directory_iterator(cache / "thumbs"), {}) +
             std::distance(fs::directory_iterator(cache / "previews"), {});
    };
    const auto left = copies();
    if (WIFSIGNALED(status)) {
      EXPECT_GT(left, 0);  // the fault this mends
    }
    EXPECT_EQ(remove_orphaned_copies(db, cache), static_cast<std::size_t>(left));
    EXPECT_EQ(copies(), 0);
  }
}

// A PNG of noise at `base`.png.
fs::path write_image(const fs::path& base, unsigned seed) {
  Image img{48, 32, PixelLayout::Rgb8, std::vector<std::uint8_t>(48 * 32 * 3)};
  std::mt19937 rng(seed);
  for (auto& b : img.data) b = static_cast<std::uint8_t>(rng());
  return *save_scaled_copy(img, 64, true, base, 90);
}

TEST_F(Upkeep, OnceTheLibraryIsShownTheNextStartTidiesUp) {
  const fs::path image = write_image(dir / "src/plate", 1);
  {
    db::Connection conn = db::open_library(data);
    add_done(conn, image, hash_of('e'));  // its copies were deleted with the cache folder
    add_done(conn, dir / "gone.png", hash_of('f'));
  }
  write_copies(hash_of('f'));
  write_copies(hash_of('0'));  // a texture removed in a run that was killed

  // An export killed while writing, in a child process that never removes its record.
  const fs::path part = dir / "out/Kit.zip.part";
  fs::create_directories(part.parent_path());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto* pending = new PendingExport(pending_exports_dir(data));
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    pending->zip_part(part, fd);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);

  Shell shell;
  testing::EventLog log;
  testing::init_fake_shell(shell, data, log);
  ASSERT_TRUE(setup(shell).has_value());
  const auto state = shell.state.get();
  ASSERT_TRUE(state);

  // Nothing before the page has its list.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(fs::exists(part));
  EXPECT_TRUE(fs::exists(cache / "thumbs" / (hash_of('0') + ".jpg")));
  state->library_shown->open();

  const auto thumb_of_e = [&] {
    auto conn = state->db->lock();
    auto q = conn->prepare("SELECT analysis_state, thumb FROM textures WHERE hash = ?1");
    q.bind(1, hash_of('e'));
    q.step();
    return q.get_text(0) + " " + q.get_opt_text(1).value_or("");
  };
  ASSERT_TRUE(testing::eventually([&] {
    return !fs::exists(part) && !fs::exists(cache / "thumbs" / (hash_of('0') + ".jpg")) &&
           fs::exists(cache / "thumbs" / (hash_of('e') + ".jpg"));
  }));
  EXPECT_TRUE(testing::eventually([&] { return thumb_of_e().starts_with("done "); }));
  EXPECT_TRUE(fs::exists(cache / "previews" / (hash_of('e') + ".jpg")));
  EXPECT_FALSE(fs::exists(cache / "previews" / (hash_of('0') + ".jpg")));
  EXPECT_EQ(read_file(cache / "thumbs" / (hash_of('f') + ".jpg")), "thumb " + hash_of('f'));
  EXPECT_TRUE(fs::is_empty(pending_exports_dir(data)));
}

}  // namespace
}  // namespace solvane
