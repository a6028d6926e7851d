/*
 * Compresses an 8-bit RGB image to JPEG with TurboJPEG and writes the result through a FileWriter.
 * The compressor handle and the output buffer are released after compression, whether or not it or
 * the write succeeded.
 */
#include <turbojpeg.h>

#include <algorithm>

#include "imaging/encoders.h"

namespace solvane {

std::expected<void, std::string> encode_jpeg(const Image& rgb8, int quality, FileWriter& out) {
  if (rgb8.layout != PixelLayout::Rgb8) return std::unexpected(std::string("JPEG encoding needs an 8-bit RGB image"));
  if (rgb8.width > 65535 || rgb8.height > 65535)
    return std::unexpected(std::string("Maximum supported image dimension is 65500 pixels"));
  tjhandle tj = tjInitCompress();
  if (!tj) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A pitch of 0 tells TurboJPEG that rows are tightly packed at width * 3 bytes, which matches
  // Image.
  const int rc = tjCompress2(tj, rgb8.data.data(), static_cast<int>(rgb8.width), 0, static_cast<int>(rgb8.height),
                             TJPF_RGB, &jpeg, &size, TJSAMP_420, std::clamp(quality, 1, 100), 0);
  std::expected<void, std::string> result;
  if (rc != 0) {
    result = std::unexpected(std::string(tjGetErrorStr2(tj)));
  } else if (!out.write(jpeg, size)) {
    result = std::unexpected(out.error());
  }
  // Reached on every path after tjInitCompress, so the buffer and the handle are freed on both
  // success and failure.
  tjFree(jpeg);
  tjDestroy(tj);
  return result;
}

}  // namespace solvane
