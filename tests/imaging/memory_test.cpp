// Memory taken by loading, resampling and analysing images of hostile shapes, counted by
// replacing the global allocation functions of this test program.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "db/library.h"
#include "imaging/load_image.h"
#include "imaging/pixels.h"
#include "imaging/resize.h"
#include "import/analysis.h"
#include "import/decode_budget.h"
#include "support/image_fixtures.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace {

std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

void* counted_or_null(void* p) noexcept {
  if (!p) return nullptr;
  const auto now = live_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
  for (auto peak = peak_bytes.load(); now > peak && !peak_bytes.compare_exchange_weak(peak, now);) {
  }
  return p;
}

void* counted(void* p) {
  if (!p) throw std::bad_alloc();
  return counted_or_null(p);
}

void uncounted(void* p) noexcept {
  if (!p) return;
  live_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}

void* plain(std::size_t n) { return std::malloc(std::max<std::size_t>(n, 1)); }

void* aligned(std::size_t n, std::align_val_t a) {
  const auto align = static_cast<std::size_t>(a);
  return std::aligned_alloc(align, (std::max<std::size_t>(n, 1) + align - 1) / align * align);
}

// The most bytes held at once, beyond what was held when it was made.
class PeakScope {
 public:
  PeakScope() : start_(live_bytes.load()) { peak_bytes = start_; }
  std::int64_t extra() const { return peak_bytes.load() - start_; }

 private:
  std::int64_t start_;
};

}  // namespace

void* operator new(std::size_t n) { return counted(plain(n)); }
void* operator new[](std::size_t n) { return counted(plain(n)); }
void* operator new(std::size_t n, std::align_val_t a) { return counted(aligned(n, a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted(aligned(n, a)); }
// The non-throwing forms too: left to the runtime, they would allocate memory that the
// replaced deletes hand to free() (a mismatch AddressSanitizer stops at).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_or_null(plain(n)); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_or_null(plain(n)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_or_null(aligned(n, a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_or_null(aligned(n, a));
}
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { uncounted(p); }

namespace solvane::testing {
namespace {

constexpr std::int64_t SMALL = 1 << 20;  // what "small, whatever the shape" is held to

Image grey_ramp(std::uint32_t w, std::uint32_t h) {
  Image img;
  img.width = w;
  img.height = h;
  img.layout = PixelLayout::L8;
  img.data.resize(static_cast<size_t>(w) * h);
  const size_t n = img.data.size();
  for (size_t i = 0; i < n; ++i) img.data[i] = static_cast<std::uint8_t>(i * 256 / n);
  return img;
}

TEST(ImageMemory, ResamplingNeedsNoMoreThanTheOutputWhateverTheShape) {
  for (const auto& [w, h] : {std::pair<std::uint32_t, std::uint32_t>{4'000'000, 1}, {1, 4'000'000}, {2000, 2000}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Image src = grey_ramp(w, h);
    const Size size = fit_size(w, h, 512);
    for (const bool triangle : {true, false}) {
      const PeakScope scope;
      const Image out = triangle ? resize_triangle_u8(src, size.width, size.height, 4)
                                 : resize_nearest_u8(src, size.width, size.height, 4);
      EXPECT_LT(scope.extra() - static_cast<std::int64_t>(out.data.size()), SMALL / 4) << triangle;
      // Still the ramp: output pixel i of n sits near the middle of its share of the source.
      const size_t n = static_cast<size_t>(out.width) * out.height;
      for (size_t i = 0; i < n; i += 97)
        EXPECT_NEAR(out.data[i * 4], (i + 0.5) * 256.0 / n, 1.5) << i << (triangle ? " triangle" : " nearest");
    }
  }
}

// A one-row TIFF of 8-bit grey, compressed with PackBits (runs of 128 equal bytes).
std::string one_row_tiff(std::uint32_t width) {
  std::string data;
  for (std::uint32_t x = 0; x < width; x += 128) {
    const std::uint32_t run = std::min<std::uint32_t>(128, width - x);
    data += static_cast<char>(1 - static_cast<int>(run));  // n copies of the next byte
    data += static_cast<char>(x * 256ull / width);
  }
  std::string t("II*\0\x08\0\0\0", 8);
  const auto put16 = [&](std::uint32_t v) { t += static_cast<char>(v & 0xff), t += static_cast<char>(v >> 8); };
  const auto put32 = [&](std::uint32_t v) { put16(v & 0xffff), put16(v >> 16); };
  const std::uint32_t entries = 9, data_at = 8 + 2 + entries * 12 + 4;
  put16(entries);
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
    put16(tag), put16(type), put32(1), put32(value);
  };
  entry(256, 4, width);                                    // ImageWidth
  entry(257, 4, 1);                                        // ImageLength
  entry(258, 3, 8);                                        // BitsPerSample
  entry(259, 3, 32773);                                    // Compression: PackBits
  entry(262, 3, 1);                                        // Photometric: black is zero
  entry(273, 4, data_at);                                  // StripOffsets
  entry(277, 3, 1);                                        // SamplesPerPixel
  entry(278, 4, 1);                                        // RowsPerStrip
  entry(279, 4, static_cast<std::uint32_t>(data.size()));  // StripByteCounts
  put32(0);
  return t + data;
}

// One job over a one-row image: decoding, copies and measures together hold the decoded
// pixels and little else.
TEST(ImageMemory, AnalysingAOneRowImageHoldsLittleBeyondItsPixels) {
  TempDir dir;
  constexpr std::uint32_t WIDTH = 4'000'000;
  write_file(dir / "row.tif", one_row_tiff(WIDTH));
  DbHandle db = make_shared_locked<db::Connection>(db::open_library(dir.path()));
  std::int64_t id = 0;
  {
    auto conn = db->lock();
    id = insert_texture(*conn,
                        {.path = (dir / "row.tif").native(), .title = "t", .file_name = "row.tif", .format = "TIFF"});
  }
  const PeakScope scope;
  const auto done = analyze_texture(db, dir / "cache", id);
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_LT(scope.extra(), WIDTH + SMALL);
  auto conn = db->lock();
  auto row = conn->prepare("SELECT width, height, analysis_state FROM textures WHERE id = ?1");
  row.bind(1, id);
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.get_i64(0), WIDTH);
  EXPECT_EQ(row.get_i64(1), 1);
  EXPECT_EQ(row.get_text(2), "done");
}

// Six images of 4 MB decoded each, analysed on a pool of six threads under a budget of two of
// them: the pool never holds more decoded pixels than the budget (each analysis holds little
// beside its pixels, as above). Without the budget all six were held at once.
TEST(ImageMemory, ThePoolHoldsNoMoreDecodedPixelsThanTheBudget) {
  TempDir dir;
  constexpr std::uint32_t WIDTH = 4'000'000;
  static constexpr std::int64_t BUDGET = 2 * WIDTH;
  constexpr size_t IMAGES = 6, THREADS = 6;
  write_file(dir / "row.tif", one_row_tiff(WIDTH));
  DbHandle db = make_shared_locked<db::Connection>(db::open_library(dir.path()));
  std::vector<std::int64_t> ids;
  {
    auto conn = db->lock();
    for (size_t i = 0; i < IMAGES; ++i)
      ids.push_back(insert_texture(
          *conn, {.path = (dir / "row.tif").native(), .title = "t", .file_name = "row.tif", .format = "TIFF"}));
  }
  struct BudgetScope {
    std::shared_ptr<ByteBudget> previous = replace_analysis_decode_budget(std::make_shared<ByteBudget>(BUDGET));
    ~BudgetScope() { replace_analysis_decode_budget(previous); }
  } budget;
  const ImportShares shares{
      db, dir / "cache", make_shared_locked<DirtyIds>(), make_shared_locked<ImportStatus>(),
      std::make_shared<ThreadPool>(THREADS, [](size_t i) { return "analysis-" + std::to_string(i); })};
  const PeakScope scope;
  run_analysis_batch(*shares.analysis_pool, ids, shares);
  EXPECT_LT(scope.extra(), BUDGET + static_cast<std::int64_t>(THREADS) * SMALL);
  EXPECT_EQ(shares.progress->lock()->analyzed, IMAGES);
}

// A valid header announcing 20000 x 20000 RGB pixels (1.2 GB decoded) in front of 256 MiB of
// file: refused from the header, without reading the file into memory.
TEST(ImageMemory, OversizedHeaderIsRefusedBeforeTheFileIsRead) {
  TempDir dir;
  TempDir tmp;
  ConverterScope scope_converter("/nonexistent/convert", tmp.path());
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  png += std::string("\0\0\x4e\x20\0\0\x4e\x20\x08\x02\0\0\0", 13);  // 20000 x 20000, 8-bit RGB
  png += std::string(4, '\0');                                       // CRC, not looked at
  write_file(dir / "huge.png", png);
  ASSERT_EQ(::truncate((dir / "huge.png").c_str(), 256 << 20), 0);  // sparse: no disk used
  const PeakScope scope;
  const auto loaded = load_image(dir / "huge.png");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), IMAGE_TOO_LARGE);
  EXPECT_LT(scope.extra(), SMALL);
}

}  // namespace
}  // namespace solvane::testing
