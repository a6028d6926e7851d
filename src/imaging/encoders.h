#pragma once
// JPEG and PNG encoding of 8-bit images into a buffered file.
#include <cstdint>
#include <expected>
#include <string>

#include "imaging/file_writer.h"
#include "imaging/image.h"

namespace solvane {

// Baseline JFIF JPEG of an 8-bit RGB image at `quality` (1 to 100).
std::expected<void, std::string> encode_jpeg(const Image& rgb8, int quality, FileWriter& out);

// PNG, colour type RGBA, 8 bits per channel, of an 8-bit RGBA image.
std::expected<void, std::string> encode_png(const Image& rgba8, FileWriter& out);

}  // namespace solvane
