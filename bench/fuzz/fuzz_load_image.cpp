// libFuzzer target: the first byte picks the file's extension, the rest is the file. The
// converter is switched off, so every input exercises our own decoders; a decoded image also
// goes through the analysis' conversions, resampling and measures.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/load_image.h"
#include "imaging/measures.h"
#include "imaging/pixels.h"
#include "imaging/resize.h"
#include "imaging/scaled_copy.h"
#include "imaging/statistics.h"
#include "platform/tool_paths.h"

namespace {

std::filesystem::path folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  solvane::tool_paths().convert.clear();
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  folder = base / ("solvane-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const char* const extensions[] = {"jpg", "png", "tif", "webp", "bmp", "gif", "exr", "hdr", "tga"};
  if (size < 1) return 0;
  const auto file = folder / (std::string("input.") + extensions[data[0] % 9]);
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  auto loaded = solvane::load_image(file);
  std::filesystem::remove(file);
  if (!loaded) return 0;
  using namespace solvane;
  const Image& img = loaded->image;
  // Huge but valid images only cost time here: the analysis steps are exercised on the rest.
  if (static_cast<std::uint64_t>(img.width) * img.height > (1u << 22)) return 0;
  const bool transparent = has_visible_transparency(img);
  const Image thumb = scaled_copy_pixels(img, 64, transparent);
  const Size s = fit_size(img.width, img.height, 32);
  const PixelStatistics st = pixel_statistics(resize_triangle_u8(img, s.width, s.height, 4));
  (void)extract_palette(st.colors);
  (void)seamless_score_of_working(thumb);
  return 0;
}
