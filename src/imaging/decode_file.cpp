#include "imaging/decode_file.h"

#include <cerrno>

#include "imaging/image_header.h"
#include "imaging/pixels.h"
#include "platform/os_error.h"

namespace solvane {

DecodeResult decode_file(const RegularFile& file, ImageFormat by_extension, const HeaderRead& header_read) {
  if (file.size() == 0) return std::unexpected(std::string(EMPTY_IMAGE_FILE));
  std::uint8_t start[16] = {};
  const ssize_t got = file.read_at(0, start, sizeof start);
  if (got < 0) return std::unexpected(os_error_text(errno));
  const ImageFormat format =
      format_from_signature(std::span<const std::uint8_t>(start, static_cast<size_t>(got))).value_or(by_extension);
  // A file that ends inside its header is refused here; a header the reader cannot make sense
  // of otherwise is left to the decoder, which reports it.
  const auto header = read_image_header(file, format);
  if (header_read && (header || !header.error().cut_short)) header_read(header ? std::optional(*header) : std::nullopt);
  if (header) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(header->width) * header->height;
    if (pixels > MAX_DECODED_BYTES || pixels * header->min_pixel_bytes > MAX_DECODED_BYTES)
      return std::unexpected(std::string(IMAGE_TOO_LARGE));
  } else if (header.error().cut_short) {
    return std::unexpected(std::move(header.error().text));
  }
  return decode_image(file, format);
}

}  // namespace solvane
