/*
 * Builds a throwaway library for tests: a database opened inside a temporary folder, a shared set
 * of dirty ids, a shared import status and a three-thread analysis pool, which shares() bundles
 * for the worker. run() starts a real worker thread on a fresh channel, sends it the requests and
 * waits for it to end. After that, rows(), take_dirty() and status reads see settled results.
 * make_image runs ImageMagick's convert to write gradient test images.
 */
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "db/library.h"
#include "platform/process.h"

namespace solvane::testing {

// The database is opened inside dir_, which the header declares before these handles, so the
// temporary folder exists by the time open_library runs. The pool names its three threads
// analysis-0, analysis-1 and analysis-2.
TempLibrary::TempLibrary()
    : db(make_shared_locked<db::Connection>(db::open_library(dir_.path()))),
      dirty_ids(make_shared_locked<DirtyIds>()),
      progress(make_shared_locked<ImportStatus>()),
      pool(std::make_shared<ThreadPool>(3, [](size_t i) { return "analysis-" + std::to_string(i); })) {
  // files/ holds the test inputs, and cache/ is the folder that shares() passes to the worker
  // beside the database.
  std::filesystem::create_directories(files());
  std::filesystem::create_directories(dir_.path() / "cache");
}

ImportShares TempLibrary::shares() const { return ImportShares{db, dir_.path() / "cache", dirty_ids, progress, pool}; }

void TempLibrary::run(std::vector<ImportRequest> requests) const {
  auto [tx, rx] = make_channel<ImportRequest>();
  std::thread worker(run_import_worker, std::move(rx), shares());
  for (auto& request : requests) {
    // A request that is not an Import is read as an Analyze; std::get throws bad_variant_access if
    // it holds anything else.
    if (auto* import = std::get_if<Import>(&request)) enqueue_import(tx, std::move(import->paths));
    else enqueue_analysis(tx, std::move(std::get<Analyze>(request).ids));
  }
  { auto closing = std::move(tx); }  // the last sender gone: the worker drains the queue and ends
  // Joining here makes run synchronous, so a test can read status and rows as soon as run returns.
  worker.join();
}

std::vector<TextureRow> TempLibrary::rows() const {
  std::vector<TextureRow> out;
  auto conn = db->lock();
  auto q = conn->prepare(
      "SELECT id, path, hash, title, file_name, format, width, height, file_size, mtime, imported_at, category, "
      "category_source, missing FROM textures ORDER BY path");
  while (q.step()) {
    TextureRow r;
    r.id = q.get_i64(0);
    r.path = q.get_text(1);
    r.hash = q.get_text(2);
    r.title = q.get_text(3);
    r.file_name = q.get_text(4);
    r.format = q.get_text(5);
    r.width = q.get_opt_i64(6);
    r.height = q.get_opt_i64(7);
    r.file_size = q.get_i64(8);
    r.mtime = q.get_opt_i64(9);
    r.imported_at = q.get_i64(10);
    r.category = q.get_opt_text(11);
    r.category_source = q.get_opt_text(12);
    r.missing = q.get_i64(13);
    out.push_back(std::move(r));
  }
  // One prepared statement serves every row: it is bound to each id, stepped, and then reset so
  // that it can run again. ORDER BY tag keeps r.tags sorted, and every tag is expected to carry
  // the source auto.
  auto tags = conn->prepare("SELECT tag, source FROM tags WHERE texture_id = ?1 ORDER BY tag");
  for (auto& r : out) {
    tags.bind(1, r.id);
    while (tags.step()) {
      EXPECT_EQ(tags.get_text(1), "auto");
      r.tags.push_back(tags.get_text(0));
    }
    tags.reset();
  }
  return out;
}

// Empties the shared set under its lock and returns the ids in ascending order, so a second call
// made straight after returns nothing.
std::vector<std::int64_t> TempLibrary::take_dirty() const {
  auto set = dirty_ids->lock();
  std::vector<std::int64_t> ids(set->begin(), set->end());
  set->clear();
  std::sort(ids.begin(), ids.end());
  return ids;
}

void TempLibrary::exec(const std::string& sql) const { db->lock()->exec(sql); }

void make_image(const std::filesystem::path& file, int width, int height, const std::vector<std::string>& extra,
                const std::string& format) {
  std::filesystem::create_directories(file.parent_path());
  // convert takes the size and the gradient source first, then any extra options, and last the
  // output path with its prefix. For example, format TIFF64: with file /t/a.tif becomes
  // TIFF64:/t/a.tif.
  std::vector<std::string> args = {"-size", std::to_string(width) + "x" + std::to_string(height), "gradient:red-blue"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(format + file.string());
  const auto r = run_program("/usr/bin/convert", args);
  // In a void helper, ASSERT_TRUE only returns from make_image, so the calling test keeps running
  // after a failed convert unless it checks for a fatal failure.
  ASSERT_TRUE(r.success()) << r.err;
}

}  // namespace solvane::testing
