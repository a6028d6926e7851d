/*
 * Decodes formats the built-in decoders lack by running ImageMagick with a coder chosen from the
 * format table, writing a temporary TIFF, decoding it and deleting it.
 */
#include "imaging/converter.h"

#include <utility>

#include "imaging/decode_file.h"
#include "imaging/formats.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/temp_files.h"
#include "platform/tool_paths.h"

namespace solvane {

// nullopt when the extension has no row in the format table.
std::optional<std::string_view> converter_coder(std::string_view ext) {
  const ImageFormatRow* row = format_row(ext);
  return row ? std::optional(row->converter_coder) : std::nullopt;
}

namespace {

// ImageMagick expands "%d", "%o" and the like in file names (meant for numbered frames), so
// "dust%d.psd" would read "dust0.psd"; a doubled "%" stands for itself.
std::string escape_percent(std::string_view name) {
  // Each "%" is written twice: "a%b" becomes "a%%b".
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace

DecodeResult convert_with_imagemagick(const std::filesystem::path& path, std::string_view extension) {
  const auto coder = converter_coder(extension);
  if (!coder) return std::unexpected(std::string(CONVERTER_FAILED));
  std::error_code ec;
  // If the path cannot be made absolute, the given path is used as it is.
  std::filesystem::path input = std::filesystem::absolute(path, ec);
  if (ec) input = path;
  const std::filesystem::path temp = temp_dir() / ("solvane-" + uuid_v4() + ".tiff");

  // The "[0]" suffix selects the first image, and the coder prefixes fix both the input and output
  // formats.
  const ProcessResult run = run_program(
      tool_paths().convert,
      {std::string(*coder) + ":" + escape_percent(input.native()) + "[0]", "tiff:" + escape_percent(temp.native())});
  if (!run.started()) return std::unexpected(std::string(CONVERTER_NOT_RUN));

  // A failed exit or a missing output file both end in this generic failure.
  DecodeResult result = std::unexpected(std::string(CONVERTER_FAILED));
  if (run.success() && path_exists(temp)) {
    const auto file = open_regular_file(temp);
    result = file ? decode_file(*file, ImageFormat::Tiff) : DecodeResult(std::unexpected(file.error().text));
  }
  // Removal runs whatever the outcome, with its error ignored, including when no file was ever
  // written.
  std::filesystem::remove(temp, ec);
  return result;
}

}  // namespace solvane
