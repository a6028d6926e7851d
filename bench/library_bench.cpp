// The library at scale: builds a library of N textures through set-up (each with 6 tags, in 2
// collections and 1 kit, pointing at N small PNG files it writes), then prints what the read
// path, the notifier, edits over many ids, removals, a start and imports of the same files cost. Each figure is
// taken over several runs (RUNS, default 3) and printed as its median and worst, also as a
// line "figure|NAME|MEDIAN|WORST|UNIT" that bench/library-scale gathers across sizes.
//
//   bench_library --work DIR [--count N] [--only PARTS] [--runs R]
//     PARTS: a comma-separated choice of list, start, notify, edits, remove, import (default all)
//   bench_library --start XDG          (run by the above: a start, then the first list_textures)
//   bench_library --first-row XDG DIR  (run by the above: a start, then an import of DIR until
//                                       its first row is stored)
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
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/run_events.h"
#include "app/setup.h"
#include "commands/dispatch.h"
#include "db/db_handle.h"
#include "db/dirty_ids.h"
#include "db/library.h"
#include "db/texture.h"
#include "db/texture_list.h"
#include "db/texture_notifier.h"
#include "imaging/encoders.h"
#include "import/import_status.h"
#include "names/categories.h"
#include "platform/event_emitter.h"
#include "platform/process.h"
#include "support/texture_rows.h"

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

long rss_now_mib() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Bytes this process has asked read() and its kin for so far.
long long bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// Several runs of one figure: prints its median and worst, and the line the script gathers.
void report(const char* name, std::vector<double> values, const char* unit, const char* text) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  const double median = values.size() % 2 ? values[values.size() / 2]
                                          : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
  // For rates, the worst run is the slowest one.
  const bool higher_is_better = std::string_view(unit) == "files/s";
  const double worst = higher_is_better ? values.front() : values.back();
  std::printf("  %s: median %.1f %s, worst %.1f %s (%zu runs)\n", text, median, unit, worst, unit, values.size());
  std::printf("figure|%s|%.3f|%.3f|%s\n", name, median, worst, unit);
}

// The value after "key=" in a child's output line, or -1.
double field(const std::string& out, const std::string& key) {
  const size_t at = out.find(key + "=");
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + key.size() + 1);
}

constexpr const char* WORDS[] = {"dust",    "scratches", "light",    "leak",   "film",    "burn", "grain",  "halftone",
                                 "paper",   "grunge",    "concrete", "rust",   "metal",   "wood", "fabric", "leather",
                                 "stone",   "glass",     "smoke",    "fire",   "bokeh",   "sky",  "paint",  "ink",
                                 "pattern", "vintage",   "old",      "worn",   "rough",   "soft", "dark",   "bright",
                                 "warm",    "cold",      "heavy",    "subtle", "organic", "scan", "macro",  "detail"};
constexpr size_t WORD_COUNT = std::size(WORDS);

constexpr const char* TAGS[] = {
    "dark-base", "light-base", "mono",    "colorful", "seamless", "grunge", "dust",   "scratches", "paper",
    "film",      "vintage",    "texture", "overlay",  "warm",     "cool",   "subtle", "heavy",     "soft",
    "rust",      "metal",      "wood",    "stone",    "bokeh",    "sky",    "fire",   "smoke",     "glass",
    "client-a",  "client-b",   "2024",    "favorite", "todo",     "print",  "web",    "high-res",  "scan"};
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

  testing::TextureInserter texture(*conn);
  db::Statement tag = conn->prepare("INSERT OR IGNORE INTO tags(texture_id, tag, source) VALUES (?1, ?2, ?3)");
  db::Statement member = conn->prepare(
      "INSERT OR IGNORE INTO collection_textures(collection_id, texture_id, added_at) VALUES (?1, ?2, ?3)");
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
    texture({.id = id,
             .path = path.string(),
             .hash = hash,
             .title = title_of(path.stem().string()),
             .file_name = path.filename().string(),
             .width = 32,
             .height = 32,
             .bit_depth = 8,
             .channels = 4,
             .file_size = static_cast<std::int64_t>(3000 + rng() % 1000),
             .mtime = now - static_cast<std::int64_t>(rng() % 10'000'000),
             // About 700 files per second, as an import adds them: many equal import times.
             .imported_at = now + static_cast<std::int64_t>(i / 700),
             .analysis_state = "done",
             .category = std::string(CATEGORIES[rng() % CATEGORIES.size()].name),
             .category_source = "filename",
             .tone = TONES[rng() % std::size(TONES)],
             .blend = BLENDS[rng() % std::size(BLENDS)],
             .blend_source = "auto",
             .brightness = unit(),
             .contrast = unit(),
             .saturation = unit(),
             .mono = static_cast<std::int64_t>(rng() % 4 == 0),
             .palette = palette,
             .seamless = unit(),
             .thumb = thumb,
             .preview = preview,
             .rating = static_cast<std::int64_t>(rng() % 6),
             .notes = i % 10 == 0 ? "Scanned at 1200 dpi; \"clean\" edges" : ""});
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

// Waits until the status is inactive and `done(status)` holds; returns it.
template <class Done>
ImportStatus wait_for_import(const ProgressHandle& progress, Done&& done) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ImportStatus status = snapshot(progress);
    if (!status.active && status.phase == "done" && done(status)) return status;
  }
}

std::uint64_t handled(const ImportStatus& s) { return s.added + s.duplicates + s.relinked + s.failed; }

}  // namespace

// A start of the application on the library in `xdg` (set-up with its backup and missing-file
// scan) followed by the interface's first list_textures, in a process of its own: the call's
// time, the process's peak memory and its size once the reply is gone.
int start_and_first_list(const fs::path& xdg) {
  const auto t0 = Clock::now();
  Shell shell;
  const auto state = start(shell, xdg);
  const double setup_ms = ms_since(t0);
  size_t bytes = 0;
  double ms = 0;
  const double wait = longest_lock_wait_ms(state->db, [&] {
    const auto t1 = Clock::now();
    bytes = call(shell, "list_textures", nlohmann::json::object()).text.size();
    ms = ms_since(t1);
  });
  const long peak = peak_rss_mib();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::printf(
      "setup_ms=%.1f list_ms=%.1f start_to_list_ms=%.1f mb=%.1f lock_wait_ms=%.1f peak_mib=%ld settled_mib=%ld\n",
      setup_ms, ms, setup_ms + ms, bytes / 1e6, wait, peak, rss_now_mib());
  std::fflush(stdout);
  std::_Exit(0);
}

// A start on an empty library, then an import of `files` until its first row is stored.
int first_row_of_import(const fs::path& xdg, const fs::path& files) {
  Shell shell;
  const auto state = start(shell, xdg);
  const auto t0 = Clock::now();
  call(shell, "import_paths", nlohmann::json{{"paths", {files.string()}}});
  while (snapshot(state->progress).added == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
  std::printf("first_row_ms=%.1f peak_mib=%ld\n", ms_since(t0), peak_rss_mib());
  std::fflush(stdout);
  std::_Exit(0);  // the rest of the import is not waited for
}

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as they are measured
  if (argc == 3 && std::string(argv[1]) == "--start") return start_and_first_list(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--first-row") return first_row_of_import(argv[2], argv[3]);
  fs::path work;
  size_t count = 100'000;
  int runs = 3;
  std::string only = "list,start,notify,edits,remove,import";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--work") work = argv[i + 1];
    else if (a == "--count") count = std::stoul(argv[i + 1]);
    else if (a == "--only") only = argv[i + 1];
    else if (a == "--runs") runs = std::max(1, std::stoi(argv[i + 1]));
  }
  const auto part = [&](std::string_view name) {
    return ("," + only + ",").find("," + std::string(name) + ",") != std::string::npos;
  };
  if (work.empty() || count == 0) {
    std::fprintf(stderr, "usage: bench_library --work DIR [--count N] [--only list,start,notify,edits,remove,import] "
                         "[--runs R]\n");
    return 2;
  }
  const fs::path files = work / "files";
  std::printf("library of %zu textures (6 tags, 2 collections, 1 kit each), %d runs per figure\n", count, runs);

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
  t = Clock::now();
  link_cached_files(*state);
  std::printf("  cached thumbnails and previews linked in %.1f s\n", ms_since(t) / 1000);
  // As the application finds it at its next start: the journal written back into the file.
  state->db->lock()->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  ::sync();

  if (part("list")) {
    std::printf("\nlist_textures, end to end (command to reply text):\n");
    // The list read ahead at start-up answers only the first call; the runs below read anew.
    if (state->list_ahead) (void)state->list_ahead->take(state->db);
    size_t json_bytes = 0;
    std::vector<double> times, waits;
    for (int run = 0; run < std::max(runs, 3); ++run) {
      double ms = 0;
      waits.push_back(longest_lock_wait_ms(state->db, [&] {
        const auto t0 = Clock::now();
        const Reply r = call(shell, "list_textures", nlohmann::json::object());
        ms = ms_since(t0);
        if (r.kind != Reply::Kind::Json) {
          std::fprintf(stderr, "list_textures failed: %s\n", r.text.c_str());
          std::exit(1);
        }
        json_bytes = r.text.size();
      }));
      times.push_back(ms);
    }
    std::printf("  %.1f MB of JSON\n", json_bytes / 1e6);
    report("list_ms", times, "ms", "list_textures");
    report("list_lock_wait_ms", waits, "ms", "longest wait for the database lock meanwhile");
  }

  if (part("start")) {
    std::printf("\na start (set-up, then the first list_textures) in a process of its own:\n");
    std::vector<double> first, whole, peaks, settled, ratio;
    for (int run = 0; run < runs; ++run) {
      const ProcessResult r = run_program("/proc/self/exe", {"--start", (work / "xdg").string()});
      if (field(r.out, "list_ms") < 0) {
        std::fprintf(stderr, "start failed: %s%s\n", r.out.c_str(), r.err.c_str());
        continue;
      }
      first.push_back(field(r.out, "list_ms"));
      whole.push_back(field(r.out, "start_to_list_ms"));
      peaks.push_back(field(r.out, "peak_mib"));
      settled.push_back(field(r.out, "settled_mib"));
      ratio.push_back(peaks.back() / std::max(1.0, settled.back()));
    }
    report("start_first_list_ms", first, "ms", "first list_textures (answered by the list read ahead)");
    report("start_to_list_ms", whole, "ms", "set-up to the first list's reply");
    report("start_peak_mib", peaks, "MiB", "peak memory of the start");
    report("start_settled_mib", settled, "MiB", "memory 2 s after the reply was let go");
    report("start_peak_ratio", ratio, "x", "peak over settled");
  }

  if (part("notify")) {
    // 2,000 ids of a selection anywhere in the library, in the order the notifier's set gives.
    std::mt19937 rng(7);
    DirtyIds chosen;
    while (chosen.size() < std::min<size_t>(2000, count)) chosen.insert(static_cast<std::int64_t>(1 + rng() % count));
    std::printf("\ntextures-upserted for 2,000 changed ids (load and JSON):\n");
    size_t payload = 0;
    const EventEmitter emit = [&](std::string_view, std::string text) { payload = text.size(); };
    std::vector<double> times, waits;
    for (int run = 0; run < std::max(runs, 3); ++run) {
      auto dirty = make_shared_locked<DirtyIds>(chosen);
      const auto t0 = Clock::now();
      waits.push_back(longest_lock_wait_ms(state->db, [&] { notify_textures_upserted(emit, state->db, dirty); }));
      times.push_back(ms_since(t0));
    }
    std::printf("  %.1f MB per event\n", payload / 1e6);
    report("notify_ms", times, "ms", "load and JSON of 2,000 textures");
    report("notify_lock_wait_ms", waits, "ms", "longest wait for the database lock meanwhile");
  }

  if (part("edits")) {
    // 3,000 ids spread over the library, each command undone after it is measured. The commands
    // run on a state of their own over the same library, whose marks no notifier reads.
    const size_t n = std::min<size_t>(3000, count);
    std::vector<std::int64_t> ids;
    for (size_t i = 0; i < n; ++i) ids.push_back(static_cast<std::int64_t>(1 + i * count / n));
    const std::vector<std::int64_t> reversed(ids.rbegin(), ids.rend());
    Shell edit_shell;
    init_shell(edit_shell, work / "xdg");
    auto edits = std::make_shared<AppState>(AppState{state->data_dir, state->cache_dir, state->db, state->import_tx,
                                                     state->progress, make_shared_locked<DirtyIds>()});
    edit_shell.state.manage(edits);
    // The command's time, and its reply's text.
    const auto timed = [&](std::vector<double>& times, const char* command, const nlohmann::json& args) {
      const auto t0 = Clock::now();
      const Reply r = call(edit_shell, command, args);
      times.push_back(ms_since(t0));
      if (r.kind == Reply::Kind::Error) {
        std::fprintf(stderr, "%s failed: %s\n", command, r.text.c_str());
        std::exit(1);
      }
      edits->dirty_ids->lock()->clear();
      return r.text;
    };
    std::printf("\nedits of 3,000 ids spread over the library (one statement per id):\n");
    std::vector<double> tag_add, tag_remove, member_add, member_remove, kit_create, kit_set, unmeasured;
    for (int run = 0; run < runs; ++run) {
      timed(tag_add, "add_tag", {{"ids", ids}, {"tag", "bench-tag"}});
      timed(tag_remove, "remove_tag", {{"ids", ids}, {"tag", "bench-tag"}});
      const std::string collection = timed(
          unmeasured, "create_collection",
          {{"name", "bench " + std::to_string(run)}, {"ids", nlohmann::json::array()}});
      timed(member_add, "add_to_collection", {{"collectionId", std::stoll(collection)}, {"ids", ids}});
      timed(member_remove, "remove_from_collection", {{"collectionId", std::stoll(collection)}, {"ids", ids}});
      timed(unmeasured, "delete_collection", {{"id", std::stoll(collection)}});
      const std::string kit = timed(kit_create, "create_kit", {{"name", "bench"}, {"ids", ids}});
      timed(kit_set, "set_kit_textures", {{"id", std::stoll(kit)}, {"ids", reversed}});
      timed(unmeasured, "delete_kit", {{"id", std::stoll(kit)}});
    }
    report("add_tag_ms", tag_add, "ms", "add_tag");
    report("remove_tag_ms", tag_remove, "ms", "remove_tag");
    report("collection_add_ms", member_add, "ms", "add_to_collection");
    report("collection_remove_ms", member_remove, "ms", "remove_from_collection");
    report("kit_create_ms", kit_create, "ms", "create_kit with its members");
    report("kit_set_ms", kit_set, "ms", "set_kit_textures");
  }

  if (part("remove")) {
    // On copies, so that the list library stays whole. The rows to remove get cached files of
    // their own in the copy's cache.
    const size_t n = std::min<size_t>(2000, count / 2);
    std::vector<std::int64_t> newest, spread;
    for (size_t i = 0; i < n; ++i) newest.push_back(static_cast<std::int64_t>(count - i));
    for (size_t i = 0; i < n; ++i) spread.push_back(static_cast<std::int64_t>(1 + i * (count - n) / n));
    std::printf("\nremove_textures of 2,000 ids (rows, their tags, memberships and kit places, 4,000 cached files):\n");
    const auto remove = [&](const std::vector<std::int64_t>& ids, std::vector<double>& times,
                            std::vector<double>& waits) {
      const fs::path copy_xdg = work / "xdg-remove";
      fs::remove_all(copy_xdg);
      const fs::path copy_dir = copy_xdg / "com.solvane.desktop";
      fs::create_directories(copy_dir / "cache/thumbs");
      fs::create_directories(copy_dir / "cache/previews");
      state->db->lock()->prepare("VACUUM INTO ?1").bind(1, (copy_dir / "library.sqlite").string()).run();
      Shell copy_shell;
      init_shell(copy_shell, copy_xdg);
      auto copy = std::make_shared<AppState>(
          AppState{copy_dir, copy_dir / "cache", make_shared_locked<db::Connection>(db::open_library(copy_dir)),
                   state->import_tx, state->progress, make_shared_locked<DirtyIds>()});
      copy_shell.state.manage(copy);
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
      waits.push_back(longest_lock_wait_ms(copy->db, [&] {
        const auto t0 = Clock::now();
        const Reply r = call(copy_shell, "remove_textures", nlohmann::json{{"ids", ids}});
        ms = ms_since(t0);
        if (r.kind != Reply::Kind::Json) std::fprintf(stderr, "remove_textures failed: %s\n", r.text.c_str());
      }));
      times.push_back(ms);
    };
    std::vector<double> newest_ms, newest_wait, spread_ms, spread_wait;
    for (int run = 0; run < runs; ++run) {
      remove(newest, newest_ms, newest_wait);
      remove(spread, spread_ms, spread_wait);
    }
    report("remove_newest_ms", newest_ms, "ms", "the newest 2,000 (one import)");
    report("remove_spread_ms", spread_ms, "ms", "2,000 spread over the library");
    report("remove_lock_wait_ms", spread_wait, "ms", "longest wait for the database lock (spread)");
  }

  if (part("import")) {
    std::printf("\nimport of the %zu files (32x32 PNG) through the import pipeline:\n", count);
    // The first row, each time in a fresh process on an empty library.
    std::vector<double> first_row;
    for (int run = 0; run < runs; ++run) {
      fs::remove_all(work / "xdg-first");
      const ProcessResult r = run_program("/proc/self/exe",
                                          {"--first-row", (work / "xdg-first").string(), files.string()});
      if (field(r.out, "first_row_ms") >= 0) first_row.push_back(field(r.out, "first_row_ms"));
      else std::fprintf(stderr, "first row: %s%s\n", r.out.c_str(), r.err.c_str());
    }
    fs::remove_all(work / "xdg-first");
    report("import_first_row_ms", first_row, "ms", "request to the first row stored");

    // The whole import through set-up's own queue, worker, pool and notifiers, as the
    // application imports them (only the window is missing); the files handled per second in
    // each tenth of the adding, as the library grows.
    fs::remove_all(work / "xdg-import");
    Shell import_shell;
    const auto imported = start(import_shell, work / "xdg-import");
    const auto t0 = Clock::now();
    call(import_shell, "import_paths", nlohmann::json{{"paths", {files.string()}}});
    std::vector<double> tenth_at(11, 0);
    size_t next_tenth = 1;
    double adding = 0;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const ImportStatus status = snapshot(imported->progress);
      const double now = ms_since(t0) / 1000;
      while (next_tenth <= 10 && handled(status) >= count * next_tenth / 10) tenth_at[next_tenth++] = now;
      if (adding == 0 && (status.phase == "analyzing" || status.phase == "done") && handled(status) >= count)
        adding = now;
      if (status.phase == "done" && !status.active && handled(status) >= count) break;
    }
    const double seconds = ms_since(t0) / 1000;
    const ImportStatus status = snapshot(imported->progress);
    std::printf(
        "  %.1f s in all (adding %.1f s, analysing %.1f s); added %llu, duplicates %llu, failed %llu, analysed %llu\n",
        seconds, adding, seconds - adding, static_cast<unsigned long long>(status.added),
        static_cast<unsigned long long>(status.duplicates), static_cast<unsigned long long>(status.failed),
        static_cast<unsigned long long>(status.analyzed));
    std::printf("  files/s in each tenth of the adding:");
    std::vector<double> rates;
    for (size_t k = 1; k <= 10; ++k) {
      const double span = tenth_at[k] - tenth_at[k - 1];
      rates.push_back(span > 0 ? (count / 10.0) / span : 0);
      std::printf(" %.0f", rates.back());
    }
    std::printf("\n");
    std::printf("figure|import_files_per_s_first_tenth|%.3f|%.3f|files/s\n", rates.front(), rates.front());
    std::printf("figure|import_files_per_s_last_tenth|%.3f|%.3f|files/s\n", rates.back(), rates.back());
    std::printf("figure|import_last_over_first_tenth|%.3f|%.3f|x\n", rates.back() / std::max(1.0, rates.front()),
                rates.back() / std::max(1.0, rates.front()));
    std::printf("figure|import_adding_s|%.3f|%.3f|s\n", adding, adding);

    // The same folder again: every file is already in the library.
    std::uintmax_t file_bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(files))
      if (e.is_regular_file()) file_bytes += e.file_size();
    std::vector<double> again_ms, again_read;
    for (int run = 0; run < runs; ++run) {
      const long long read_before = bytes_read();
      const auto t1 = Clock::now();
      call(import_shell, "import_paths", nlohmann::json{{"paths", {files.string()}}});
      const ImportStatus s = wait_for_import(imported->progress,
                                             [&](const ImportStatus& st) { return st.duplicates >= count; });
      again_ms.push_back(ms_since(t1));
      again_read.push_back((bytes_read() - read_before) / 1e6);
      if (run == 0)
        std::printf("  again: duplicates %llu, added %llu, relinked %llu, failed %llu; the files hold %.1f MB\n",
                    static_cast<unsigned long long>(s.duplicates), static_cast<unsigned long long>(s.added),
                    static_cast<unsigned long long>(s.relinked), static_cast<unsigned long long>(s.failed),
                    file_bytes / 1e6);
    }
    report("reimport_ms", again_ms, "ms", "importing the same folder again");
    report("reimport_read_mb", again_read, "MB", "bytes read meanwhile");

    // The log as the run leaves it: at the end of the imports, then after the end of the run.
    const fs::path wal = work / "xdg-import/com.solvane.desktop/library.sqlite-wal";
    std::error_code ec;
    const double before_quit = fs::file_size(wal, ec) / 1e6;
    on_exit(import_shell);
    const double after_quit = fs::file_size(wal, ec) / 1e6;
    std::printf("  library.sqlite-wal: %.1f MB after the imports, %.1f MB after the end of the run\n", before_quit,
                after_quit);
    std::printf("figure|wal_after_imports_mb|%.3f|%.3f|MB\n", before_quit, before_quit);
    std::printf("figure|wal_after_quit_mb|%.3f|%.3f|MB\n", after_quit, after_quit);
  }

  std::printf("\npeak RSS of the bench %ld MiB\n", peak_rss_mib());
  return 0;
}
