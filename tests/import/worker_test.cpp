// The import worker driven through the queue: what a drop of files and folders imports, the
// request phases, and a whole folder tree end to end with its status events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "library_fixture.h"
#include "names/categories.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using testing::TempLibrary;
using testing::write_file;

constexpr const char* UNSUPPORTED = "Not a supported image (JPG, PNG, TIFF, PSD, WebP, EXR, HEIC\u2026)";

struct DropCase {
  std::string name;
  std::vector<std::string> files;    // created under files/, each with its own contents
  std::vector<std::string> links;    // "link=target" symbolic links under files/
  std::vector<std::string> request;  // paths under files/ given to the import
  std::uint64_t found, added, failed;
  std::vector<std::string> stored;  // stored paths under files/, sorted
  std::vector<std::string> failures;
};

TEST(Worker, DropCases) {
  const std::vector<DropCase> cases = {
      {"hidden file named directly", {".grain.png"}, {}, {".grain.png"}, 1, 1, 0, {".grain.png"}, {}},
      {"hidden file inside a folder", {"d/.grain.png", "d/a.png"}, {}, {"d"}, 1, 1, 0, {"d/a.png"}, {}},
      {"hidden file with a name that is not UTF-8",
       {"d/.\xff"
        "x.png",
        "d/a.png"},
       {},
       {"d"},
       1,
       1,
       0,
       {"d/a.png"},
       {}},
      {"visible file in a hidden folder", {"d/.old/b.png"}, {}, {"d"}, 1, 1, 0, {"d/.old/b.png"}, {}},
      {"symlink named directly", {"real/x.png"}, {"link.png=real/x.png"}, {"link.png"}, 1, 1, 0, {"link.png"}, {}},
      {"symlink inside a folder",
       {"real/x.png"},
       {"d/link.png=../real/x.png", "d/sub=../real"},
       {"d"},
       0,
       0,
       0,
       {},
       {}},
      {"folder named through a symlink", {"real/x.png"}, {"via=real"}, {"via"}, 1, 1, 0, {"via/x.png"}, {}},
      {"text file named directly", {"notes.txt"}, {}, {"notes.txt"}, 1, 0, 1, {}, {"notes.txt"}},
      {"text file inside a folder",
       {"d/notes.txt", "d/README", "d/.jpg", "d/name.", "d/a.tar.gz"},
       {},
       {"d"},
       0,
       0,
       0,
       {},
       {}},
      {"missing path", {}, {}, {"nothing-here.png", "nothing-here"}, 0, 0, 0, {}, {}},
      {"same file twice", {"d/a.png"}, {}, {"d/a.png", "d//a.png", "d/./a.png", "d", "d/"}, 1, 1, 0, {"d/a.png"}, {}},
      {"mixed-case extensions",
       {"PHOTO.JPG", "scan.tIF", "img.HEIF", "x.Png"},
       {},
       {"."},
       4,
       4,
       0,
       {"./PHOTO.JPG", "./img.HEIF", "./scan.tIF", "./x.Png"},
       {}},
      {"empty request", {}, {}, {}, 0, 0, 0, {}, {}},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempLibrary lib;
    const fs::path root = lib.files();
    for (const auto& f : c.files) write_file(root / f, "contents " + std::to_string(++serial));
    for (const auto& l : c.links) {
      const auto eq = l.find('=');
      const fs::path link = root / l.substr(0, eq);
      fs::create_directories(link.parent_path());
      fs::create_symlink(l.substr(eq + 1), link);
    }
    std::vector<fs::path> request;
    for (const auto& r : c.request) request.push_back(root / r);
    lib.import(request);

    const auto s = lib.status();
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.phase, "done");
    EXPECT_EQ(s.found, c.found);
    EXPECT_EQ(s.added, c.added);
    // The files' contents are no images: their analyses fail on the rows, not in the import.
    EXPECT_EQ(s.failed, c.failed);
    EXPECT_EQ(s.duplicates + s.relinked, 0u);
    EXPECT_EQ(s.to_analyze, c.added);
    EXPECT_EQ(s.analyzed, c.added);
    std::vector<std::string> stored;
    for (const auto& row : lib.rows()) stored.push_back(row.path.substr(root.string().size() + 1));
    EXPECT_EQ(stored, c.stored);
    ASSERT_EQ(s.failures.size(), c.failures.size());
    for (std::size_t i = 0; i < c.failures.size(); ++i) {
      EXPECT_EQ(s.failures[i].path, (root / c.failures[i]).string());
      EXPECT_EQ(s.failures[i].reason, UNSUPPORTED);
    }
  }
}

// Files are handed on as the walk finds them, in the order of their paths compared component
// by component; a path named directly inside a named folder is taken where the walk meets it,
// by the rules of a named path (here a hidden file), and once.
TEST(Worker, FilesComeInPathOrderWhileTheWalkGoesOn) {
  TempLibrary lib;
  lib.pool = std::make_shared<ThreadPool>(1, [](size_t) { return std::string("analysis-0"); });
  const fs::path root = lib.files();
  int serial = 0;
  for (const char* f : {"b/x.png", "a.png", "a-b.png", "a/z.png", "a/.h.png", "c.txt", "d/e/f.png"})
    write_file(root / "tree" / f, "contents " + std::to_string(++serial));
  write_file(root / "alone.txt", "text");
  lib.import({root / "tree/b/x.png", root / "tree", root / "alone.txt", root / "tree/a/.h.png", root / "tree/d/e"});

  const auto s = lib.status();
  EXPECT_EQ(s.found, 7u);  // six images and the text file named directly
  EXPECT_EQ(s.added, 6u);
  ASSERT_EQ(s.failures.size(), 1u);
  EXPECT_EQ(s.failures[0].path, (root / "alone.txt").string());
  auto rows = lib.rows();
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  std::vector<std::string> stored;
  for (const auto& row : rows) stored.push_back(row.path.substr((root / "tree").string().size() + 1));
  EXPECT_EQ(stored, (std::vector<std::string>{"a/.h.png", "a/z.png", "a-b.png", "a.png", "b/x.png", "d/e/f.png"}));
}

TEST(Worker, RelativePathsAreStoredAbsolute) {
  TempLibrary lib;
  write_file(lib.files() / "rel" / "smoke.png", "smoke");
  const fs::path cwd = fs::current_path();
  fs::current_path(lib.files());
  lib.import({"rel/smoke.png"});
  fs::current_path(cwd);
  const auto rows = lib.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, (lib.files() / "rel" / "smoke.png").string());
}

// Without a working folder, relative paths cannot be made absolute; a short relative path named
// twice is still imported once.
TEST(Worker, RelativePathsFromAVanishedWorkingFolder) {
  TempLibrary lib;
  write_file(lib.files() / "x" / "a.png", "a");
  const fs::path cwd = fs::current_path();
  fs::create_directories(lib.files() / "gone");
  fs::current_path(lib.files() / "gone");
  fs::remove(lib.files() / "gone");
  lib.import({"../x/a.png", "../x//a.png"});
  fs::current_path(cwd);
  const auto s = lib.status();
  EXPECT_EQ(s.found, 1u);
  EXPECT_EQ(s.added, 1u);
  EXPECT_EQ(s.duplicates, 0u);
  const auto rows = lib.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, "../x/a.png");
}

TEST(Worker, AnalysisRequestsAndRequestOrder) {
  TempLibrary lib;
  write_file(lib.files() / "a.png", "a");
  write_file(lib.files() / "b.png", "b");
  lib.import({lib.files()});
  std::vector<std::int64_t> ids;
  for (const auto& r : lib.rows()) ids.push_back(r.id);
  ASSERT_EQ(ids.size(), 2u);

  // An analysis request has no "adding" phase and never counts files found.
  lib.run({Analyze{ids}});
  auto s = lib.status();
  EXPECT_FALSE(s.active);
  EXPECT_EQ(s.phase, "done");
  EXPECT_EQ(s.found, 0u);
  EXPECT_EQ(s.to_analyze, 2u);
  EXPECT_EQ(s.failed, 0u);
  EXPECT_EQ(s.analyzed, 2u);

  // Requests run one after another; each starts from a reset status.
  lib.run({Analyze{ids}, Import{{lib.files() / "a.png"}}});
  s = lib.status();
  EXPECT_EQ(s.found, 1u);
  EXPECT_EQ(s.duplicates, 1u);
  EXPECT_EQ(s.to_analyze, 0u);
  EXPECT_EQ(s.analyzed, 0u);
}

TEST(Worker, ClosedQueueDropsRequestsSilently) {
  auto [tx, rx] = make_channel<ImportRequest>();
  { auto gone = std::move(rx); }
  enqueue_import(tx, {"/tmp/x.png"});
  enqueue_analysis(tx, {1, 2});
  auto [tx2, rx2] = make_channel<ImportRequest>();
  enqueue_analysis(tx2, {});
  EXPECT_FALSE(rx2.try_recv());
  enqueue_import(tx2, {});
  auto got = rx2.try_recv();
  ASSERT_TRUE(got);
  EXPECT_TRUE(std::get<Import>(*got).paths.empty());
}

// A generated folder tree through the queue into a library, with the status events a
// notifier sends meanwhile.
TEST(Worker, FolderTreeEndToEnd) {
  TempLibrary lib;
  const fs::path tree = lib.files() / "Textures";
  struct Expected {
    std::string path, title, format;
    int width, height;
    std::optional<std::string> category;
    std::vector<std::string> tags;
  };
  const std::vector<Expected> expected = {
      {".cache/Sky_Clouds.gif", "Sky Clouds", "GIF", 12, 10, "Sky", {"sky"}},
      {"Film Burn 01.jpg", "Film Burn 01", "JPG", 40, 30, "Film Burn", {"film-burn", "grain"}},
      {"Rusty_Metal_4K.png", "Rusty Metal", "PNG", 64, 32, "Rust", {"metal", "rust"}},
      {"paper/Concrete Wall seamless.tiff",
       "Concrete Wall Seamless",
       "TIFF",
       20,
       20,
       "Concrete",
       {"concrete", "pattern"}},
      {"paper/deep/er/paper-texture-3000x2000-300dpi.webp", "Paper", "WEBP", 30, 20, "Paper", {"paper"}},
      {"paper/lightLeak4K.bmp", "Light Leak", "BMP", 16, 9, "Light Leak", {"light-leak"}},
      {"x/IMG_1234.tga", "1234", "TGA", 5, 7, std::nullopt, {}},
  };
  for (const auto& e : expected) testing::make_image(tree / e.path, e.width, e.height);
  write_file(tree / "paper" / "notes.txt", "not an image");
  write_file(tree / ".DS_Store.png", "hidden");

  testing::EventLog log;
  std::atomic<bool> stop = false;
  std::thread notifier([&] {
    bool was_active = false;
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      was_active = notify_import_status(log.emitter(), lib.progress, was_active);
    }
  });
  // Holding the database keeps the request busy across a few notifier ticks.
  std::promise<void> held;
  std::thread holder([&] {
    auto conn = lib.db->lock();
    held.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  });
  held.get_future().wait();
  lib.import({tree});
  holder.join();
  ASSERT_TRUE(log.wait_for(
      [](const auto& events) { return !events.empty() && events.back().second.starts_with("{\"active\":false"); }));
  stop = true;
  notifier.join();

  const auto rows = lib.rows();
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(rows[i].path, (tree / expected[i].path).string());
    EXPECT_EQ(rows[i].title, expected[i].title);
    EXPECT_EQ(rows[i].format, expected[i].format);
    EXPECT_EQ(rows[i].width, expected[i].width);
    EXPECT_EQ(rows[i].height, expected[i].height);
    EXPECT_EQ(rows[i].category, expected[i].category);
    EXPECT_EQ(rows[i].category_source, expected[i].category ? std::optional<std::string>("filename") : std::nullopt);
    // The analysis adds tags of its own; the category tags are the import's.
    std::vector<std::string> category_tags;
    for (const auto& tag : rows[i].tags)
      if (std::any_of(CATEGORIES.begin(), CATEGORIES.end(),
                      [&](const Category& c) { return category_tag(c.name) == tag; }))
        category_tags.push_back(tag);
    EXPECT_EQ(category_tags, expected[i].tags);
  }
  EXPECT_EQ(lib.take_dirty().size(), expected.size());

  const auto payloads = log.payloads("import-status");
  ASSERT_GE(payloads.size(), 2u);
  EXPECT_TRUE(std::any_of(payloads.begin(), payloads.end(), [](const std::string& p) {
    return p.starts_with("{\"active\":true,\"phase\":\"adding\",\"found\":7,");
  }));
  EXPECT_EQ(payloads.back(),
            "{\"active\":false,\"phase\":\"done\",\"found\":7,\"added\":7,\"duplicates\":0,\"relinked\":0,"
            "\"failed\":0,\"toAnalyze\":7,\"analyzed\":7,\"failures\":[]}");
  for (std::size_t i = 0; i + 1 < payloads.size(); ++i) EXPECT_TRUE(payloads[i].starts_with("{\"active\":true"));
}

}  // namespace
}  // namespace solvane
