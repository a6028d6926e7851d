#pragma once
// The format decoders of the loader. Each takes the whole file in memory and returns the
// decoded image in its natural layout, or the failure's message text. No decoder allocates
// more than MAX_DECODED_BYTES for the image: sizes are checked from the header first.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imaging/image.h"

namespace solvane {

enum class ImageFormat { Jpeg, Png, Tiff, WebP, Gif, Bmp, Tga, Exr, Hdr };

// The format whose signature the data starts with; nullopt when none matches (TGA has none).
std::optional<ImageFormat> format_from_signature(std::span<const std::uint8_t> data);
// The format of a lower-case decoder extension (jpg, jpeg, png, tif, tiff, webp, bmp, gif,
// exr, hdr, tga); nullopt otherwise.
std::optional<ImageFormat> format_from_extension(std::string_view extension);

using DecodeResult = std::expected<Image, std::string>;

// Part of the OpenEXR decoder's message for a file without RGB colour channels.
inline constexpr std::string_view EXR_NO_RGB = "non-deep rgb channels";

DecodeResult decode_jpeg(std::span<const std::uint8_t> data);
DecodeResult decode_png(std::span<const std::uint8_t> data);
DecodeResult decode_tiff(std::span<const std::uint8_t> data);
DecodeResult decode_webp(std::span<const std::uint8_t> data);
DecodeResult decode_gif(std::span<const std::uint8_t> data);
DecodeResult decode_exr(std::span<const std::uint8_t> data);
// BMP, TGA and Radiance HDR.
DecodeResult decode_stb(std::span<const std::uint8_t> data, ImageFormat format);

// Dispatches to the decoder of `format`.
DecodeResult decode_image(std::span<const std::uint8_t> data, ImageFormat format);

}  // namespace solvane
