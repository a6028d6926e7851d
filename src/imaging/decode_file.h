#pragma once
// Decoding an image file that is open: the header's size is checked before the file is read.
#include "imaging/decoders.h"
#include "platform/regular_file.h"

namespace solvane {

inline constexpr const char* EMPTY_IMAGE_FILE = "The file is empty";

// Refuses an empty file, and a file that ends inside its header (the header reader's text).
// Recognises the format by the file's signature, else takes `by_extension`; refuses with
// IMAGE_TOO_LARGE, before reading the rest, an image whose header announces more pixels than
// the decoded-size limit allows; otherwise decodes it, reading only what the image needs.
DecodeResult decode_file(const RegularFile& file, ImageFormat by_extension);

// The format decode_file reads the file as: the one its signature names, else `by_extension`.
// The error is the operating system's text when the file cannot be read.
std::expected<ImageFormat, std::string> decoded_format(const RegularFile& file, ImageFormat by_extension);

}  // namespace solvane
