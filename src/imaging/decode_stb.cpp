#include <stb/stb_image.h>

#include <cstring>
#include <algorithm>
#include <limits>
#include <string_view>

#include "imaging/decoders.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

std::string stb_error(const char* what) {
  const char* reason = stbi_failure_reason();
  return std::string(what) + (reason ? std::string(": ") + reason : std::string());
}

std::uint32_t le32(std::span<const std::uint8_t> d, size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

std::uint32_t le16(std::span<const std::uint8_t> d, size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8;
}

// An uncompressed BMP must hold every row its header announces; stb_image would quietly fill
// the missing rows, so a few hundred bytes could claim hundreds of megabytes of pixels.
bool bmp_truncated(std::span<const std::uint8_t> d) {
  if (d.size() >= 26 && le32(d, 14) == 12) {
    // The OS/2 core header: 16-bit sizes, never compressed.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(le16(d, 18)) * le16(d, 24) + 31) / 32) * 4;
    return le32(d, 10) + stride * le16(d, 20) > d.size();
  }
  if (d.size() < 34 || le32(d, 14) < 40) return false;
  const std::uint32_t compression = le32(d, 30);
  if (compression != 0 && compression != 3) return false;  // run-length data has no fixed size
  const std::uint64_t offset = le32(d, 10);
  const std::int64_t w = static_cast<std::int32_t>(le32(d, 18));
  const std::int64_t h = static_cast<std::int32_t>(le32(d, 22));
  const std::uint64_t bpp = static_cast<std::uint64_t>(d[28]) | static_cast<std::uint64_t>(d[29]) << 8;
  const std::uint64_t stride = ((static_cast<std::uint64_t>(w < 0 ? -w : w) * bpp + 31) / 32) * 4;
  return offset + stride * static_cast<std::uint64_t>(h < 0 ? -h : h) > d.size();
}

// Like BMP, stb_image fills a TGA's missing pixels with black. Uncompressed data must hold
// every pixel; run-length packets are walked until they cover the image or the file ends.
bool tga_truncated(std::span<const std::uint8_t> d) {
  if (d.size() < 18) return false;
  const std::uint64_t type = d[2];
  const std::uint64_t palette_bytes = d[1] == 1 ? le16(d, 5) * ((d[7] + 7u) / 8u) : 0;
  const std::uint64_t start = 18 + d[0] + palette_bytes;
  const std::uint64_t pixels = static_cast<std::uint64_t>(le16(d, 12)) * le16(d, 14);
  const std::uint64_t px = (d[16] + 7u) / 8u;
  if (px == 0) return false;
  if (type >= 1 && type <= 3) return start + pixels * px > d.size();
  if (type < 9 || type > 11) return false;
  std::uint64_t pos = start, covered = 0;
  while (covered < pixels) {
    if (pos >= d.size()) return true;
    const std::uint8_t packet = d[pos++];
    const std::uint64_t count = (packet & 127u) + 1u;
    pos += (packet & 128u) ? px : count * px;
    covered += count;
  }
  return pos > d.size();
}

// Whether the Radiance pixel data ends before w x h pixels are complete. stb_image fills
// missing flat pixels with black and, worse, never returns from a run-length scanline cut
// short, so the scanlines are walked here the way it reads them. Data that is corrupt in
// other ways is left to stb_image, which reports it.
bool hdr_truncated(std::span<const std::uint8_t> d, std::uint64_t w, std::uint64_t h) {
  const std::string_view text(reinterpret_cast<const char*>(d.data()), d.size());
  const size_t blank = text.find("\n\n");
  if (blank == std::string_view::npos) return false;
  const size_t resolution_end = text.find('\n', blank + 2);
  if (resolution_end == std::string_view::npos) return false;
  std::uint64_t pos = resolution_end + 1;
  const std::uint64_t size = d.size();
  for (std::uint64_t row = 0; row < h; ++row) {
    const std::uint64_t flat_rest = 4 * w * (h - row);  // the rest of the image stored flat
    if (w < 8 || w >= 32768) return pos + flat_rest > size;
    if (pos + 4 > size) return true;
    if (d[pos] != 2 || d[pos + 1] != 2 || (d[pos + 2] & 0x80) != 0) return pos + flat_rest > size;
    if (((static_cast<std::uint64_t>(d[pos + 2]) << 8) | d[pos + 3]) != w) return false;
    pos += 4;
    for (int channel = 0; channel < 4; ++channel) {
      for (std::uint64_t x = 0; x < w;) {
        if (pos >= size) return true;
        std::uint64_t count = d[pos++];
        if (count > 128) {
          count -= 128;
          if (count > w - x) return false;
          pos += 1;
        } else {
          if (count > w - x) return false;
          pos += count;
        }
        x += count;
      }
    }
    if (pos > size) return true;
  }
  return false;
}

}  // namespace

DecodeResult decode_stb(std::span<const std::uint8_t> data, ImageFormat format) {
  const char* name = format == ImageFormat::Bmp ? "BMP" : format == ImageFormat::Tga ? "TGA" : "HDR";
  if (data.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return std::unexpected(std::string(name) + ": file too large");
  const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
  const int len = static_cast<int>(data.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes, len, &w, &h, &comp)) return std::unexpected(stb_error(name));
  if (w <= 0 || h <= 0) return std::unexpected(std::string("The image has no pixels (zero width or height)"));
  if ((format == ImageFormat::Bmp && bmp_truncated(data)) || (format == ImageFormat::Tga && tga_truncated(data)) ||
      (format == ImageFormat::Hdr && hdr_truncated(data, static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))))
    return std::unexpected(std::string(name) + ": file is truncated");
  const bool hdr = stbi_is_hdr_from_memory(bytes, len) != 0;
  if (hdr != (format == ImageFormat::Hdr)) return std::unexpected(std::string(name) + ": not a " + name + " file");

  if (hdr) {
    if (image_bytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), PixelLayout::Rgb32F) > MAX_DECODED_BYTES)
      return std::unexpected(std::string(IMAGE_TOO_LARGE));
    int got = 0;
    float* px = stbi_loadf_from_memory(bytes, len, &w, &h, &got, 3);
    if (!px) return std::unexpected(stb_error(name));
    auto img = allocate_image(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), PixelLayout::Rgb32F);
    if (img) std::memcpy(img->data.data(), px, img->data.size());
    stbi_image_free(px);
    if (!img) return std::unexpected(img.error());
    return std::move(*img);
  }

  if (comp < 1 || comp > 4) comp = 4;
  static constexpr PixelLayout layouts[] = {PixelLayout::L8, PixelLayout::LA8, PixelLayout::Rgb8, PixelLayout::Rgba8};
  const PixelLayout layout = layouts[comp - 1];
  if (image_bytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), layout) > MAX_DECODED_BYTES)
    return std::unexpected(std::string(IMAGE_TOO_LARGE));
  int got = 0;
  stbi_uc* px = stbi_load_from_memory(bytes, len, &w, &h, &got, comp);
  if (!px) return std::unexpected(stb_error(name));
  auto img = allocate_image(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), layout);
  if (img) std::memcpy(img->data.data(), px, img->data.size());
  stbi_image_free(px);
  if (!img) return std::unexpected(img.error());
  return std::move(*img);
}

}  // namespace solvane
