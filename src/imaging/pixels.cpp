/*
 * Allocates decoded images within the size limit and converts any layout to 8-bit RGB, 8-bit RGBA
 * or RGBA float. Both conversions read the layout's bit depth to pick the sample type, view the
 * pixel bytes as that type and walk the pixels with the source and target channel counts as
 * strides. Grey (one or two channels) is spread to R, G and B, and a missing alpha becomes opaque.
 */
#include "imaging/pixels.h"

#include <cmath>
#include <cstring>
#include <new>

namespace solvane {

std::uint64_t image_bytes(std::uint64_t width, std::uint64_t height, PixelLayout layout) {
  return width * height * static_cast<std::uint64_t>(layout_bytes_per_pixel(layout));
}

std::expected<Image, std::string> allocate_image(std::uint64_t width, std::uint64_t height, PixelLayout layout) {
  if (width == 0 || height == 0) return std::unexpected(std::string("The image has no pixels (zero width or height)"));
  // Checking each side and then the pixel count first keeps image_bytes from overflowing: sides
  // below 2^32 multiply within 64 bits, and at most 2^29 pixels times 16 bytes per pixel stays far
  // inside it.
  if (width > 0xffffffffu || height > 0xffffffffu || width * height > MAX_DECODED_BYTES ||
      image_bytes(width, height, layout) > MAX_DECODED_BYTES)
    return std::unexpected(std::string(IMAGE_TOO_LARGE));
  Image img;
  img.width = static_cast<std::uint32_t>(width);
  img.height = static_cast<std::uint32_t>(height);
  img.layout = layout;
  // A failed allocation is returned as an error text rather than thrown to the caller.
  try {
    img.data.resize(image_bytes(width, height, layout));
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("Out of memory while decoding the image"));
  }
  return img;
}

std::uint8_t sample_to_u8(std::uint16_t v) {
  // Adding 32767 before dividing rounds v * 255 / 65535 to nearest: 128 gives 0, 129 gives 1 and
  // 65535 gives 255.
  return static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) * 255u + 32767u) / 65535u);
}

std::uint8_t sample_to_u8(float v) {
  // The negated test also sends NaN and negative values to 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

namespace {

// Reads channel `c` of pixel `i` of an image whose samples are of type T.
template <class T>
const T* samples(const Image& img) {
  // The bytes are only viewed as samples of T; the caller picks channels and pixels.
  return reinterpret_cast<const T*>(img.data.data());
}

// Converts every pixel to 8-bit with `out_ch` channels (3 or 4).
template <class T>
void convert_to_u8(const Image& src, int out_ch, std::uint8_t* dst) {
  const int ch = layout_channels(src.layout);
  const size_t n = static_cast<size_t>(src.width) * src.height;
  const T* s = samples<T>(src);
  for (size_t i = 0; i < n; ++i, s += ch, dst += out_ch) {
    std::uint8_t px[4];
    // One or two channels are grey with or without alpha; three or four are RGB with or without
    // alpha.
    if (ch <= 2) {
      px[0] = px[1] = px[2] = sample_to_u8(s[0]);
      px[3] = ch == 2 ? sample_to_u8(s[1]) : 255;
    } else {
      px[0] = sample_to_u8(s[0]);
      px[1] = sample_to_u8(s[1]);
      px[2] = sample_to_u8(s[2]);
      px[3] = ch == 4 ? sample_to_u8(s[3]) : 255;
    }
    // Only out_ch bytes are copied, so with 3 channels the alpha worked out above is left behind.
    std::memcpy(dst, px, static_cast<size_t>(out_ch));
  }
}

template <>
void convert_to_u8<std::uint8_t>(const Image& src, int out_ch, std::uint8_t* dst) {
  const int ch = layout_channels(src.layout);
  const size_t n = static_cast<size_t>(src.width) * src.height;
  const std::uint8_t* s = src.data.data();
  // An equal channel count means the same byte layout, so the whole buffer is copied at once.
  if (ch == out_ch) {
    std::memcpy(dst, s, n * static_cast<size_t>(ch));
    return;
  }
  for (size_t i = 0; i < n; ++i, s += ch, dst += out_ch) {
    if (ch <= 2) {
      dst[0] = dst[1] = dst[2] = s[0];
      if (out_ch == 4) dst[3] = ch == 2 ? s[1] : 255;
    } else {
      dst[0] = s[0];
      dst[1] = s[1];
      dst[2] = s[2];
      if (out_ch == 4) dst[3] = ch == 4 ? s[3] : 255;
    }
  }
}

Image convert_u8(const Image& src, int out_ch) {
  Image out;
  out.width = src.width;
  out.height = src.height;
  out.layout = out_ch == 3 ? PixelLayout::Rgb8 : PixelLayout::Rgba8;
  out.data.resize(static_cast<size_t>(src.width) * src.height * static_cast<size_t>(out_ch));
  // Any bit depth other than 8 or 16 is read as float samples.
  switch (layout_bit_depth(src.layout)) {
    case 8: convert_to_u8<std::uint8_t>(src, out_ch, out.data.data()); break;
    case 16: convert_to_u8<std::uint16_t>(src, out_ch, out.data.data()); break;
    default: convert_to_u8<float>(src, out_ch, out.data.data()); break;
  }
  return out;
}

template <class T>
float to_unit(T v) {
  if constexpr (std::is_same_v<T, std::uint8_t>) return static_cast<float>(v) * (1.0f / 255.0f);
  else if constexpr (std::is_same_v<T, std::uint16_t>) return static_cast<float>(v) * (1.0f / 65535.0f);
  else return v;
}

template <class T>
void convert_to_f32(const Image& src, float* dst) {
  const int ch = layout_channels(src.layout);
  const size_t n = static_cast<size_t>(src.width) * src.height;
  const T* s = samples<T>(src);
  for (size_t i = 0; i < n; ++i, s += ch, dst += 4) {
    if (ch <= 2) {
      dst[0] = dst[1] = dst[2] = to_unit(s[0]);
      dst[3] = ch == 2 ? to_unit(s[1]) : 1.0f;
    } else {
      dst[0] = to_unit(s[0]);
      dst[1] = to_unit(s[1]);
      dst[2] = to_unit(s[2]);
      dst[3] = ch == 4 ? to_unit(s[3]) : 1.0f;
    }
  }
}

}  // namespace

Image to_rgb8(const Image& image) { return convert_u8(image, 3); }
Image to_rgba8(const Image& image) { return convert_u8(image, 4); }

Image to_rgba32f(const Image& image) {
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.layout = PixelLayout::Rgba32F;
  // An RGBA float image is copied as it is, with no conversion.
  if (image.layout == PixelLayout::Rgba32F) {
    out.data = image.data;
    return out;
  }
  // Four floats, 16 bytes, per pixel.
  out.data.resize(static_cast<size_t>(image.width) * image.height * 16);
  float* dst = reinterpret_cast<float*>(out.data.data());
  switch (layout_bit_depth(image.layout)) {
    case 8: convert_to_f32<std::uint8_t>(image, dst); break;
    case 16: convert_to_f32<std::uint16_t>(image, dst); break;
    default: convert_to_f32<float>(image, dst); break;
  }
  return out;
}

}  // namespace solvane
