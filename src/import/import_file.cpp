#include "import/import_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "imaging/image_header.h"
#include "import/hashing.h"
#include "import/supported_image.h"
#include "names/categories.h"
#include "names/titles.h"
#include "names/tokens.h"
#include "names/unicode_text.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/utf8.h"

namespace solvane {
namespace {

constexpr std::string_view LOOKUP_SQL = "SELECT id, path, missing FROM textures WHERE hash = ?1";
constexpr std::string_view RELINK_SQL = "UPDATE textures SET path = ?2, missing = 0 WHERE id = ?1";
constexpr std::string_view INSERT_SQL =
    "INSERT INTO textures (path, hash, title, file_name, format, width, height, file_size, mtime, imported_at,\n"
    "            category, category_source)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
constexpr std::string_view TAG_SQL = "INSERT OR IGNORE INTO tags(texture_id, tag, source) VALUES (?1, ?2, 'auto')";

// Extensions whose dimensions are read from the header; the others wait for the analysis.
constexpr std::array<std::string_view, 11> HEADER_EXTENSIONS = {"jpg", "jpeg", "png", "tif", "tiff", "webp",
                                                                "bmp", "gif",  "exr", "hdr", "tga"};

enum class Known { no, duplicate, relinked };

// Something exists at the stored path (following links). A path holding a NUL byte names nothing.
bool stored_path_exists(const std::string& text) {
  return text.find('\0') == std::string::npos && path_exists(std::filesystem::path(text));
}

// Everything a new row takes from the file's name and header, derived with no lock held.
struct NewTexture {
  std::string title;
  std::string file_name;
  std::string extension;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::string> category;
  std::vector<std::string> tags;
};

NewTexture describe(const std::filesystem::path& path) {
  NewTexture t;
  const auto name = last_name(path);
  std::string_view stem = name ? name_stem(*name) : std::string_view();
  if (!is_valid_utf8(stem)) stem = {};
  const auto tokens = file_name_tokens(stem);
  const auto words = match_words(tokens);
  auto match = match_categories(words);
  t.category = std::move(match.category);
  t.tags = std::move(match.tags);
  t.title = make_title(title_words(tokens, words), stem);
  if (name && is_valid_utf8(*name)) t.file_name = *name;
  t.extension = lower_extension(path);
  if (std::find(HEADER_EXTENSIONS.begin(), HEADER_EXTENSIONS.end(), t.extension) != HEADER_EXTENSIONS.end()) {
    if (const auto dims = read_image_dimensions(path, t.extension)) {
      t.width = dims->width;
      t.height = dims->height;
    }
  }
  return t;
}

}  // namespace

std::string format_for_extension(std::string_view extension) {
  if (extension == "tif") return "TIFF";
  if (extension == "jpeg") return "JPG";
  if (extension == "heif") return "HEIC";
  return to_upper(extension);
}

void import_file(const std::filesystem::path& path, const ImportContext& ctx) {
  const std::string text = path_text(path);
  const auto fail = [&](std::string reason) { record_failure(ctx.progress, text, std::move(reason)); };

  const auto status = stat_follow(path);
  if (!status) return fail(os_error_text(errno));
  const auto hash = hash_file(path);
  if (!hash) return fail(hash.error());

  // A known hash: a duplicate while its file is still there, otherwise relinked to this path.
  Known known = Known::no;
  std::int64_t known_id = 0;
  try {
    auto conn = ctx.db->lock();
    std::optional<std::string> stored_path;
    std::int64_t missing = 0;
    {
      auto lookup = conn->prepare(LOOKUP_SQL);
      lookup.bind(1, *hash);
      if (lookup.step()) {
        known_id = lookup.get_i64(0);
        stored_path = lookup.get_text(1);
        missing = lookup.get_i64(2);
      }
    }
    if (stored_path) {
      if (missing == 0 && stored_path_exists(*stored_path)) {
        known = Known::duplicate;
      } else {
        conn->prepare(RELINK_SQL).bind(1, known_id).bind(2, text).run();
        known = Known::relinked;
      }
    }
  } catch (const db::DbError& e) {
    return fail(e.what());
  }
  if (known == Known::duplicate) {
    ctx.progress->lock()->duplicates += 1;
    return;
  }
  if (known == Known::relinked) {
    mark_dirty(ctx.dirty_ids, known_id);
    ctx.progress->lock()->relinked += 1;
    return;
  }

  const NewTexture t = describe(path);
  std::optional<std::int64_t> mtime;  // NULL for times before the epoch
  if (status->st_mtim.tv_sec >= 0) mtime = status->st_mtim.tv_sec;
  std::int64_t id = 0;
  bool duplicate = false;
  try {
    auto conn = ctx.db->lock();
    db::Transaction tx(*conn);  // rolled back on every way out but the commit
    const std::string format = format_for_extension(t.extension);
    const std::int64_t imported_at = unix_now();
    try {
      conn->prepare(INSERT_SQL)
          .bind(1, text)
          .bind(2, *hash)
          .bind(3, t.title)
          .bind(4, t.file_name)
          .bind(5, format)
          .bind(6, t.width)
          .bind(7, t.height)
          .bind(8, static_cast<std::int64_t>(status->st_size))
          .bind(9, mtime)
          .bind(10, imported_at)
          .bind(11, t.category)
          .bind(12, t.category ? std::optional<std::string>("filename") : std::nullopt)
          .run();
    } catch (const db::DbError& e) {
      // Another job inserted the same contents since this one's lookup.
      if (e.primary() != SQLITE_CONSTRAINT) throw;
      duplicate = true;
    }
    if (!duplicate) {
      id = conn->last_insert_rowid();
      auto tag = conn->prepare(TAG_SQL);
      for (const auto& word : t.tags) {
        tag.bind(1, id).bind(2, word).run();
        tag.reset();
      }
      tx.commit();
    }
  } catch (const db::DbError& e) {
    return fail(e.what());
  }
  if (duplicate) {
    ctx.progress->lock()->duplicates += 1;
    return;
  }
  ctx.added_ids->lock()->push_back(id);
  mark_dirty(ctx.dirty_ids, id);
  ctx.progress->lock()->added += 1;
}

}  // namespace solvane
