// The library at scale: builds a library of N textures through set-up (each with 6 tags, in 2
// collections and 1 kit, pointing at N small PNG files it writes), then prints what the read
// path, the notifier, removals and an import of the same files cost.
//
//   bench_library --work DIR [--count N] [--only PARTS]
//     PARTS: a comma-separated choice of list, notify, remove, import (default all of them)
//   bench_library --first-list XDG     (run by the above: a start, then the first list_textures)
//
// DIR receives files/ (the PNGs, kept between runs), xdg/ (the list library, an XDG_DATA_HOME
// kept for the window benchmark), xdg-remove/ and xdg-import/; the caller removes it.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/setup.h"
#include "commands/dispatch.h"
#include "db/library.h"
#include "db/texture.h"
#include "db/texture_list.h"
#include "db/dirty_ids.h"
#include "imaging/encoders.h"
#include "import/import_status.h"
#include "names/categories.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using namespace solvane;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

long peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

constexpr const char* WORDS[] = {
    "dust",   "scratches", "light",  "leak",     "film",   "burn",    "grain",   "halftone", "paper", "grunge",
    "concrete", "rust",    "metal",  "wood",     "fabric", "leather", "stone",   "glass",    "smoke", "fire",
    "bokeh",  "sky",       "paint",  "ink",      "pattern", "vintage", "old",    "worn",     "rough", "soft",
    "dark",   "bright",    "warm",   "cold",     "heavy",  "subtle",  "organic", "scan",     "macro", "detail"};
constexpr size_t WORD_COUNT = std::size(WORDS);

constexpr const char* TAGS[] = {
    "dark-base", "light-base", "mono",    "colorful", "seamless", "grunge", "dust",    "scratches", "paper",
    "film",      "vintage",    "texture", "overlay",  "warm",     "cool",   "subtle",  "heavy",     "soft",
    "rust",      "metal",      "wood",    "stone",    "bokeh",    "sky",    "fire",    "smoke",     "glass",
    "client-a",  "client-b",   "2024",    "favorite", "todo",     "print",  "web",     "high-res",  "scan"};
constexpr const char* TONES[] = {"dark", "light", "mid", "clear"};
constexpr const char* BLENDS[] = {"normal", "screen", "multiply", "overlay", "soft-light"};

constexpr int COLLECTIONS = 24;
constexpr int KITS = 60;
constexpr int PER_FOLDER = 1000;

// A unique 32x32 RGBA texture: noise around a colour of its own.
Image small_texture(std::uint32_t seed) {
  Image img{32, 32, PixelLayout::Rgba8, std::vector<std::uint8_t>(32 * 32 * 4)};
  std::minstd_rand rng(seed * 2654435761u + 1);
  const int r = rng() % 256, g = rng() % 256, b = rng() % 256;
  for (size_t i = 0; i < 32 * 32; ++i) {
    const int n = static_cast<int>(rng() % 64) - 32;
    img.data[i * 4 + 0] = static_cast<std::uint8_t>(std::clamp(r + n, 0, 255));
    img.data[i * 4 + 1] = static_cast<std::uint8_t>(std::clamp(g + n, 0, 255));
    img.data[i * 4 + 2] = static_cast<std::uint8_t>(std::clamp(b + n, 0, 255));
    img.data[i * 4 + 3] = 255;
  }
  // The index in the first pixels keeps every file's content (and hash) distinct.
  for (int k = 0; k < 4; ++k) img.data[k * 4] = static_cast<std::uint8_t>(seed >> (8 * k));
  return img;
}

std::string file_stem(size_t i) {
  std::minstd_rand rng(static_cast<std::uint32_t>(i) + 7);
  std::string stem = WORDS[rng() % WORD_COUNT];
  stem += "_";
  stem += WORDS[rng() % WORD_COUNT];
  char num[32];
  std::snprintf(num, sizeof num, "_%s_%05zu", (rng() % 3 == 0) ? "4k" : "scan", i);
  return stem + num;
}

fs::path file_path(const fs::path& files, size_t i) {
  char folder[64];
  std::snprintf(folder, sizeof folder, "Texture Pack %03zu", i / PER_FOLDER + 1);
  return files / folder / (file_stem(i) + ".png");
}

// Writes the N PNG files (kept between runs of the same DIR).
void make_files(const fs::path& files, size_t count) {
  std::atomic<size_t> next = 0;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < count;) {
        const fs::path p = file_path(files, i);
        if (i % PER_FOLDER == 0 || !fs::exists(p.parent_path())) fs::create_directories(p.parent_path());
        if (fs::exists(p)) continue;
        auto out = FileWriter::create(p);
        if (!out || !encode_png(small_texture(static_cast<std::uint32_t>(i)), *out) || !out->finish()) {
          std::fprintf(stderr, "cannot write %s\n", p.c_str());
          std::exit(1);
        }
      }
    });
  for (auto& w : workers) w.join();
}

std::string title_of(const std::string& stem) {
  std::string title;
  bool start = true;
  for (char c : stem) {
    if (c == '_' || c == '-') {
      title += ' ';
      start = true;
    } else {
      title += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      start = false;
    }
  }
  return title;
}

// A shell whose data directory is xdg/com.solvane.desktop; events are dropped.
void init_shell(Shell& shell, const fs::path& xdg) {
  const fs::path data_dir = xdg / "com.solvane.desktop";
  shell.app_data_dir = [data_dir] { return std::optional<fs::path>(data_dir); };
  shell.emit = [](std::string_view, std::string) {};
  shell.args = {"solvane"};
}

std::shared_ptr<AppState> start(Shell& shell, const fs::path& xdg) {
  init_shell(shell, xdg);
  if (auto ready = setup(shell); !ready) {
    std::fprintf(stderr, "setup failed: %s\n", ready.error().c_str());
    std::exit(1);
  }
  return shell.state.get();
}

// Fills the library: N textures, 6 tags each, 2 of 24 collections, 1 of 60 kits.
void fill_library(AppState& state, const fs::path& files, size_t count) {
  auto conn = state.db->lock();
  db::Transaction tx(*conn);
  std::mt19937_64 rng(42);
  const std::int64_t now = 1'760'000'000;
  for (int c = 1; c <= COLLECTIONS; ++c)
    conn->prepare("INSERT INTO collections(id, name, created_at) VALUES (?1, ?2, ?3)")
        .bind(1, c)
        .bind(2, std::string(WORDS[c % WORD_COUNT]) + " set " + std::to_string(c))
        .bind(3, now)
        .run();
  for (int k = 1; k <= KITS; ++k)
    conn->prepare("INSERT INTO kits(id, name, description, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)")
        .bind(1, k)
        .bind(2, "Kit " + std::to_string(k))
        .bind(3, "Overlays for client work")
        .bind(4, now)
        .run();

  db::Statement texture = conn->prepare(
      "INSERT INTO textures(id, path, hash, title, file_name, format, width, height, bit_depth, channels,"
      " has_alpha, file_size, mtime, imported_at, analysis_state, category, category_source, tone, blend,"
      " blend_source, brightness, contrast, saturation, mono, palette, seamless, thumb, preview, rating, notes)"
      " VALUES (?1, ?2, ?3, ?4, ?5, 'PNG', 32, 32, 8, 4, 0, ?6, ?7, ?8, 'done', ?9, 'filename', ?10, ?11, 'auto',"
      " ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)");
  db::Statement tag = conn->prepare("INSERT OR IGNORE INTO tags(texture_id, tag, source) VALUES (?1, ?2, ?3)");
  db::Statement member =
      conn->prepare("INSERT OR IGNORE INTO collection_textures(collection_id, texture_id, added_at) VALUES (?1, ?2, ?3)");
  db::Statement kit = conn->prepare("INSERT INTO kit_textures(kit_id, texture_id, position) VALUES (?1, ?2, ?3)");
  std::vector<std::int64_t> kit_size(KITS + 1, 0);
  auto unit = [&] { return std::round(std::uniform_real_distribution<double>(0, 1)(rng) * 1000) / 1000; };
  for (size_t i = 0; i < count; ++i) {
    const std::int64_t id = static_cast<std::int64_t>(i) + 1;
    const fs::path path = file_path(files, i);
    char hash[65];
    std::snprintf(hash, sizeof hash, "%016llx%016llx%016llx%016llx", static_cast<unsigned long long>(rng()),
                  static_cast<unsigned long long>(rng()), static_cast<unsigned long long>(rng()),
                  static_cast<unsigned long long>(i));
    std::string palette;
    for (int p = 0; p < 5; ++p) {
      char colour[16];
      std::snprintf(colour, sizeof colour, "%s#%06X", p ? "," : "", static_cast<unsigned>(rng() & 0xFFFFFF));
      palette += colour;
    }
    const std::string thumb = (state.cache_dir / "thumbs" / (std::string(hash) + ".jpg")).string();
    const std::string preview = (state.cache_dir / "previews" / (std::string(hash) + ".jpg")).string();
    texture.reset();
    texture.bind(1, id)
        .bind(2, path.string())
        .bind(3, hash)
        .bind(4, title_of(path.stem().string()))
        .bind(5, path.filename().string())
        .bind(6, static_cast<std::int64_t>(3000 + rng() % 1000))
        .bind(7, now - static_cast<std::int64_t>(rng() % 10'000'000))
        // About 700 files per second, as an import adds them: many equal import times.
        .bind(8, now + static_cast<std::int64_t>(i / 700))
        .bind(9, std::string(CATEGORIES[rng() % CATEGORIES.size()].name))
        .bind(10, TONES[rng() % std::size(TONES)])
        .bind(11, BLENDS[rng() % std::size(BLENDS)])
        .bind(12, unit())
        .bind(13, unit())
        .bind(14, unit())
        .bind(15, static_cast<std::int64_t>(rng() % 4 == 0))
        .bind(16, palette)
        .bind(17, unit())
        .bind(18, thumb)
        .bind(19, preview)
        .bind(20, static_cast<std::int64_t>(rng() % 6))
        .bind(21, i % 10 == 0 ? "Scanned at 1200 dpi; \"clean\" edges" : "")
        .run();
    for (int t = 0; t < 6; ++t) {
      tag.reset();
      tag.bind(1, id).bind(2, TAGS[rng() % std::size(TAGS)]).bind(3, t < 4 ? "auto" : "user").run();
    }
    for (int c = 0; c < 2; ++c) {
      member.reset();
      member.bind(1, static_cast<std::int64_t>(1 + (i + c * 7) % COLLECTIONS)).bind(2, id).bind(3, now).run();
    }
    const int k = static_cast<int>(1 + rng() % KITS);
    kit.reset();
    kit.bind(1, k).bind(2, id).bind(3, kit_size[k]++).run();
  }
  tx.commit();
}

// Gives every texture its cached thumbnail and preview, as links to one small JPEG (a grid in
// the window then shows images without the library taking much room).
void link_cached_files(AppState& state) {
  fs::create_directories(state.cache_dir / "thumbs");
  fs::create_directories(state.cache_dir / "previews");
  const fs::path source = state.cache_dir / "bench-source.jpg";
  Image rgb = small_texture(1);
  rgb.layout = PixelLayout::Rgb8;
  rgb.data.resize(32 * 32 * 3);
  auto out = FileWriter::create(source);
  if (!out || !encode_jpeg(rgb, 85, *out) || !out->finish()) std::exit(1);
  std::vector<std::string> paths;
  {
    auto conn = state.db->lock();
    db::Statement rows = conn->prepare("SELECT thumb, preview FROM textures");
    while (rows.step()) {
      paths.push_back(rows.get_text(0));
      paths.push_back(rows.get_text(1));
    }
  }
  for (const auto& p : paths) ::link(source.c_str(), p.c_str());
}

// The longest time another thread waited for the database lock while `work` ran.
template <class F>
double longest_lock_wait_ms(const DbHandle& db, F&& work) {
  std::atomic<bool> done = false;
  double longest = 0;
  std::thread probe([&] {
    while (!done) {
      const auto t = Clock::now();
      { auto conn = db->lock(); }
      longest = std::max(longest, ms_since(t));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  work();
  done = true;
  probe.join();
  return longest;
}

Reply call(Shell& shell, std::string command, nlohmann::json args) {
  auto reply = std::make_shared<Reply>();
  Invocation inv{std::move(command), std::move(args),
                 std::make_shared<Responder>([reply](Reply r) { *reply = std::move(r); })};
  if (!dispatch_command(shell, inv)) std::exit(1);
  return std::move(*reply);
}

// The shortest of `runs` runs: f's own figure when it returns one, else its whole time.
template <class F>
double best_of(int runs, F&& f) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto t = Clock::now();
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      best = std::min(best, ms_since(t));
    } else {
      best = std::min(best, static_cast<double>(f()));
    }
  }
  return best;
}

}  // namespace

// A start of the application on the library in `xdg` (set-up with its backup and missing-file
// scan) followed by the interface's first list_textures, in a process of its own.
int first_list_after_start(const fs::path& xdg) {
  Shell shell;
  const auto state = start(shell, xdg);
  size_t bytes = 0;
  double ms = 0;
  const double wait = longest_lock_wait_ms(state->db, [&] {
    const auto t0 = Clock::now();
    bytes = call(shell, "list_textures", nlohmann::json::object()).text.size();
    ms = ms_since(t0);
  });
  std::printf("  first call right after a start (answered by the list read ahead during set-up): %.0f ms for %.1f MB of JSON; "
              "longest wait for the database lock meanwhile %.0f ms\n",
              ms, bytes / 1e6, wait);
  return 0;
}

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as they are measured
  if (argc == 3 && std::string(argv[1]) == "--first-list") return first_list_after_start(argv[2]);
  fs::path work;
  size_t count = 100'000;
  std::string only = "list,notify,remove,import";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--work") work = argv[i + 1];
    else if (a == "--count") count = std::stoul(argv[i + 1]);
    else if (a == "--only") only = argv[i + 1];
  }
  const auto part = [&](std::string_view name) { return ("," + only + ",").find("," + std::string(name) + ",") != std::string::npos; };
  if (work.empty() || count == 0) {
    std::fprintf(stderr, "usage: bench_library --work DIR [--count N] [--only list,notify,remove,import]\n");
    return 2;
  }
  const fs::path files = work / "files";
  std::printf("library of %zu textures (6 tags, 2 collections, 1 kit each)\n", count);

  auto t = Clock::now();
  make_files(files, count);
  std::printf("  %zu 32x32 PNG files written in %.1f s\n", count, ms_since(t) / 1000);

  // The list library, made by set-up like the application's.
  fs::remove_all(work / "xdg");
  Shell shell;
  const auto state = start(shell, work / "xdg");
  t = Clock::now();
  fill_library(*state, files, count);
  std::printf("  library filled in %.1f s\n", ms_since(t) / 1000);
  if (part("list")) {
    t = Clock::now();
    link_cached_files(*state);
    std::printf("  cached thumbnails and previews linked in %.1f s\n", ms_since(t) / 1000);
  }
  // As the application finds it at its next start: the journal written back into the file.
  state->db->lock()->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  ::sync();

  if (part("list")) {
  std::printf("\nlist_textures, end to end (command to reply text):\n");
  size_t json_bytes = 0;
  // One call: its time and the longest another thread waited for the database lock meanwhile.
  const auto list_once = [&] {
    double ms = 0;
    const double wait = longest_lock_wait_ms(state->db, [&] {
      const auto t0 = Clock::now();
      const Reply r = call(shell, "list_textures", nlohmann::json::object());
      ms = ms_since(t0);
      if (r.kind != Reply::Kind::Json) {
        std::fprintf(stderr, "list_textures failed: %s\n", r.text.c_str());
        std::exit(1);
      }
      json_bytes = r.text.size();
    });
    return std::pair{ms, wait};
  };
  {
    const ProcessResult r = run_program("/proc/self/exe", {"--first-list", (work / "xdg").string()});
    std::fputs(r.out.c_str(), stdout);
  }
  // The list read ahead at start-up answers only the first call; the runs below read anew.
  if (state->list_ahead) (void)state->list_ahead->take(state->db);
  std::pair best{1e300, 0.0};
  for (int run = 0; run < 3; ++run) best = std::min(best, list_once());
  std::printf("  best of 3: %.0f ms for %.1f MB of JSON; longest wait for the database lock meanwhile %.0f ms\n",
              best.first, json_bytes / 1e6, best.second);

  {
    // The same work step by step; the reading is all the lock covers.
    const auto read_rows = [&] {
      auto conn = state->db->lock();
      return read_library_rows(*conn);
    };
    const double reading = best_of(3, [&] { (void)read_rows(); });
    double joining = 1e300;
    const double writing = best_of(3, [&] {
      LibraryRows rows = read_rows();
      auto t0 = Clock::now();
      join_library_pieces(rows);
      joining = std::min(joining, ms_since(t0));
      t0 = Clock::now();
      json_bytes = library_rows_json(rows.textures).text.size();
      return ms_since(t0);
    });
    // The records and the JSON apart, on one thread.
    std::vector<Texture> textures;
    const double records = best_of(3, [&] {
      LibraryRows rows = read_rows();
      join_library_pieces(rows);
      const auto t0 = Clock::now();
      textures = textures_from_rows(rows.textures);
      return ms_since(t0);
    });
    const double json = best_of(3, [&] { (void)textures_to_json(textures); });
    std::printf("  reading the rows (database lock held): %.0f ms\n", reading);
    std::printf("  joining tags and collection ids: %.0f ms\n", joining);
    std::printf("  records and JSON text, in parallel ranges: %.0f ms (on one thread: records %.0f ms, JSON %.0f ms)\n",
                writing, records, json);
    const double per_row = best_of(1, [&] {
      auto conn = state->db->lock();
      (void)list_textures_per_row(*conn);
    });
    std::printf("  for comparison, the per-row query with its records (lock held throughout): %.0f ms\n", per_row);
  }

  std::printf("  peak RSS so far %ld MiB\n", peak_rss_mib());
  }

  if (part("notify")) {
    // 2,000 ids of a selection anywhere in the library, in the order the notifier's set gives.
    std::mt19937 rng(7);
    DirtyIds chosen;
    while (chosen.size() < std::min<size_t>(2000, count)) chosen.insert(static_cast<std::int64_t>(1 + rng() % count));
    std::printf("\ntextures-upserted for 2,000 changed ids (load and JSON), best of 3:\n");
    size_t payload = 0;
    const EventEmitter emit = [&](std::string_view, std::string text) { payload = text.size(); };
    double lock_wait_notify = 0;
    const double notify = best_of(3, [&] {
      auto dirty = make_shared_locked<DirtyIds>(chosen);
      lock_wait_notify = longest_lock_wait_ms(state->db, [&] { notify_textures_upserted(emit, state->db, dirty); });
    });
    std::printf("  %.1f ms for %.1f MB; longest wait for the database lock meanwhile %.1f ms\n", notify,
                payload / 1e6, lock_wait_notify);
  }

  if (part("remove")) {
    // On a copy, so that the list library stays whole for the window benchmark. The rows to
    // remove get cached files of their own in the copy's cache.
    const fs::path copy_xdg = work / "xdg-remove";
    fs::remove_all(copy_xdg);
    const fs::path copy_dir = copy_xdg / "com.solvane.desktop";
    fs::create_directories(copy_dir / "cache/thumbs");
    fs::create_directories(copy_dir / "cache/previews");
    state->db->lock()->prepare("VACUUM INTO ?1").bind(1, (copy_dir / "library.sqlite").string()).run();
    Shell copy_shell;
    init_shell(copy_shell, copy_xdg);
    auto copy = std::make_shared<AppState>(AppState{copy_dir, copy_dir / "cache",
                                                    make_shared_locked<db::Connection>(db::open_library(copy_dir)),
                                                    state->import_tx, state->progress, make_shared_locked<DirtyIds>()});
    copy_shell.state.manage(copy);

    const size_t n = std::min<size_t>(2000, count / 2);
    std::vector<std::int64_t> newest, spread;
    for (size_t i = 0; i < n; ++i) newest.push_back(static_cast<std::int64_t>(count - i));
    for (size_t i = 0; i < n; ++i) spread.push_back(static_cast<std::int64_t>(1 + i * (count - n) / n));

    std::printf("\nremove_textures of 2,000 ids (rows, their tags, memberships and kit places, 4,000 cached files):\n");
    const auto remove = [&](const char* what, const std::vector<std::int64_t>& ids) {
      {
        auto conn = copy->db->lock();
        db::Statement cached = conn->prepare("UPDATE textures SET thumb = ?2, preview = ?3 WHERE id = ?1");
        for (const auto id : ids) {
          const fs::path thumb = copy->cache_dir / "thumbs" / (std::to_string(id) + ".jpg");
          const fs::path preview = copy->cache_dir / "previews" / (std::to_string(id) + ".jpg");
          for (const auto& p : {thumb, preview}) std::fclose(std::fopen(p.c_str(), "w"));
          cached.reset();
          cached.bind(1, id).bind(2, thumb.string()).bind(3, preview.string()).run();
        }
        conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");  // start from a checkpointed file
      }
      double ms = 0;
      const double remove_wait = longest_lock_wait_ms(copy->db, [&] {
        const auto t0 = Clock::now();
        const Reply r = call(copy_shell, "remove_textures", nlohmann::json{{"ids", ids}});
        ms = ms_since(t0);
        if (r.kind != Reply::Kind::Json) std::fprintf(stderr, "remove_textures failed: %s\n", r.text.c_str());
      });
      size_t left = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(copy->cache_dir / "thumbs")) ++left;
      std::printf("  %s: %.0f ms (%zu cached thumbnails left); longest wait for the database lock %.0f ms\n", what, ms,
                  left, remove_wait);
    };
    remove("the newest 2,000 (one import)", newest);
    remove("2,000 spread over the library", spread);
  }

  if (part("import")) {
    // The same files imported through set-up's own queue, worker, pool and notifiers, as the
    // application imports them (only the window is missing).
    fs::remove_all(work / "xdg-import");
    Shell import_shell;
    const auto imported = start(import_shell, work / "xdg-import");
    std::printf("\nimport of the %zu files (32x32 PNG) through the import pipeline:\n", count);
    const auto t0 = Clock::now();
    double adding = 0;
    call(import_shell, "import_paths", nlohmann::json{{"paths", {files.string()}}});
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const ImportStatus status = snapshot(imported->progress);
      if (adding == 0 && (status.phase == "analyzing" || status.phase == "done")) adding = ms_since(t0) / 1000;
      if (status.phase == "done" && !status.active) break;
    }
    const double seconds = ms_since(t0) / 1000;
    const ImportStatus status = snapshot(imported->progress);
    std::printf("  %.1f s: %.0f files/s (adding %.1f s, analysing %.1f s)\n", seconds, count / seconds, adding,
                seconds - adding);
    std::printf("  added %llu, duplicates %llu, failed %llu, analysed %llu\n",
                static_cast<unsigned long long>(status.added), static_cast<unsigned long long>(status.duplicates),
                static_cast<unsigned long long>(status.failed), static_cast<unsigned long long>(status.analyzed));
  }

  std::printf("\npeak RSS %ld MiB\n", peak_rss_mib());
  return 0;
}
