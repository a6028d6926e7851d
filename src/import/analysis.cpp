#include "import/analysis.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "db/analysis_state.h"
#include "db/texture_import.h"
#include "imaging/load_image.h"
#include "imaging/measures.h"
#include "imaging/pixels.h"
#include "imaging/resize.h"
#include "imaging/scaled_copy.h"
#include "imaging/statistics.h"
#include "import/decode_budget.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace solvane {
namespace {

constexpr std::uint32_t THUMB_SIDE = 512;
constexpr std::uint8_t THUMB_QUALITY = 82;
constexpr std::uint32_t PREVIEW_SIDE = 2400;
constexpr std::uint8_t PREVIEW_QUALITY = 90;

struct Results {
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, channels = 0;
  bool transparent = false;
  ToneBlend tone;
  double brightness = 0, contrast = 0, saturation = 0;
  bool mono = false;
  std::string palette;
  double seamless = 0;
  std::filesystem::path thumb, preview;
};

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ',';
    out += p;
  }
  return out;
}

// Everything between loading and storing: copies and measures, without any lock.
std::expected<Results, std::string> measure(const LoadedImage& loaded, const std::filesystem::path& cache_dir,
                                            const std::string& hash) {
  const Image& image = loaded.image;
  Results r;
  r.width = image.width;
  r.height = image.height;
  r.bit_depth = loaded.bit_depth;
  r.channels = loaded.channels;
  r.transparent = has_visible_transparency(image);

  // The thumbnail's pixels double as the seamless score's working image: both are the image
  // fitted inside 512 with the triangle filter, in 8-bit RGB (alpha ignored).
  const Image thumb = scaled_copy_pixels(image, THUMB_SIDE, r.transparent);
  auto thumb_path = write_scaled_copy(thumb, r.transparent, cache_dir / "thumbs" / hash, THUMB_QUALITY);
  if (!thumb_path) return std::unexpected(thumb_path.error());
  auto preview_path = write_scaled_copy(scaled_copy_pixels(image, PREVIEW_SIDE, r.transparent), r.transparent,
                                        cache_dir / "previews" / hash, PREVIEW_QUALITY);
  if (!preview_path) return std::unexpected(preview_path.error());
  r.thumb = std::move(*thumb_path);
  r.preview = std::move(*preview_path);

  const Size stats_size = fit_size(image.width, image.height, STATS_SIDE);
  const Image stats_image = std::max(image.width, image.height) <= STATS_SIDE
                                ? to_rgba8(image)
                                : resize_triangle_u8(image, stats_size.width, stats_size.height, 4);
  const PixelStatistics st = pixel_statistics(stats_image);
  r.brightness = round3(st.brightness);
  r.contrast = round3(st.contrast);
  r.saturation = round3(st.mean_saturation);
  r.mono = is_mono(st.mean_saturation);
  r.tone = decide_tone_blend(r.transparent, st.opaque, st.pixels, st.median, st.mean_saturation);
  r.palette = join(extract_palette(st.colors));
  r.seamless = seamless_score_of_working(thumb);
  return r;
}

std::expected<void, std::string> store(const DbHandle& db, std::int64_t id, const Results& r, bool user_blend) {
  auto conn = db->lock();
  try {
    db::Transaction tx(*conn);
    db::store_analysis_results(
        *conn, id,
        {r.width, r.height, r.bit_depth, r.channels, r.transparent, r.tone.tone, r.brightness, r.contrast, r.saturation,
         r.mono, r.palette, r.seamless, path_text(r.thumb), path_text(r.preview)});
    if (!user_blend) db::set_auto_blend(*conn, id, r.tone.blend);
    db::remove_auto_tags(*conn, id, ANALYSIS_TAGS);
    const auto tags = automatic_tags(r.mono, r.tone.tag, r.seamless, std::max(r.width, r.height));
    db::add_auto_tags(*conn, id, std::vector<std::string>(tags.begin(), tags.end()));
    tx.commit();
  } catch (const db::DbError& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

// What became of one texture's analysis.
struct Outcome {
  enum class Kind { Done, Missing, Failed, Gone } kind;
  std::string error;  // Failed and Gone: the message
};

Outcome failed(std::string error) { return {Outcome::Kind::Failed, std::move(error)}; }

// Marks the texture missing and waiting.
std::expected<void, std::string> store_missing(const DbHandle& db, std::int64_t id) {
  try {
    auto conn = db->lock();
    db::mark_analysis_missing(*conn, id);
  } catch (const db::DbError& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

// Stores the failure on the row. A failure of this store is ignored: the row then stays
// 'analyzing' and is retried at the next start.
void store_failure(const DbHandle& db, std::int64_t id, const std::string& error) {
  try {
    auto conn = db->lock();
    db::store_analysis_failure(*conn, id, error);
  } catch (const std::exception&) {
  }
}

// The attempts this process has under way, changed only with the database lock held (and the
// table's own mutex): analyses of one texture at once (an id asked for twice) make one attempt,
// counted when the first begins and dropped when the last ends. After a normal quit none is
// counted any more.
class AttemptsUnderWay {
 public:
  // Whether this begins the texture's attempt, which is then to be counted.
  bool begin(std::int64_t id) {
    std::lock_guard lock(mutex_);
    return !stopped_ && running_[id]++ == 0;
  }
  // Whether this ends the texture's attempt, whose count is then to be dropped.
  bool end(std::int64_t id) {
    std::lock_guard lock(mutex_);
    const auto it = running_.find(id);
    if (it == running_.end() || --it->second > 0) return false;
    running_.erase(it);
    return true;
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    running_.clear();
  }

 private:
  std::mutex mutex_;
  bool stopped_ = false;
  std::unordered_map<std::int64_t, int> running_;
};

AttemptsUnderWay& attempts_under_way() {
  static AttemptsUnderWay attempts;
  return attempts;
}

// One analysis attempt, counted in the library only while the texture's image is being decoded
// and measured, so that a texture whose image ends the process there is not taken up at every
// start (unfinished_analysis_ids gives it up after the second time). Waiting for the decode
// budget or the lock counts nothing, nor does a normal quit. Failures to count are ignored: the
// analysis runs all the same.
class Attempt {
 public:
  Attempt(const DbHandle& db, std::int64_t id) : db_(db), id_(id) {}
  ~Attempt() { end(); }
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;

  // The image is about to be decoded or measured; counted once.
  void begin() {
    if (begun_) return;
    begun_ = true;
    try {
      auto conn = db_->lock();
      if (attempts_under_way().begin(id_)) db::count_analysis_attempt(*conn, id_);
    } catch (const db::DbError&) {
    }
  }
  // The decoding and measuring are over, whatever their outcome.
  void end() noexcept {
    if (!begun_) return;
    begun_ = false;
    try {
      auto conn = db_->lock();
      if (attempts_under_way().end(id_)) db::forget_analysis_attempts(*conn, {id_});
    } catch (const std::exception&) {
    }
  }

 private:
  const DbHandle& db_;
  std::int64_t id_;
  bool begun_ = false;
};

Outcome analyze_one(const DbHandle& db, const std::filesystem::path& cache_dir, std::int64_t id) {
  std::string path_value, hash;
  std::optional<std::string> blend_source;
  try {
    auto conn = db->lock();
    db::mark_analyzing(*conn, id);
    auto source = db::find_analysis_source(*conn, id);
    if (!source) return {Outcome::Kind::Gone, "Query returned no rows"};
    path_value = std::move(source->path);
    hash = std::move(source->hash);
    blend_source = std::move(source->blend_source);
  } catch (const db::DbError& e) {
    return failed(e.what());
  }

  const std::filesystem::path path(path_value);
  // A file that is gone (also when it goes during the analysis, with its folder for example)
  // is missing, not broken.
  const auto missing = [&]() -> std::optional<Outcome> {
    if (stat_follow(path)) return std::nullopt;
    if (auto stored = store_missing(db, id); !stored) return failed(stored.error());
    return Outcome{Outcome::Kind::Missing, {}};
  };
  if (auto gone = missing()) return *gone;

  // Decoded images in flight are bounded together: once the header is read this one waits for
  // room for its pixels, which it holds until its copies and measures are done (on every way
  // out). The share starts empty but tied to the budget, so that an image whose size no header
  // told (one only the converter reads) is still counted once it is decoded.
  const std::shared_ptr<ByteBudget> budget = analysis_decode_budget();
  ByteBudget::Share room = budget->take(0);
  Attempt attempt(db, id);
  auto loaded = load_image(path, [&](std::uint64_t bytes) {
    room = budget->take(bytes);
    attempt.begin();
  });
  if (!loaded) {
    attempt.end();
    if (auto gone = missing()) return *gone;
    return failed(loaded.error());
  }
  room.settle(loaded->image.data.size());
  attempt.begin();  // also when only the converter could read the header
  auto results = measure(*loaded, cache_dir, hash);
  attempt.end();
  if (!results) {
    if (auto gone = missing()) return *gone;
    return failed(results.error());
  }
  loaded->image = Image{};  // free the pixels before waiting for the lock
  room.release();
  if (auto stored = store(db, id, *results, blend_source == "user"); !stored) return failed(stored.error());
  return {Outcome::Kind::Done, {}};
}

}  // namespace

void stop_counting_analysis_attempts(db::Connection& conn) {
  attempts_under_way().stop();
  try {
    db::forget_all_analysis_attempts(conn);
  } catch (const db::DbError&) {
  }
}

std::expected<void, std::string> analyze_texture(const DbHandle& db, const std::filesystem::path& cache_dir,
                                                 std::int64_t id) {
  Outcome outcome = analyze_one(db, cache_dir, id);
  if (outcome.kind == Outcome::Kind::Failed || outcome.kind == Outcome::Kind::Gone)
    return std::unexpected(std::move(outcome.error));
  return {};
}

void run_analysis_batch(ThreadPool& pool, const std::vector<std::int64_t>& ids, const ImportShares& shares) {
  pool.for_each(ids.size(), [&](size_t i) {
    const std::int64_t id = ids[i];
    Outcome outcome;
    try {
      outcome = analyze_one(shares.db, shares.cache_dir, id);
    } catch (const std::exception& e) {
      outcome = failed(e.what());
    }
    // A failure is stored on the row, not reported to the import: the interface shows it there.
    if (outcome.kind == Outcome::Kind::Failed) store_failure(shares.db, id, outcome.error);
    mark_dirty(shares.dirty_ids, id);
    shares.progress->lock()->analyzed += 1;
  });
}

}  // namespace solvane
