#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfMultiPartInputFile.h>
#include <ImfPartType.h>

#include <Iex.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <exception>

#include "imaging/decoders.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

// Reads the OpenEXR file from the bytes already in memory.
class MemoryStream : public Imf::IStream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> data) : Imf::IStream("memory"), data_(data) {}
  bool isMemoryMapped() const override { return true; }
  bool read(char c[], int n) override {
    if (n < 0 || static_cast<std::uint64_t>(n) > data_.size() - pos_) throw Iex::InputExc("Unexpected end of file.");
    std::memcpy(c, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += static_cast<std::uint64_t>(n);
    return pos_ < data_.size();
  }
  char* readMemoryMapped(int n) override {
    if (n < 0 || static_cast<std::uint64_t>(n) > data_.size() - pos_) throw Iex::InputExc("Unexpected end of file.");
    char* p = reinterpret_cast<char*>(const_cast<std::uint8_t*>(data_.data())) + pos_;
    pos_ += static_cast<std::uint64_t>(n);
    return p;
  }
  std::uint64_t tellg() override { return pos_; }
  void seekg(std::uint64_t pos) override { pos_ = std::min<std::uint64_t>(pos, data_.size()); }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t pos_ = 0;
};

// The byte count OpenEXR itself reads for an attribute of `type` whose value starts at `at`
// (it ignores the announced size for these types); nullopt for types read by their size.
std::optional<size_t> parsed_size(std::span<const std::uint8_t> d, size_t at, const std::string& type) {
  static const std::pair<const char*, size_t> fixed[] = {
      {"box2i", 16}, {"box2f", 16}, {"compression", 1}, {"lineOrder", 1}, {"envmap", 1}, {"deepImageState", 1},
      {"float", 4},  {"int", 4},    {"double", 8},      {"v2i", 8},       {"v2f", 8},    {"v2d", 16},
      {"v3i", 12},   {"v3f", 12},   {"v3d", 24},        {"m33f", 36},     {"m33d", 72},  {"m44f", 64},
      {"m44d", 128}, {"chromaticities", 32}, {"keycode", 28}, {"timecode", 8}, {"rational", 8}, {"tiledesc", 9},
  };
  for (const auto& [name, size] : fixed)
    if (type == name) return size;
  if (type == "preview") {
    // Width and height, then four bytes per pixel.
    if (d.size() - at < 8) return SIZE_MAX;
    std::uint32_t w = 0, h = 0;
    std::memcpy(&w, d.data() + at, 4);
    std::memcpy(&h, d.data() + at + 4, 4);
    if (w != 0 && h > (SIZE_MAX - 8) / 4 / w) return SIZE_MAX;
    return 8 + static_cast<size_t>(w) * h * 4;
  }
  if (type == "chlist") {
    // Channels until an empty name: each a name, its terminator and 16 bytes.
    size_t pos = at;
    for (;;) {
      if (pos >= d.size()) return SIZE_MAX;
      if (d[pos] == 0) return pos + 1 - at;
      while (pos < d.size() && d[pos] != 0) ++pos;
      pos += 1 + 16;
    }
  }
  return std::nullopt;
}

// Walks the header attributes and checks that each one's value fits in the file and has the
// length OpenEXR will read. OpenEXR allocates an attribute's announced size before reading it,
// so a damaged size field in a tiny file would otherwise ask for gigabytes.
bool headers_fit(std::span<const std::uint8_t> d) {
  if (d.size() < 8) return false;
  const bool multipart = (d[5] & 0x10) != 0;              // version flags, bit 12
  const size_t max_name = (d[5] & 0x04) != 0 ? 255 : 31;  // bit 10: long names
  size_t pos = 8;
  // Names longer than the limit are refused: OpenEXR would read them differently.
  auto read_text = [&](std::string& out) {
    out.clear();
    while (pos < d.size() && d[pos] != 0) {
      if (out.size() >= max_name) return false;
      out.push_back(static_cast<char>(d[pos++]));
    }
    if (pos >= d.size()) return false;
    ++pos;
    return true;
  };
  std::string name, type;
  for (int part = 0;; ++part) {
    size_t attributes = 0;
    for (;;) {
      if (!read_text(name)) return false;
      if (name.empty()) break;
      if (!read_text(type) || d.size() - pos < 4) return false;
      std::int32_t size = 0;
      std::memcpy(&size, d.data() + pos, 4);
      pos += 4;
      if (size < 0 || static_cast<size_t>(size) > d.size() - pos) return false;
      if (const auto parsed = parsed_size(d, pos, type); parsed && *parsed != static_cast<size_t>(size)) return false;
      pos += static_cast<size_t>(size);
      ++attributes;
    }
    if (!multipart) return attributes > 0;
    if (attributes == 0) return part > 0;  // an empty header ends the list of parts
  }
}

}  // namespace

DecodeResult decode_exr(std::span<const std::uint8_t> data) {
  if (!headers_fit(data)) return std::unexpected(std::string("OpenEXR header is damaged"));
  try {
    MemoryStream stream(data);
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
