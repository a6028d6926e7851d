#pragma once
// The studio's image (the test image the textures are tried on): a JPEG copy of the user's
// image, at most 4096 pixels on its longer side, in the cache's `test` folder under a name made
// from the path and modification time.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace solvane {

struct PreparedStudioImage {
  std::string original;  // the path exactly as sent
  std::string preview;   // the written copy
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string name;  // the sent path's file stem, or "Image"
};

struct ModifiedTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};

// BLAKE3 (64 hex digits) of "<path>:<time>", the time written "mtime <s> <ns>" or, when the
// file's status or time is unavailable, the marker "no-mtime".
std::string studio_image_cache_key(std::string_view path, const std::optional<ModifiedTime>& mtime);

// The file's modification time; nullopt when its status cannot be read.
std::optional<ModifiedTime> modified_time(const std::filesystem::path& path);

// The `name` of a prepared image: the file stem of `path`, or "Image".
std::string studio_image_name(std::string_view path);

// Decodes the image, writes cache_dir/test/<key>.jpg (quality 92, longer side <= 4096, alpha
// dropped) and reads its size back. The error is the message of the first failing step; a path
// holding a NUL byte is refused before the file is touched.
std::expected<PreparedStudioImage, std::string> prepare_studio_image_job(const std::string& path,
                                                                         const std::filesystem::path& cache_dir);

// Compact JSON: {"original":..,"preview":..,"width":..,"height":..,"name":..}.
std::string prepared_studio_image_json(const PreparedStudioImage& image);

}  // namespace solvane
