/*
 * Reads only the header of each supported format to get the width, the height and a lower bound on
 * decoded bytes per pixel, without decoding any pixels. Each format has a reader that works on a
 * FileReader with a 4 KiB read-ahead; read_header wraps each one, and it is exported as
 * read_<format>_header. read_image_header dispatches through the format table, and
 * read_image_dimensions goes from a path and extension to the dimensions. Failures are
 * HeaderFailure values whose flag is set only by cut_short, when the file ends before the header
 * does.
 */
#include "imaging/image_header.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "imaging/file_reader.h"
#include "imaging/formats.h"
#include "platform/regular_file.h"

namespace solvane {
namespace {

using Result = std::expected<Dimensions, HeaderFailure>;

// Failures caused by the content itself, not by the file ending, so the flag is false.
std::unexpected<HeaderFailure> error(std::string text) {
  return std::unexpected(HeaderFailure{std::move(text), false});
}

// Headers are small: little is read ahead.
constexpr std::size_t HEADER_BUFFER = 4096;

// The shifted bytes are promoted to int before being combined, so no bits are lost before the
// cast.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// The low word comes first. For example, bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}
std::uint64_t be64(const std::uint8_t* p) { return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4); }

// Zero on either side fails, as does either side above the 32-bit limit. That lets readers pass
// 64-bit values, which are narrowed only after this check.
Result dimensions(std::uint64_t width, std::uint64_t height, std::string_view format) {
  if (width == 0 || height == 0) return error("The " + std::string(format) + " image has no pixels");
  if (width > std::numeric_limits<std::uint32_t>::max() || height > std::numeric_limits<std::uint32_t>::max())
    return error("The " + std::string(format) + " image is too large");
  return Dimensions{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

// The result with the header's lower bound of the decoded bytes per pixel.
Result with_pixel_bytes(Result r, std::uint32_t bytes) {
  // Only a success gets the byte count; errors pass through unchanged.
  if (r) r->min_pixel_bytes = bytes;
  return r;
}

// The true flag marks a header cut off by the end of the file, not a malformed one.
std::unexpected<HeaderFailure> cut_short(std::string_view format) {
  return std::unexpected(HeaderFailure{"The " + std::string(format) + " header is cut short", true});
}
std::unexpected<HeaderFailure> not_a(std::string_view format) {
  return error("Not a " + std::string(format) + " file");
}

Result png(FileReader& f) {
  static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint8_t h[24];
  // The 24 bytes are the 8-byte signature, the IHDR chunk's length and type, and its big-endian
  // width and height.
  if (!f.read(h, sizeof h)) return cut_short("PNG");
  if (std::memcmp(h, SIGNATURE, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) return not_a("PNG");
  // Bit depth and colour type; palettes and low-bit grey are expanded to 8 bits when decoded.
  std::uint8_t kind[2];
  // If the bit depth and colour type bytes cannot be read, the dimensions are still returned, with
  // 1 byte per pixel.
  std::uint32_t bytes = 1;
  if (f.read(kind, 2)) {
    // A 16-bit depth doubles each sample's size; depths of 8 or less count as one byte, as
    // decoding expands them.
    const std::uint32_t sample = kind[0] == 16 ? 2 : 1;
    switch (kind[1]) {
      // Colour type 2 is RGB, 3 is a palette expanded to at least 3 bytes, 4 is grey with alpha, 6
      // is RGBA, and anything else counts as one grey sample. For example, type 6 at depth 16
      // gives 8 bytes.
      case 2: bytes = 3 * sample; break;
      case 3: bytes = 3; break;
      case 4: bytes = 2 * sample; break;
      case 6: bytes = 4 * sample; break;
      default: bytes = sample; break;
    }
  }
  return with_pixel_bytes(dimensions(be32(h + 16), be32(h + 20), "PNG"), bytes);
}

// Walks the marker segments up to the first frame header.
Result jpeg(FileReader& f) {
  std::uint8_t soi[2];
  if (!f.read(soi, 2)) return cut_short("JPEG");
  // The file must start with the start-of-image marker FF D8.
  if (soi[0] != 0xFF || soi[1] != 0xD8) return not_a("JPEG");
  for (;;) {
    int c = f.byte();
    while (c != EOF && c != 0xFF) c = f.byte();  // stray bytes between segments
    while (c == 0xFF) c = f.byte();              // fill bytes
    if (c == EOF) return cut_short("JPEG");
    const int marker = c;
    // Standalone markers carry no length and are skipped: TEM, a repeated start of image, and the
    // restart markers.
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    // Reaching end of image or start of scan before any frame header means the size is never
    // given.
    if (marker == 0xD9 || marker == 0xDA) return error("The JPEG file has no frame header");
    std::uint8_t len[2];
    if (!f.read(len, 2)) return cut_short("JPEG");
    // The length includes its own two bytes, so a value below 2 is corrupt, and length - 2 bytes
    // are skipped.
    const std::uint16_t length = be16(len);
    if (length < 2) return error("The JPEG file has a corrupt segment");
    // Frame headers use C0 to CF, except C4, C8 and CC, which share that range for other segments.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (!frame) {
      if (!f.skip(length - 2)) return cut_short("JPEG");
      continue;
    }
    std::uint8_t sof[6];
    // The frame header starts with precision, then a 16-bit height and width. A length of 7 covers
    // its two length bytes plus those five.
    if (length < 7 || !f.read(sof, 5)) return cut_short("JPEG");
    // One component decodes to grey, more to RGB.
    const bool grey = length >= 8 && f.read(sof + 5, 1) && sof[5] == 1;
    // The height is stored before the width, hence the swapped offsets.
    return with_pixel_bytes(dimensions(be16(sof + 3), be16(sof + 1), "JPEG"), grey ? 1 : 3);
  }
}

Result gif(FileReader& f) {
  std::uint8_t h[10];
  // The 10 bytes are the 6-byte signature and the little-endian logical screen width and height.
  if (!f.read(h, sizeof h)) return cut_short("GIF");
  if (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0) return not_a("GIF");
  // Counted as 4 bytes per pixel whatever the palette.
  return with_pixel_bytes(dimensions(le16(h + 6), le16(h + 8), "GIF"), 4);
}

Result bmp(FileReader& f) {
  std::uint8_t h[26];
  // The 14-byte file header plus the info header's 4-byte size field.
  if (!f.read(h, 18)) return cut_short("BMP");
  if (h[0] != 'B' || h[1] != 'M') return not_a("BMP");
  const std::uint32_t info_size = le32(h + 14);
  // The 12-byte core header holds 16-bit width and height at offsets 18 and 20.
  if (info_size == 12) {  // OS/2 core header: 16-bit sizes
    if (!f.read(h + 18, 4)) return cut_short("BMP");
    return with_pixel_bytes(dimensions(le16(h + 18), le16(h + 20), "BMP"), 3);
  }
  // Other info headers smaller than 16 bytes are refused; the rest have 32-bit signed width and
  // height.
  if (info_size < 16) return error("The BMP file has an unknown header");
  if (!f.read(h + 18, 8)) return cut_short("BMP");
  const auto width = static_cast<std::int32_t>(le32(h + 18));
  const auto height = static_cast<std::int32_t>(le32(h + 22));  // negative: rows stored top-down
  // The most negative height has no positive counterpart, so negating it would overflow. Any other
  // negative height is mirrored, so -480 gives 480.
  if (width < 0 || height == std::numeric_limits<std::int32_t>::min()) return error("The BMP file has a corrupt size");
  return with_pixel_bytes(
      dimensions(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height < 0 ? -height : height), "BMP"),
      3);
}

Result webp(FileReader& f) {
  std::uint8_t h[30];
  // The 30 bytes are the 12-byte RIFF header, the first chunk's FourCC and size, and its first 10
  // data bytes.
  if (!f.read(h, sizeof h)) return cut_short("WebP");
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WEBP", 4) != 0) return not_a("WebP");
  const std::uint8_t* chunk = h + 12;
  const std::uint8_t* data = h + 20;
  if (std::memcmp(chunk, "VP8X", 4) == 0) {  // extended: the canvas size
    // After 4 flag bytes come the 24-bit canvas width - 1 and height - 1. For example, bytes 7F 02
    // 00 give 639, so the width is 640.
    const std::uint32_t w = le32(data + 4) & 0xFFFFFF;
    const std::uint32_t hgt = static_cast<std::uint32_t>(data[7] | data[8] << 8 | data[9] << 16);
    // Adding 1 in 64 bits means neither side can be zero.
    return with_pixel_bytes(dimensions(std::uint64_t{w} + 1, std::uint64_t{hgt} + 1, "WebP"), 3);
  }
  if (std::memcmp(chunk, "VP8L", 4) == 0) {  // lossless
    // The lossless stream starts with a signature byte, followed by 14-bit width - 1 and height -
    // 1 packed into 28 bits.
    if (data[0] != 0x2F) return error("The WebP file has a corrupt lossless header");
    const std::uint32_t bits = le32(data + 1);
    // For 640 by 480, the low 14 bits hold 639 and the next 14 bits hold 479.
    return with_pixel_bytes(dimensions((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, "WebP"), 3);
  }
  if (std::memcmp(chunk, "VP8 ", 4) == 0) {  // lossy: a key frame starts the stream
    // Bit 0 of the frame tag is 0 on a key frame, and bytes 3 to 5 are the start code. The 16-bit
    // fields at 6 and 8 have their top two scaling bits masked off.
    if ((data[0] & 1) != 0 || data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A)
      return error("The WebP file has a corrupt lossy header");
    return with_pixel_bytes(dimensions(le16(data + 6) & 0x3FFF, le16(data + 8) & 0x3FFF, "WebP"), 3);
  }
  return error("The WebP file has an unknown image chunk");
}

// Reads ImageWidth (256) and ImageLength (257) from the first directory (classic or BigTIFF),
// and BitsPerSample (258) and SamplesPerPixel (277) when they follow.
Result tiff(FileReader& f) {
  std::uint8_t h[16];
  // The 8 bytes are the byte order mark, the version, and a 32-bit first-directory offset for
  // classic TIFF.
  if (!f.read(h, 8)) return cut_short("TIFF");
  const bool little = h[0] == 'I' && h[1] == 'I';
  if (!little && !(h[0] == 'M' && h[1] == 'M')) return not_a("TIFF");
  const auto u16 = [&](const std::uint8_t* p) { return little ? le16(p) : be16(p); };
  const auto u32 = [&](const std::uint8_t* p) { return little ? le32(p) : be32(p); };
  const auto u64 = [&](const std::uint8_t* p) { return little ? le64(p) : be64(p); };
  const std::uint16_t version = u16(h + 2);
  // Version 42 is classic TIFF and 43 is BigTIFF.
  if (version != 42 && version != 43) return not_a("TIFF");
  const bool big = version == 43;
  std::uint64_t offset = u32(h + 4);
  if (big) {
    // In BigTIFF, bytes 4 and 5 give an offset size that must be 8, and the 64-bit directory
    // offset follows at byte 8.
    if (u16(h + 4) != 8 || !f.read(h + 8, 8)) return cut_short("TIFF");
    offset = u64(h + 8);
  }
  std::uint8_t count_bytes[8];
  // The directory's entry count is 2 bytes in classic TIFF and 8 in BigTIFF.
  if (!f.seek(offset) || !f.read(count_bytes, big ? 8 : 2)) return cut_short("TIFF");
  const std::uint64_t count = big ? u64(count_bytes) : u16(count_bytes);
  std::optional<std::uint64_t> width, height, bits, samples;
  std::uint8_t e[20];
  // Each entry is tag, type, count and value: 2+2+4+4 bytes in classic TIFF, 2+2+8+8 in BigTIFF.
  const std::size_t entry_size = big ? 20 : 12;
  // The offset where the entry after i starts, used to return after reading a value stored
  // elsewhere. For example, with classic TIFF and offset 8, i = 0 gives 8 + 2 + 12 = 22.
  const auto position_after_entry = [&](std::uint64_t i) { return offset + (big ? 8 : 2) + (i + 1) * entry_size; };
  // The scan stops as soon as all four tags are found.
  for (std::uint64_t i = 0; i < count && !(width && height && bits && samples); ++i) {
    if (!f.read(e, entry_size)) {
      // A directory that is cut short still succeeds once both width and height are known.
      if (width && height) break;
      return cut_short("TIFF");
    }
    const std::uint16_t tag = u16(e);
    if (tag != 256 && tag != 257 && tag != 258 && tag != 277) continue;
    const std::uint16_t type = u16(e + 2);
    const std::uint8_t* value = e + (big ? 12 : 8);
    std::optional<std::uint64_t> v;
    // Only SHORT, LONG and, in BigTIFF, LONG8 values are read; any other type leaves v empty.
    if (type == 3) v = u16(value);               // SHORT
    else if (type == 4) v = u32(value);          // LONG
    else if (type == 16 && big) v = u64(value);  // LONG8
    if (tag == 258 && type == 3) {
      // One size per sample: more than the entry holds are stored elsewhere; the first counts.
      const std::uint64_t n = big ? u64(e + 4) : u32(e + 4);
      // If the sizes do not fit in the value field (4 or 8 bytes), the field holds an offset. For
      // example, classic RGB with n = 3 needs 6 bytes, so the first size is read from that offset.
      if (n * 2 > (big ? 8u : 4u)) {
        std::uint8_t first[2];
        const bool got = f.seek(big ? u64(value) : u32(value)) && f.read(first, 2);
        v = got ? std::optional<std::uint64_t>(u16(first)) : std::nullopt;
        // If returning to the directory fails, the scan ends with what it has found so far.
        if (!f.seek(position_after_entry(i))) break;
      }
    }
    if (tag == 258 || tag == 277) {
      (tag == 258 ? bits : samples) = v.value_or(0);
      continue;
    }
    // Width and height must have a readable integer type, unlike the two optional tags.
    if (!v) return error("The TIFF file has a corrupt image size");
    (tag == 256 ? width : height) = v;
  }
  if (!width || !height) return error("The TIFF file has no image size");
  // Whole-byte samples are decoded at least as wide as they are stored; anything else may be
  // as small as one byte a pixel.
  const std::uint64_t b = bits.value_or(1), n = samples.value_or(1);
  const bool whole = (b == 8 || b == 16 || b == 32) && n >= 1 && n <= 4;
  return with_pixel_bytes(dimensions(*width, *height, "TIFF"), whole ? static_cast<std::uint32_t>(b / 8 * n) : 1);
}

// The data window of the first part's header.
Result exr(FileReader& f) {
  std::uint8_t h[8];
  if (!f.read(h, 8)) return cut_short("OpenEXR");
  // The first 4 bytes must be the OpenEXR magic number; the next 4 version bytes are not examined.
  if (le32(h) != 20000630) return not_a("OpenEXR");
  // Each attribute name and type is a zero-terminated string; one that hits the end of the file,
  // or exceeds 255 characters, fails the read.
  const auto read_name = [&](std::string& out) {
    out.clear();
    for (int c = f.byte(); c != 0; c = f.byte()) {
      if (c == EOF || out.size() >= 255) return false;
      out.push_back(static_cast<char>(c));
    }
    return true;
  };
  std::string name, type;
  for (;;) {
    if (!read_name(name)) return cut_short("OpenEXR");
    // An empty name ends the header, so no dataWindow attribute was found.
    if (name.empty()) return error("The OpenEXR file has no data window");
    std::uint8_t size_bytes[4];
    if (!read_name(type) || !f.read(size_bytes, 4)) return cut_short("OpenEXR");
    // The value size is read as signed, and a negative size is treated as corrupt.
    const auto size = static_cast<std::int32_t>(le32(size_bytes));
    if (size < 0) return error("The OpenEXR file has a corrupt header");
    // box2i is four signed 32-bit values, xMin, yMin, xMax and yMax, with inclusive bounds. For
    // example, 0, 0, 1919, 1079 gives 1920 by 1080.
    if (name == "dataWindow" && type == "box2i" && size == 16) {
      std::uint8_t box[16];
      if (!f.read(box, 16)) return cut_short("OpenEXR");
      // Widening to 64 bits keeps max - min + 1 from overflowing. The full 32-bit range gives
      // 2^32, which dimensions rejects as too large.
      const std::int64_t x_min = static_cast<std::int32_t>(le32(box)), y_min = static_cast<std::int32_t>(le32(box + 4));
      const std::int64_t x_max = static_cast<std::int32_t>(le32(box + 8)),
                         y_max = static_cast<std::int32_t>(le32(box + 12));
      if (x_max < x_min || y_max < y_min) return error("The OpenEXR image has no pixels");
      // Decoded as RGB or RGBA float.
      return with_pixel_bytes(dimensions(static_cast<std::uint64_t>(x_max - x_min + 1),
                                         static_cast<std::uint64_t>(y_max - y_min + 1), "OpenEXR"),
                              12);
    }
    // Every other attribute is skipped by its stated size.
    if (!f.skip(size)) return cut_short("OpenEXR");
  }
}

// Radiance: a "#?" signature line, header lines up to an empty one, then the resolution line
// naming both axes in any of the eight orientations ("-Y 480 +X 640" is the usual one).
Result hdr(FileReader& f) {
  // The total header length is capped, so a file with no line breaks cannot make the reader run on
  // without end.
  constexpr std::size_t HEADER_LIMIT = 1 << 16;
  std::size_t total = 0;
  const auto read_line = [&](std::string& out) {
    out.clear();
    // The newline itself is not stored in the line.
    for (int c = f.byte(); c != '\n'; c = f.byte()) {
      if (c == EOF || ++total > HEADER_LIMIT) return false;
      out.push_back(static_cast<char>(c));
    }
    return true;
  };
  // Tells a header that went past the cap apart from one cut off by the end of the file.
  const auto unread = [&] {
    return total > HEADER_LIMIT ? error("The Radiance HDR header is too long") : cut_short("Radiance HDR");
  };
  std::string line;
  if (!read_line(line)) return unread();
  if (!line.starts_with("#?")) return not_a("Radiance HDR");
  // Header lines are skipped up to the first empty line.
  do {
    if (!read_line(line)) return unread();
  } while (!line.empty());
  if (!read_line(line)) return unread();
  char a_sign, a_axis, b_sign, b_axis;
  unsigned long long a = 0, b = 0;
  int used = 0;
  // %n records how many characters were consumed, including trailing whitespace, and it is not
  // counted in the result of 6.
  const int got = std::sscanf(line.c_str(), " %c%c %llu %c%c %llu %n", &a_sign, &a_axis, &a, &b_sign, &b_axis, &b,
                              &used);
  const auto sign = [](char s) { return s == '+' || s == '-'; };
  // The whole line must be used, both signs must be + or -, and the two axes must be one Y and one
  // X.
  if (got != 6 || static_cast<std::size_t>(used) != line.size() || !sign(a_sign) || !sign(b_sign) ||
      !((a_axis == 'Y' && b_axis == 'X') || (a_axis == 'X' && b_axis == 'Y')))
    return error("The Radiance HDR file has a corrupt resolution line");
  // Decoded as RGB float.
  return with_pixel_bytes(a_axis == 'X' ? dimensions(a, b, "Radiance HDR") : dimensions(b, a, "Radiance HDR"), 12);
}

// TGA has no signature: the header's fields are checked for sane values instead.
Result tga(FileReader& f) {
  std::uint8_t h[18];
  // The 18-byte header has the colour map type at byte 1, the image type at byte 2, and the pixel
  // depth at byte 16.
  if (!f.read(h, sizeof h)) return cut_short("TGA");
  const std::uint8_t map_type = h[1], image_type = h[2], depth = h[16];
  // Types 1 to 3 are uncompressed colour-mapped, truecolour and grey images, and 9 to 11 are their
  // run-length encoded forms.
  const bool known_type = image_type == 1 || image_type == 2 || image_type == 3 || image_type == 9 ||
                          image_type == 10 || image_type == 11;
  const bool known_depth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  if (map_type > 1 || !known_type || !known_depth) return not_a("TGA");
  // Width and height are little-endian at bytes 12 and 14. No byte count per pixel is attached
  // here.
  return dimensions(le16(h + 12), le16(h + 14), "TGA");
}

// Reads the header with `read`, through a small buffer.
template <Result (*read)(FileReader&)>
Result read_header(const RegularFile& file) {
  // Each header read gets its own reader with the small read-ahead buffer.
  FileReader f(file, HEADER_BUFFER);
  return read(f);
}

}  // namespace

HeaderResult read_jpeg_header(const RegularFile& file) { return read_header<jpeg>(file); }
HeaderResult read_png_header(const RegularFile& file) { return read_header<png>(file); }
HeaderResult read_tiff_header(const RegularFile& file) { return read_header<tiff>(file); }
HeaderResult read_webp_header(const RegularFile& file) { return read_header<webp>(file); }
HeaderResult read_bmp_header(const RegularFile& file) { return read_header<bmp>(file); }
HeaderResult read_gif_header(const RegularFile& file) { return read_header<gif>(file); }
HeaderResult read_exr_header(const RegularFile& file) { return read_header<exr>(file); }
HeaderResult read_hdr_header(const RegularFile& file) { return read_header<hdr>(file); }
HeaderResult read_tga_header(const RegularFile& file) { return read_header<tga>(file); }

HeaderResult read_image_header(const RegularFile& file, ImageFormat format) {
  const ImageFormatRow* row = format_row(format);
  // A format without a row, or one whose row has no header reader, reports the same message as
  // decode_image.
  if (!row || !row->read_header) return error("Unknown image format");
  return row->read_header(file);
}

std::expected<Dimensions, std::string> read_image_dimensions(const std::filesystem::path& path,
                                                             std::string_view extension) {
  const auto format = format_from_extension(extension);
  // Converter-only and unknown extensions both end here, before any file is opened.
  if (!format) return std::unexpected("No header reader for the extension \"" + std::string(extension) + "\"");
  const auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error().text);
  auto header = read_image_header(*file, *format);
  // Only the message text is kept; the flag for a header cut short is dropped.
  if (!header) return std::unexpected(std::move(header.error().text));
  return *header;
}

}  // namespace solvane
