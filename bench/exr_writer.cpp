#include "exr_writer.h"

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace solvane::bench {
namespace {

void put32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void putf(std::string& s, float v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void attr(std::string& s, const char* name, const char* type, const std::string& value) {
  s += name;
  s += '\0';
  s += type;
  s += '\0';
  put32(s, static_cast<std::uint32_t>(value.size()));
  s += value;
}

}  // namespace

bool write_sky_exr(const std::filesystem::path& file, std::uint32_t w, std::uint32_t h, unsigned seed) {
  std::string s("\x76\x2f\x31\x01", 4);
  put32(s, 2);
  std::string chlist;
  for (const char* c : {"B", "G", "R"}) {  // channels in alphabetical order, 32-bit float
    chlist += c;
    chlist += '\0';
    put32(chlist, 2);
    chlist.append(4, '\0');
    put32(chlist, 1);
    put32(chlist, 1);
  }
  chlist += '\0';
  attr(s, "channels", "chlist", chlist);
  attr(s, "compression", "compression", std::string(1, '\0'));
  std::string box;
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

  const std::uint32_t line = w * 3 * 4;
  const std::uint64_t first = s.size() + 8ull * h;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint64_t off = first + static_cast<std::uint64_t>(y) * (8 + line);
    s.append(reinterpret_cast<const char*>(&off), 8);
  }
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> phase(0.0f, 6.28f);
  const float p1 = phase(rng), p2 = phase(rng);
  std::vector<float> rows[3];
  for (std::uint32_t y = 0; y < h; ++y) {
    for (auto& r : rows) r.assign(w, 0.0f);
    const float t = static_cast<float>(y) / static_cast<float>(h);
    for (std::uint32_t x = 0; x < w; ++x) {
      const float u = static_cast<float>(x) / static_cast<float>(w);
      const float cloud = std::max(0.0f, std::sin(u * 17.0f + p1) * std::cos(t * 11.0f + p2) + 0.3f);
      rows[0][x] = 0.25f + 0.3f * t + 3.0f * cloud * cloud;  // red
      rows[1][x] = 0.45f + 0.25f * t + 3.0f * cloud * cloud;
      rows[2][x] = 0.9f + 0.1f * t + 3.2f * cloud * cloud;
    }
    put32(s, y);
    put32(s, line);
    for (int c : {2, 1, 0})  // B, G, R
      for (float v : rows[c]) putf(s, v);
  }
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(s.data(), static_cast<std::streamsize>(s.size()));
  return static_cast<bool>(f);
}

}  // namespace solvane::bench
