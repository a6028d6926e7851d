#include <turbojpeg.h>

#include <algorithm>

#include "imaging/decoders.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

struct TjHandle {
  tjhandle h = tjInitDecompress();
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
};

}  // namespace

DecodeResult decode_jpeg(std::span<const std::uint8_t> data) {
  TjHandle tj;
  if (!tj.h) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, data.data(), data.size(), &w, &h, &subsamp, &colorspace) != 0)
    return std::unexpected(std::string(tjGetErrorStr2(tj.h)));
  if (w <= 0 || h <= 0) return std::unexpected(std::string("The image has no pixels (zero width or height)"));

  const bool grey = colorspace == TJCS_GRAY;
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  const PixelLayout layout = grey ? PixelLayout::L8 : PixelLayout::Rgb8;
  auto raw = allocate_image(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h),
                            cmyk ? PixelLayout::Rgba8 : layout);
  if (!raw) return std::unexpected(raw.error());
  const int pf = grey ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB;
  // Warnings (such as a truncated file) still give an image; only fatal errors fail.
  if (tjDecompress2(tj.h, data.data(), data.size(), raw->data.data(), w, 0, h, pf, TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(tj.h) == TJERR_FATAL)
    return std::unexpected(std::string(tjGetErrorStr2(tj.h)));

  if (cmyk) {
    // Adobe CMYK JPEGs store inverted inks: each channel times K gives the RGB value.
    Image rgb;
    rgb.width = raw->width;
    rgb.height = raw->height;
    rgb.layout = PixelLayout::Rgb8;
    rgb.data.resize(static_cast<size_t>(rgb.width) * rgb.height * 3);
    const std::uint8_t* s = raw->data.data();
    std::uint8_t* d = rgb.data.data();
    for (size_t i = 0, n = static_cast<size_t>(rgb.width) * rgb.height; i < n; ++i, s += 4, d += 3) {
      const unsigned k = s[3];
      d[0] = static_cast<std::uint8_t>((s[0] * k + 127) / 255);
      d[1] = static_cast<std::uint8_t>((s[1] * k + 127) / 255);
      d[2] = static_cast<std::uint8_t>((s[2] * k + 127) / 255);
    }
    return rgb;
  }
  return std::move(*raw);
}

}  // namespace solvane
