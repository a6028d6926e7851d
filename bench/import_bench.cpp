// Imports a corpus through the real queue worker and analysis pool into a temporary library,
// then times b3sum and vipsthumbnail on the same files with the same number of threads.
//
//   bench_import --corpus DIR [--threads N]
//   bench_import --write-exr FILE WIDTH HEIGHT SEED   (used by make-corpus)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/setup.h"
#include "exr_writer.h"
#include "db/library.h"
#include "imaging/load_image.h"
#include "imaging/measures.h"
#include "imaging/pixels.h"
#include "imaging/resize.h"
#include "imaging/scaled_copy.h"
#include "imaging/statistics.h"
#include "import/hashing.h"
#include "import/supported_image.h"
#include "import/worker.h"
#include "platform/process.h"
#include "platform/temp_files.h"

namespace fs = std::filesystem;
using namespace solvane;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

struct Corpus {
  std::vector<fs::path> files;
  std::uintmax_t bytes = 0;
};

Corpus list_corpus(const fs::path& dir) {
  Corpus c;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || !is_supported_image(e.path())) continue;
    c.files.push_back(e.path());
    c.bytes += e.file_size();
  }
  std::sort(c.files.begin(), c.files.end());
  return c;
}

// Reads every file once so all timings start from a warm page cache.
void warm(const Corpus& c) {
  std::vector<char> buf(1 << 20);
  for (const auto& f : c.files) {
    FILE* fp = std::fopen(f.c_str(), "rb");
    if (!fp) continue;
    while (std::fread(buf.data(), 1, buf.size(), fp) > 0) {
    }
    std::fclose(fp);
  }
}

struct ImportFigures {
  double seconds = 0, adding = 0, analyzing = 0;
  ImportStatus status;
  size_t done = 0, errors = 0;
  std::map<fs::path, std::string> copy_ext;  // per file: "jpg" or "png"
};

ImportFigures run_import(const fs::path& corpus, size_t threads, const fs::path& data_dir) {
  fs::create_directories(data_dir / "cache");
  DbHandle db = make_shared_locked<db::Connection>(db::open_library(data_dir));
  WorkerShares shares{data_dir / "cache", make_shared_locked<ImportStatus>(),
                      std::make_shared<ThreadPool>(threads, analysis_thread_name), db,
                      make_shared_locked<DirtyIds>()};
  ImportFigures fig;
  std::atomic<bool> finished = false;
  const auto start = Clock::now();
  // Notes when the worker moves from adding (hashing, database) to analysing.
  std::thread watch([&] {
    while (!finished) {
      if (shares.progress->lock()->phase == "analyzing" && fig.adding == 0) fig.adding = seconds_since(start);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  handle_import_request(Import{{corpus}}, shares);
  fig.seconds = seconds_since(start);
  finished = true;
  watch.join();
  fig.analyzing = fig.seconds - fig.adding;
  fig.status = *shares.progress->lock();

  auto conn = db->lock();
  auto st = conn->prepare("SELECT path, analysis_state, thumb, analysis_error FROM textures");
  while (st.step()) {
    const std::string state = st.get_text(1);
    if (state == "done") {
      ++fig.done;
      fig.copy_ext[st.get_text(0)] = fs::path(st.get_text(2)).extension().native().substr(1);
    } else {
      ++fig.errors;
      std::fprintf(stderr, "  %s: %s %s\n", st.get_text(0).c_str(), state.c_str(),
                   st.get_opt_text(3).value_or("").c_str());
    }
  }
  return fig;
}

// Thread time of each stage of the analysis, summed over the corpus (a second, separate run).
struct Stages {
  std::mutex m;
  std::map<std::string, double> seconds;
  void add(const std::string& k, double s) {
    std::lock_guard l(m);
    seconds[k] += s;
  }
};

void profile_stages(const Corpus& c, ThreadPool& pool, const fs::path& out, Stages& stages) {
  pool.for_each(c.files.size(), [&](size_t i) {
    const fs::path& f = c.files[i];
    auto t = Clock::now();
    auto lap = [&](const char* name) {
      stages.add(name, seconds_since(t));
      t = Clock::now();
    };
    (void)hash_file(f);
    lap("hashing");
    auto loaded = load_image(f);
    lap("decode");
    if (!loaded) return;
    const Image& img = loaded->image;
    const bool transparent = has_visible_transparency(img);
    const Image thumb = scaled_copy_pixels(img, 512, transparent);
    const Image preview = scaled_copy_pixels(img, 2400, transparent);
    const Size s = fit_size(img.width, img.height, STATS_SIDE);
    const Image stats_image = std::max(img.width, img.height) > STATS_SIDE
                                  ? resize_triangle_u8(loaded->image, s.width, s.height, 4)
                                  : to_rgba8(loaded->image);
    lap("resize");
    const std::string base = std::to_string(i);
    (void)write_scaled_copy(thumb, transparent, out / "thumbs" / base, 82);
    (void)write_scaled_copy(preview, transparent, out / "previews" / base, 90);
    lap("encode");
    const PixelStatistics st = pixel_statistics(stats_image);
    (void)extract_palette(st.colors);
    (void)seamless_score_of_working(thumb);
    lap("measures");
  });
}

double time_b3sum(const Corpus& c, size_t threads) {
  std::vector<std::string> args = {"--num-threads", std::to_string(threads)};
  for (const auto& f : c.files) args.push_back(f.native());
  const auto start = Clock::now();
  const ProcessResult r = run_program("/usr/bin/b3sum", args);
  if (!r.success()) std::fprintf(stderr, "b3sum failed: %s\n", r.err.c_str());
  return seconds_since(start);
}

double time_hashing(const Corpus& c, ThreadPool& pool) {
  const auto start = Clock::now();
  pool.for_each(c.files.size(), [&](size_t i) { (void)hash_file(c.files[i]); });
  return seconds_since(start);
}

// vipsthumbnail writes the same two copies (same sizes, formats and qualities), one
// single-threaded process per pool thread, each taking files from a shared list.
double time_vips(const Corpus& c, size_t threads, const std::map<fs::path, std::string>& ext, const fs::path& out) {
  ::setenv("VIPS_CONCURRENCY", "1", 1);
  fs::create_directories(out);
  std::atomic<size_t> next = 0;
  std::atomic<int> failures = 0;
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < c.files.size();) {
        const fs::path& f = c.files[i];
        const auto it = ext.find(f);
        const std::string e = it == ext.end() ? "jpg" : it->second;
        for (const auto& [side, q] : {std::pair{512, 82}, std::pair{2400, 90}}) {
          const std::string opts = e == "png" ? "[compression=3]" : "[Q=" + std::to_string(q) + "]";
          const std::string target = (out / (std::to_string(i) + "_" + std::to_string(side) + "." + e)).native();
          const auto r = run_program("/usr/bin/vipsthumbnail",
                                     {f.native(), "--size", std::to_string(side) + "x" + std::to_string(side) + ">",
                                      "-o", target + opts});
          if (!r.success()) ++failures;
        }
      }
    });
  for (auto& w : workers) w.join();
  if (failures) std::fprintf(stderr, "vipsthumbnail failed %d times (unsupported formats)\n", failures.load());
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--write-exr")
    return bench::write_sky_exr(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])),
                                static_cast<std::uint32_t>(std::stoul(argv[4])),
                                static_cast<unsigned>(std::stoul(argv[5])))
               ? 0
               : 1;
  fs::path corpus;
  size_t threads = analysis_pool_size(sysconf(_SC_NPROCESSORS_ONLN));
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--corpus") corpus = argv[i + 1];
    else if (a == "--threads") threads = std::stoul(argv[i + 1]);
  }
  if (corpus.empty() || !fs::is_directory(corpus)) {
    std::fprintf(stderr, "usage: bench_import --corpus DIR [--threads N]\n");
    return 2;
  }
  const Corpus c = list_corpus(corpus);
  const double mb = static_cast<double>(c.bytes) / 1e6;
  std::printf("corpus: %zu files, %.1f MB, %zu threads\n", c.files.size(), mb, threads);
  warm(c);

  const fs::path work = temp_dir() / ("solvane-bench-" + uuid_v4());
  const ImportFigures imp = run_import(corpus, threads, work / "data");
  const long rss = peak_rss_mib();
  std::printf("\nimport with analysis: %.2f s  (adding %.2f s, analysing %.2f s)\n", imp.seconds, imp.adding,
              imp.analyzing);
  std::printf("  %.2f files/s, %.1f MB/s, peak RSS %ld MiB\n", c.files.size() / imp.seconds, mb / imp.seconds, rss);
  std::printf("  added %llu, failed %llu, analysed %llu: %zu done, %zu errors\n",
              static_cast<unsigned long long>(imp.status.added), static_cast<unsigned long long>(imp.status.failed),
              static_cast<unsigned long long>(imp.status.analyzed), imp.done, imp.errors);

  ThreadPool pool(threads, analysis_thread_name);
  Stages stages;
  profile_stages(c, pool, work / "profile", stages);
  double total = 0;
  for (auto& [k, s] : stages.seconds) total += s;
  std::printf("\nwhere the analysis time goes (thread seconds, separate run):\n");
  for (auto& [k, s] : stages.seconds) std::printf("  %-9s %7.2f s  %5.1f%%\n", k.c_str(), s, 100 * s / total);

  const double ours_hash = time_hashing(c, pool);
  const double b3 = time_b3sum(c, threads);
  std::printf("\nhashing: ours %.3f s (%.0f MB/s), b3sum --num-threads %zu %.3f s (%.0f MB/s), ratio %.2f\n", ours_hash,
              mb / ours_hash, threads, b3, mb / b3, ours_hash / b3);

  const double vips = time_vips(c, threads, imp.copy_ext, work / "vips");
  std::printf("vipsthumbnail 512 + 2400 copies, %zu processes: %.2f s (%.2f files/s)\n", threads, vips,
              c.files.size() / vips);
  std::printf("ratio import / vipsthumbnail: %.2f\n", imp.seconds / vips);

  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
