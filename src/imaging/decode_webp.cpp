/*
 * Decodes a still WebP image with libwebp. read_container checks the RIFF/WEBP header through a
 * small FileReader, then reads the container into memory with one read_at, as far as its RIFF size
 * field says. decode_webp asks WebPGetFeatures for the size, alpha and animation flags, and
 * allocates an RGB8 or RGBA8 image through allocate_image. libwebp then decodes straight into that
 * image's pixel buffer, and every failure becomes message text in the DecodeResult.
 */
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/decoders.h"
#include "imaging/file_reader.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

// The bytes of the RIFF container, as long as its header says (the rest of the file is not
// read); at most the decoded-size limit, which no valid still image's data comes near.
std::expected<std::vector<std::uint8_t>, std::string> read_container(const RegularFile& file) {
  // The 12 header bytes are "RIFF", a 32-bit little-endian size and "WEBP".
  std::uint8_t header[12];
  // The reader only ever holds the header, so its read-ahead is just the header's 12 bytes.
  FileReader in(file, sizeof header);
  if (!in.read(header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WEBP", 4) != 0)
    return std::unexpected(std::string("Not a WebP file (no RIFF container)"));
  // The RIFF size counts the bytes after the first 8. For example, bytes 10 27 00 00 give 10000,
  // so the whole container is 10008 bytes.
  const std::uint64_t riff = static_cast<std::uint64_t>(header[4]) | static_cast<std::uint64_t>(header[5]) << 8 |
                             static_cast<std::uint64_t>(header[6]) << 16 | static_cast<std::uint64_t>(header[7]) << 24;
  // Clamped to the file's size, so a size field larger than the file never allocates past what
  // exists. A RIFF size of 10000 in a 5000-byte file gives 5000, and the shortened data is left
  // for libwebp to judge. Since riff is at most 2^32-1, adding 8 cannot overflow.
  const std::uint64_t length = std::min(riff + 8, file.size());
  // Checked before the vector is allocated.
  if (length > MAX_DECODED_BYTES) return std::unexpected(std::string(IMAGE_TOO_LARGE));
  std::vector<std::uint8_t> data(static_cast<size_t>(length));
  // read_at may return fewer bytes than asked, so the vector is shrunk to the count actually read.
  const ssize_t got = file.read_at(0, data.data(), data.size());
  if (got < 0) return std::unexpected(std::string("WebP file could not be read"));
  data.resize(static_cast<size_t>(got));
  return data;
}

}  // namespace

DecodeResult decode_webp(const RegularFile& file) {
  const auto container = read_container(file);
  if (!container) return std::unexpected(container.error());
  const std::vector<std::uint8_t>& data = *container;
  WebPBitstreamFeatures features;
  // Only the bitstream headers are parsed here; no pixels are decoded yet.
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK)
    return std::unexpected(std::string("Invalid WebP data (status ") + std::to_string(status) + ")");
  if (features.has_animation) return std::unexpected(std::string("Animated WebP images are not supported"));
  if (features.width <= 0 || features.height <= 0)
    return std::unexpected(std::string("The image has no pixels (zero width or height)"));
  // Alpha selects 4 bytes per pixel, otherwise 3, and this one choice drives the allocation, the
  // stride and the libwebp call below.
  const PixelLayout layout = features.has_alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
  auto img = allocate_image(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height),
                            layout);
  // allocate_image's error text is passed on unchanged.
  if (!img) return std::unexpected(img.error());
  // Bytes per row with no padding, matching Image's row layout. For example, 640 wide in RGBA
  // gives 2560.
  const int stride = features.width * layout_bytes_per_pixel(layout);
  // The Into variants write into the given buffer with the given size and stride, and return null
  // when decoding fails or the output does not fit.
  const uint8_t* ok = features.has_alpha
                          ? WebPDecodeRGBAInto(data.data(), data.size(), img->data.data(), img->data.size(), stride)
                          : WebPDecodeRGBInto(data.data(), data.size(), img->data.data(), img->data.size(), stride);
  if (!ok) return std::unexpected(std::string("WebP image data could not be decoded"));
  return std::move(*img);
}

}  // namespace solvane
