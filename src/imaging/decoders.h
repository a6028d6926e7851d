#pragma once
// The format decoders of the loader. Each reads what the image needs from the open file (never
// the whole file into memory) and returns the decoded image in its natural layout, or the
// failure's message text. No decoder allocates more than MAX_DECODED_BYTES for the image: sizes
// are checked from the header first.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imaging/image.h"
#include "platform/regular_file.h"

namespace solvane {

enum class ImageFormat { Jpeg, Png, Tiff, WebP, Gif, Bmp, Tga, Exr, Hdr };

// The format whose signature the data starts with; nullopt when none matches (TGA has none).
std::optional<ImageFormat> format_from_signature(std::span<const std::uint8_t> data);

using DecodeResult = std::expected<Image, std::string>;

// Part of the OpenEXR decoder's message for a file without RGB colour channels.
inline constexpr std::string_view EXR_NO_RGB = "non-deep rgb channels";

DecodeResult decode_jpeg(const RegularFile& file);
DecodeResult decode_png(const RegularFile& file);
DecodeResult decode_tiff(const RegularFile& file);
DecodeResult decode_webp(const RegularFile& file);
DecodeResult decode_gif(const RegularFile& file);
DecodeResult decode_exr(const RegularFile& file);
// BMP, TGA and Radiance HDR.
DecodeResult decode_stb(const RegularFile& file, ImageFormat format);

// Dispatches to the decoder of `format`.
DecodeResult decode_image(const RegularFile& file, ImageFormat format);

}  // namespace solvane
