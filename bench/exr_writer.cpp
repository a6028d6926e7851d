/*
 * Writes a seeded synthetic sky as an EXR file: two random phases place the clouds, a per-row
 * callback fills interleaved RGB floats, and the encoded bytes are written in one call.
 */
#include "exr_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

#include "support/exr_file.h"

namespace solvane::bench {

bool write_sky_exr(const std::filesystem::path& file, std::uint32_t w, std::uint32_t h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> phase(0.0f, 6.28f);
  // Equal seeds give identical phases and so identical files.
  const float p1 = phase(rng), p2 = phase(rng);
  const std::string s = testing::exr_file(w, h, {"R", "G", "B"}, [&](std::uint32_t y, std::span<float> rgb) {
    const float t = static_cast<float>(y) / static_cast<float>(h);
    for (std::uint32_t x = 0; x < w; ++x) {
      const float u = static_cast<float>(x) / static_cast<float>(w);
      // Cloud is clamped at zero and peaks at 1.3, so squared and scaled it adds up to about 5.
      const float cloud = std::max(0.0f, std::sin(u * 17.0f + p1) * std::cos(t * 11.0f + p2) + 0.3f);
      rgb[x * 3] = 0.25f + 0.3f * t + 3.0f * cloud * cloud;
      rgb[x * 3 + 1] = 0.45f + 0.25f * t + 3.0f * cloud * cloud;
      rgb[x * 3 + 2] = 0.9f + 0.1f * t + 3.2f * cloud * cloud;
    }
  });
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(s.data(), static_cast<std::streamsize>(s.size()));
  // True only if the file opened and the whole write succeeded.
  return static_cast<bool>(f);
}

}  // namespace solvane::bench
