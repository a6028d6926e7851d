// Imports a corpus through the real queue worker and analysis pool into a temporary library,
// then times b3sum (memory-mapped and reading) and batched vipsthumbnail runs on the same
// files with the same number of threads.
//
//   bench_import --corpus DIR [--threads N] [--import-only 1] [--decode-budget-mib N]
//     --import-only 1: the import's figures alone; --decode-budget-mib: the analysis pool's
//     budget of decoded bytes in place of the one made for this machine's memory.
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
#include <string_view>
#include <thread>
#include <vector>

#include "app/setup.h"
#include "db/library.h"
#include "exr_writer.h"
#include "imaging/formats.h"
#include "imaging/load_image.h"
#include "imaging/measures.h"
#include "imaging/pixels.h"
#include "imaging/resize.h"
#include "imaging/scaled_copy.h"
#include "imaging/statistics.h"
#include "import/decode_budget.h"
#include "import/worker.h"
#include "platform/hashing.h"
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
  ImportShares shares{db, data_dir / "cache", make_shared_locked<DirtyIds>(), make_shared_locked<ImportStatus>(),
                      std::make_shared<ThreadPool>(threads, analysis_thread_name)};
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

// The files dealt out round-robin into `lanes` shares, as a user splits a batch over parallel
// processes (xargs -P), so large and small files spread evenly.
std::vector<std::vector<fs::path>> deal(const std::vector<fs::path>& files, size_t lanes) {
  std::vector<std::vector<fs::path>> shares(std::max<size_t>(lanes, 1));
  for (size_t i = 0; i < files.size(); ++i) shares[i % shares.size()].push_back(files[i]);
  return shares;
}

struct BatchRun {
  size_t invocations = 0;
  int failed_runs = 0;
  std::string err;
};

// Runs `program` with `options`, "--" and then the files, in as few invocations as the
// argument limit allows (one for any ordinary corpus), one after the other.
BatchRun run_batched(const fs::path& program, const std::vector<std::string>& options,
                     const std::vector<fs::path>& files) {
  constexpr size_t ARG_BYTES = 512 * 1024;
  BatchRun run;
  for (size_t i = 0; i < files.size();) {
    std::vector<std::string> args = options;
    args.push_back("--");
    for (size_t bytes = 0; i < files.size() && (bytes == 0 || bytes + files[i].native().size() < ARG_BYTES); ++i) {
      bytes += files[i].native().size() + 1;
      args.push_back(files[i].native());
    }
    const ProcessResult r = run_program(program, args);
    ++run.invocations;
    if (!r.success()) ++run.failed_runs;
    run.err += r.err;
  }
  return run;
}

// Runs one batch per share at the same time and returns the seconds until all have ended.
template <class Lane>
double time_lanes(size_t lanes, Lane lane) {
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (size_t t = 0; t < lanes; ++t) workers.emplace_back([&lane, t] { lane(t); });
  for (auto& w : workers) w.join();
  return seconds_since(start);
}

// b3sum as it runs by default: one process that memory-maps each file and spreads the
// hashing of each one over `threads` threads.
double time_b3sum_mmap(const Corpus& c, size_t threads) {
  const auto start = Clock::now();
  const BatchRun r = run_batched("/usr/bin/b3sum", {"--num-threads", std::to_string(threads)}, c.files);
  if (r.failed_runs) std::fprintf(stderr, "b3sum failed: %s\n", r.err.c_str());
  return seconds_since(start);
}

// b3sum reading the files (no memory map, one thread per process), in `threads` processes
// each given its share: one file per thread at a time, as our hashing does.
double time_b3sum_read(const Corpus& c, size_t threads) {
  const auto shares = deal(c.files, threads);
  return time_lanes(shares.size(), [&](size_t t) {
    const BatchRun r = run_batched("/usr/bin/b3sum", {"--no-mmap"}, shares[t]);
    if (r.failed_runs) std::fprintf(stderr, "b3sum --no-mmap failed: %s\n", r.err.c_str());
  });
}

double time_hashing(const Corpus& c, ThreadPool& pool) {
  const auto start = Clock::now();
  pool.for_each(c.files.size(), [&](size_t i) { (void)hash_file(c.files[i]); });
  return seconds_since(start);
}

struct VipsFigures {
  double seconds = 0;
  size_t processes = 0, invocations = 0, failures = 0;
};

size_t count_of(const std::string& text, std::string_view word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

// vipsthumbnail writes the same two copies (same sizes, formats and qualities) as a user runs
// it on a batch: as many single-threaded processes as the import has threads, each given its
// share of the files, one run per size and output format with all of that share's files.
VipsFigures time_vips(const Corpus& c, size_t threads, const std::map<fs::path, std::string>& ext,
                      const fs::path& out) {
  ::setenv("VIPS_CONCURRENCY", "1", 1);
  const auto shares = deal(c.files, threads);
  std::vector<BatchRun> runs(shares.size());
  VipsFigures fig;
  fig.processes = shares.size();
  fig.seconds = time_lanes(shares.size(), [&](size_t t) {
    std::map<std::string, std::vector<fs::path>> by_format;
    for (const auto& f : shares[t]) {
      const auto it = ext.find(f);
      by_format[it == ext.end() ? "jpg" : it->second].push_back(f);
    }
    for (const auto& [side, q] : {std::pair{512, 82}, std::pair{2400, 90}}) {
      const fs::path dir = out / std::to_string(t) / std::to_string(side);
      fs::create_directories(dir);
      for (const auto& [format, files] : by_format) {
        const std::string target = (dir / ("%s." + format)).native() +
                                   (format == "png" ? "[compression=3]" : "[Q=" + std::to_string(q) + "]");
        const BatchRun r = run_batched(
            "/usr/bin/vipsthumbnail", {"--size", std::to_string(side) + "x" + std::to_string(side) + ">", "-o", target},
            files);
        runs[t].invocations += r.invocations;
        runs[t].err += r.err;
      }
    }
  });
  for (const auto& r : runs) {
    fig.invocations += r.invocations;
    fig.failures += count_of(r.err, "unable to thumbnail");
  }
  return fig;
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
  bool import_only = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--corpus") corpus = argv[i + 1];
    else if (a == "--threads") threads = std::stoul(argv[i + 1]);
    else if (a == "--import-only") import_only = std::string(argv[i + 1]) == "1";
    else if (a == "--decode-budget-mib")
      replace_analysis_decode_budget(std::make_shared<ByteBudget>(std::stoull(argv[i + 1]) << 20));
  }
  if (corpus.empty() || !fs::is_directory(corpus)) {
    std::fprintf(stderr, "usage: bench_import --corpus DIR [--threads N] [--import-only 1] [--decode-budget-mib N]\n");
    return 2;
  }
  const Corpus c = list_corpus(corpus);
  const double mb = static_cast<double>(c.bytes) / 1e6;
  std::printf("corpus: %zu files, %.1f MB, %zu threads, decode budget %llu MiB\n", c.files.size(), mb, threads,
              static_cast<unsigned long long>(analysis_decode_budget()->limit() >> 20));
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
  std::error_code ec;
  if (import_only) {
    fs::remove_all(work, ec);
    return 0;
  }

  ThreadPool pool(threads, analysis_thread_name);
  Stages stages;
  profile_stages(c, pool, work / "profile", stages);
  double total = 0;
  for (auto& [k, s] : stages.seconds) total += s;
  std::printf("\nwhere the analysis time goes (thread seconds, separate run):\n");
  for (auto& [k, s] : stages.seconds) std::printf("  %-9s %7.2f s  %5.1f%%\n", k.c_str(), s, 100 * s / total);

  // Hashing takes little time, so each contender runs three times, taking turns, and keeps
  // its fastest run: a busy machine then disturbs no one figure alone.
  double ours_hash = 1e9, b3_mmap = 1e9, b3_read = 1e9;
  for (int round = 0; round < 3; ++round) {
    ours_hash = std::min(ours_hash, time_hashing(c, pool));
    b3_mmap = std::min(b3_mmap, time_b3sum_mmap(c, threads));
    b3_read = std::min(b3_read, time_b3sum_read(c, threads));
  }
  const double b3_best = std::min(b3_mmap, b3_read);
  std::printf("\nhashing, %zu threads, fastest of 3 runs:\n", threads);
  std::printf("  ours (read, one file per thread)          %8.3f s  %6.0f MB/s\n", ours_hash, mb / ours_hash);
  std::printf("  b3sum --num-threads %-2zu (mmap, 1 process)  %8.3f s  %6.0f MB/s\n", threads, b3_mmap, mb / b3_mmap);
  std::printf("  b3sum --no-mmap (%2zu processes)            %8.3f s  %6.0f MB/s\n", threads, b3_read, mb / b3_read);
  std::printf("  ratio ours / faster b3sum (%s): %.2f\n", b3_mmap <= b3_read ? "mmap" : "--no-mmap",
              ours_hash / b3_best);

  const VipsFigures vips = time_vips(c, threads, imp.copy_ext, work / "vips");
  std::printf("\n512 + 2400 copies:\n");
  std::printf("  import with analysis                      %8.2f s  %6.2f files/s\n", imp.seconds,
              c.files.size() / imp.seconds);
  std::printf("  vipsthumbnail, %2zu processes, batched      %8.2f s  %6.2f files/s  (%zu runs)\n", vips.processes,
              vips.seconds, c.files.size() / vips.seconds, vips.invocations);
  if (vips.failures) std::printf("  vipsthumbnail could not read %zu of the copies' files\n", vips.failures);
  std::printf("  ratio import / vipsthumbnail: %.2f\n", imp.seconds / vips.seconds);

  fs::remove_all(work, ec);
  return 0;
}
