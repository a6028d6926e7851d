#pragma once
// Decoding an image file that is open: the header's size is checked before the file is read.
#include <functional>
#include <optional>

#include "imaging/decoders.h"
#include "imaging/image_header.h"
#include "platform/regular_file.h"

namespace solvane {

inline constexpr const char* EMPTY_IMAGE_FILE = "The file is empty";

// What the header told before anything is decoded: its dimensions, or nullopt when only the
// decoder can make sense of it.
using HeaderRead = std::function<void(const std::optional<Dimensions>&)>;

// Refuses an empty file, and a file that ends inside its header (the header reader's text).
// Recognises the format by the file's signature, else takes `by_extension`; refuses with
// IMAGE_TOO_LARGE, before reading the rest, an image whose header announces more pixels than
// the decoded-size limit allows; otherwise decodes it, reading only what the image needs.
// `header_read`, when given, is called once the header is read, before that check.
DecodeResult decode_file(const RegularFile& file, ImageFormat by_extension, const HeaderRead& header_read = {});

}  // namespace solvane
