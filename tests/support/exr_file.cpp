/*
 * Builds a whole OpenEXR file in memory: a header of attributes, a table of line offsets, then one
 * uncompressed block per row. Channels are stored sorted by name, while the row callback fills
 * values in the caller's channel order, so an index permutation maps between the two. Numbers are
 * appended in host byte order.
 */
#include "support/exr_file.h"

#include <algorithm>
#include <numeric>

namespace solvane::testing {
namespace {

// Each helper appends the raw bytes of the value as the machine holds it in memory.
void put32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void put64(std::string& s, std::uint64_t v) { s.append(reinterpret_cast<const char*>(&v), 8); }
void putf(std::string& s, float v) { s.append(reinterpret_cast<const char*>(&v), 4); }
// An attribute is its name and type, each ended by a zero byte, then the value's length and the
// value.
void attr(std::string& s, const std::string& name, const std::string& type, const std::string& value) {
  s += name;
  s += '\0';
  s += type;
  s += '\0';
  put32(s, static_cast<std::uint32_t>(value.size()));
  s += value;
}

}  // namespace

std::string exr_file(std::uint32_t w, std::uint32_t h, const std::vector<std::string>& channels, const ExrRow& row) {
  std::vector<size_t> order(channels.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // order[k] is the caller's index of the k-th channel by name; for {"R","G","B"} it is {2, 1, 0}.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return channels[a] < channels[b]; });

  std::string s("\x76\x2f\x31\x01", 4);
  put32(s, 2);
  std::string chlist;
  for (size_t i : order) {
    chlist += channels[i];
    chlist += '\0';
    // Each channel entry is its name, pixel type, four zero bytes, and x and y sampling of 1.
    put32(chlist, 2);  // FLOAT
    chlist.append(4, '\0');
    put32(chlist, 1);
    put32(chlist, 1);
  }
  // A zero byte ends the channel list, and the one at 468 ends the header.
  chlist += '\0';
  attr(s, "channels", "chlist", chlist);
  attr(s, "compression", "compression", std::string(1, '\0'));
  std::string box;
  // Both windows run from (0, 0) to (w-1, h-1).
  for (std::uint32_t v : {0u, 0u, w - 1, h - 1}) put32(box, v);
  attr(s, "dataWindow", "box2i", box);
  attr(s, "displayWindow", "box2i", box);
  attr(s, "lineOrder", "lineOrder", std::string(1, '\0'));
  std::string one;
  putf(one, 1.0f);
  attr(s, "pixelAspectRatio", "float", one);
  attr(s, "screenWindowCenter", "v2f", std::string(8, '\0'));
  attr(s, "screenWindowWidth", "float", one);
  s += '\0';

  const size_t nc = channels.size();
  const std::uint32_t line_bytes = static_cast<std::uint32_t>(w * nc * 4);
  // The first block starts after the header and the offset table of 8 bytes per row.
  const std::uint64_t first = s.size() + 8ull * h;
  // Each block is 8 bytes (row number and byte count) plus the row's data; with w = 2 and three
  // channels it is 8 + 24 = 32 bytes.
  for (std::uint32_t y = 0; y < h; ++y) put64(s, first + static_cast<std::uint64_t>(y) * (8 + line_bytes));
  s.reserve(first + static_cast<std::uint64_t>(h) * (8 + line_bytes));
  std::vector<float> values(w * nc);
  for (std::uint32_t y = 0; y < h; ++y) {
    row(y, values);
    put32(s, y);
    put32(s, line_bytes);
    // Within a row all values of one channel come together, channel by channel in sorted order.
    for (size_t c : order)
      for (std::uint32_t x = 0; x < w; ++x) putf(s, values[x * nc + c]);
  }
  return s;
}

}  // namespace solvane::testing
