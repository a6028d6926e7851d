/*
 * Turns a user's image file into the studio's cached preview and describes it as JSON.
 * prepare_studio_image_job checks the path and decodes the file. It then derives a cache key from
 * the path text and the file's modification time, writes the scaled copy under that key and reads
 * back the copy's real size. Each failure stops the chain with its own message.
 */
#include "photoshop/studio_image.h"

#include <cerrno>

#include "imaging/formats.h"
#include "imaging/image_header.h"
#include "imaging/load_image.h"
#include "imaging/scaled_copy.h"
#include "json/json_writer.h"
#include "names/file_name_parts.h"
#include "platform/files.h"
#include "platform/hashing.h"
#include "platform/os_error.h"
#include "platform/utf8.h"

namespace solvane {

std::string studio_image_cache_key(std::string_view path, const std::optional<ModifiedTime>& mtime) {
  std::string text(path);
  text += ':';
  // For "/img/a.png" modified at 12 s 500 ns, the hashed text is "/img/a.png:mtime 12 500", so a
  // changed file gets a different key and a fresh copy.
  if (mtime) text += "mtime " + std::to_string(mtime->seconds) + " " + std::to_string(mtime->nanoseconds);
  else text += "no-mtime";
  return hash_bytes(text);
}

std::optional<ModifiedTime> modified_time(const std::filesystem::path& path) {
  const auto st = stat_follow(path);
  if (!st) return std::nullopt;
  return ModifiedTime{static_cast<std::int64_t>(st->st_mtim.tv_sec), static_cast<std::int64_t>(st->st_mtim.tv_nsec)};
}

std::string studio_image_name(std::string_view path) {
  const auto name = last_name(std::filesystem::path(std::string(path)));
  if (!name) return "Image";
  const std::string_view stem = name_stem(*name);
  // An empty stem or one that is not valid UTF-8 falls back to "Image", so the JSON name is always
  // a valid string.
  if (stem.empty() || !is_valid_utf8(stem)) return "Image";
  return std::string(stem);
}

std::expected<PreparedStudioImage, std::string> prepare_studio_image_job(const std::string& path,
                                                                         const std::filesystem::path& cache_dir) {
  // The system calls would see only the text before a NUL byte.
  if (path.find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
  const std::filesystem::path file(path);
  if (!is_supported_image(file)) return std::unexpected("That file isn't an image SOLVANE can read.");
  auto loaded = load_image(file);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // The key uses the path exactly as sent, so two spellings of one file get separate copies.
  const std::string key = studio_image_cache_key(path, modified_time(file));
  auto written = save_scaled_copy(loaded->image, 4096, false, cache_dir / "test" / key, 92);
  if (!written) return std::unexpected(std::move(written.error()));
  // The size is read from the written file, since the scaling step decides it.
  auto size = read_image_dimensions(*written, "jpg");
  if (!size) return std::unexpected(std::move(size.error()));
  return PreparedStudioImage{path, path_text(*written), size->width, size->height, studio_image_name(path)};
}

std::string prepared_studio_image_json(const PreparedStudioImage& image) {
  json::Writer w;
  w.begin_object();
  w.key("original").value(image.original);
  w.key("preview").value(image.preview);
  w.key("width").value(static_cast<std::uint64_t>(image.width));
  w.key("height").value(static_cast<std::uint64_t>(image.height));
  w.key("name").value(image.name);
  w.end_object();
  return w.take();
}

}  // namespace solvane
