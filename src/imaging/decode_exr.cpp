#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfMultiPartInputFile.h>
#include <ImfPartType.h>

#include <Iex.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "imaging/decoders.h"
#include "imaging/file_reader.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

// Reads the OpenEXR file through the reader, as far as the image needs.
class FileStream : public Imf::IStream {
 public:
  explicit FileStream(FileReader& in) : Imf::IStream("file"), in_(in) {}
  bool read(char c[], int n) override {
    if (n < 0 || !in_.read(c, static_cast<size_t>(n))) throw Iex::InputExc("Unexpected end of file.");
    return !in_.at_end();
  }
  std::uint64_t tellg() override { return in_.position(); }
  void seekg(std::uint64_t pos) override { in_.seek(std::min(pos, in_.size())); }

 private:
  FileReader& in_;
};

constexpr std::uint64_t TOO_LONG = UINT64_MAX;

// The byte count OpenEXR itself reads for an attribute of `type` whose value starts at the
// reader's position (it ignores the announced size for these types); nullopt for types read by
// their size. The reader is left where it was.
std::optional<std::uint64_t> parsed_size(FileReader& in, const std::string& type) {
  static const std::pair<const char*, std::uint64_t> fixed[] = {
      {"box2i", 16},      {"box2f", 16},
      {"compression", 1}, {"lineOrder", 1},
      {"envmap", 1},      {"deepImageState", 1},
      {"float", 4},       {"int", 4},
      {"double", 8},      {"v2i", 8},
      {"v2f", 8},         {"v2d", 16},
      {"v3i", 12},        {"v3f", 12},
      {"v3d", 24},        {"m33f", 36},
      {"m33d", 72},       {"m44f", 64},
      {"m44d", 128},      {"chromaticities", 32},
      {"keycode", 28},    {"timecode", 8},
      {"rational", 8},    {"tiledesc", 9},
  };
  for (const auto& [name, size] : fixed)
    if (type == name) return size;
  const std::uint64_t start = in.position();
  std::optional<std::uint64_t> result;
  if (type == "preview") {
    // Width and height, then four bytes per pixel.
    std::uint8_t wh[8];
    if (!in.read(wh, 8)) {
      result = TOO_LONG;
    } else {
      std::uint32_t w = 0, h = 0;
      std::memcpy(&w, wh, 4);
      std::memcpy(&h, wh + 4, 4);
      result = w != 0 && h > (TOO_LONG - 8) / 4 / w ? TOO_LONG : 8 + std::uint64_t{w} * h * 4;
    }
  } else if (type == "chlist") {
    // Channels until an empty name: each a name, its terminator and 16 bytes.
    for (;;) {
      int c = in.byte();
      if (c < 0) {
        result = TOO_LONG;
        break;
      }
      if (c == 0) {
        result = in.position() - start;
        break;
      }
      while (c > 0) c = in.byte();
      if (c < 0 || !in.skip(16)) {
        result = TOO_LONG;
        break;
      }
    }
  }
  in.seek(start);
  return result;
}

// Walks the header attributes and checks that each one's value fits in the file and has the
// length OpenEXR will read. OpenEXR allocates an attribute's announced size before reading it,
// so a damaged size field in a tiny file would otherwise ask for gigabytes. The reader is left
// at the start of the file.
bool headers_fit(FileReader& in) {
  std::uint8_t start[8];
  if (!in.read(start, 8)) return false;
  const bool multipart = (start[5] & 0x10) != 0;              // version flags, bit 12
  const size_t max_name = (start[5] & 0x04) != 0 ? 255 : 31;  // bit 10: long names
  // Names longer than the limit are refused: OpenEXR would read them differently.
  auto read_text = [&](std::string& out) {
    out.clear();
    for (int c = in.byte();; c = in.byte()) {
      if (c < 0) return false;
      if (c == 0) return true;
      if (out.size() >= max_name) return false;
      out.push_back(static_cast<char>(c));
    }
  };
  auto fits = [&]() {
    std::string name, type;
    for (int part = 0;; ++part) {
      size_t attributes = 0;
      for (;;) {
        if (!read_text(name)) return false;
        if (name.empty()) break;
        std::uint8_t size_bytes[4];
        if (!read_text(type) || !in.read(size_bytes, 4)) return false;
        std::int32_t size = 0;
        std::memcpy(&size, size_bytes, 4);
        if (size < 0 || static_cast<std::uint64_t>(size) > in.size() - in.position()) return false;
        if (const auto parsed = parsed_size(in, type); parsed && *parsed != static_cast<std::uint64_t>(size))
          return false;
        in.skip(size);
        ++attributes;
      }
      if (!multipart) return attributes > 0;
      if (attributes == 0) return part > 0;  // an empty header ends the list of parts
    }
  };
  const bool ok = fits();
  in.seek(0);
  return ok;
}

}  // namespace

DecodeResult decode_exr(const RegularFile& input) {
  FileReader in(input);
  if (!headers_fit(in)) return std::unexpected(std::string("OpenEXR header is damaged"));
  try {
    FileStream stream(in);
    Imf::InputFile file(stream);
    const Imf::Header& header = file.header();
    if (header.hasType() && (header.type() == Imf::DEEPSCANLINE || header.type() == Imf::DEEPTILE))
      return std::unexpected(std::string("the image does not contain ") + std::string(EXR_NO_RGB));
    const Imf::ChannelList& channels = header.channels();
    if (!channels.findChannel("R") || !channels.findChannel("G") || !channels.findChannel("B"))
      return std::unexpected(std::string("the image does not contain ") + std::string(EXR_NO_RGB));
    const bool alpha = channels.findChannel("A") != nullptr;

    const Imath::Box2i dw = header.dataWindow();
    const std::int64_t w = static_cast<std::int64_t>(dw.max.x) - dw.min.x + 1;
    const std::int64_t h = static_cast<std::int64_t>(dw.max.y) - dw.min.y + 1;
    if (w <= 0 || h <= 0) return std::unexpected(std::string("The image has no pixels (zero width or height)"));
    const PixelLayout layout = alpha ? PixelLayout::Rgba32F : PixelLayout::Rgb32F;
    auto img = allocate_image(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), layout);
    if (!img) return std::unexpected(img.error());

    const int ch = alpha ? 4 : 3;
    const size_t xs = sizeof(float) * static_cast<size_t>(ch);
    const size_t ys = xs * static_cast<size_t>(w);
    auto* base = reinterpret_cast<char*>(img->data.data());
    Imf::FrameBuffer fb;
    const char* names[] = {"R", "G", "B", "A"};
    for (int c = 0; c < ch; ++c)
      fb.insert(names[c], Imf::Slice::Make(Imf::FLOAT, base + sizeof(float) * static_cast<size_t>(c), dw, xs, ys));
    file.setFrameBuffer(fb);
    file.readPixels(dw.min.y, dw.max.y);
    return std::move(*img);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace solvane
