/*
 * Tests the analysis rules and the analysis job. The rule tests call the pure deciders with values
 * on both sides of each threshold. The AnalysisJob fixture then writes real image files, inserts
 * one texture row per file, runs run_analysis_batch on a three-thread pool with shared database,
 * cache, dirty-id and progress handles, and reads back the row and its tags. Each job test writes,
 * adds, analyses and then reads, because the stored row, its tags and the shared counters are all
 * it checks.
 */
#include "import/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "db/library.h"
#include "db/texture.h"
#include "imaging/pixels.h"
#include "imaging/statistics.h"
#include "platform/tool_paths.h"
#include "support/image_fixtures.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane::testing {
namespace {

TEST(AnalysisRules, ToneAndBlend) {
  struct Case {
    bool transparent;
    size_t opaque, pixels;
    double median, saturation;
    const char *tone, *blend, *tag;
  };
  // Each threshold is pinned from both sides. Median 0.2199 is dark and 0.22 is mid, so dark means
  // below 0.22. Median 0.78 is still mid and 0.7801 is light. Among mid tones, saturation 0.0799
  // gives overlay and 0.08 gives soft-light. Clear needs alpha and fewer than 85 of 100 pixels
  // opaque: 84 is clear, while 85 falls through to the luma rules.
  const Case cases[] = {
      {true, 84, 100, 0.5, 0.5, "clear", "normal", "transparent"},
      {true, 85, 100, 0.1, 0.5, "dark", "screen", "dark-base"},  // 85% opaque is judged by luma
      {false, 0, 100, 0.1, 0.5, "dark", "screen", "dark-base"},  // no alpha: never clear
      {false, 100, 100, 0.2199, 0.0, "dark", "screen", "dark-base"},
      {false, 100, 100, 0.22, 0.0, "mid", "overlay", ""},
      {false, 100, 100, 0.78, 0.0, "mid", "overlay", ""},
      {false, 100, 100, 0.7801, 0.0, "light", "multiply", "light-base"},
      {false, 100, 100, 0.5, 0.0799, "mid", "overlay", ""},
      {false, 100, 100, 0.5, 0.08, "mid", "soft-light", ""},
  };
  for (const auto& c : cases) {
    // The failure message carries the median, which tells the cases apart.
    const ToneBlend t = decide_tone_blend(c.transparent, c.opaque, c.pixels, c.median, c.saturation);
    EXPECT_EQ(t.tone, c.tone) << c.median;
    EXPECT_EQ(t.blend, c.blend) << c.median;
    EXPECT_EQ(t.tag, c.tag) << c.median;
  }
  // is_mono uses the same 0.08 cut as the soft-light choice, so mono and soft-light never meet.
  EXPECT_TRUE(is_mono(0.0799));
  EXPECT_FALSE(is_mono(0.08));
}

TEST(AnalysisRules, AutomaticTags) {
  using V = std::vector<std::string_view>;
  // The order is mono or color, then the tone tag if it is not empty, then seamless when the third
  // argument is at least 0.6, then the resolution tag. For the fourth argument, 1919 earns none,
  // 1920 gives 2k, 3840 gives 4k and 7680 gives 8k.
  EXPECT_EQ(automatic_tags(true, "", 0.599, 1919), (V{"mono"}));
  EXPECT_EQ(automatic_tags(false, "dark-base", 0.6, 1920), (V{"color", "dark-base", "seamless", "2k"}));
  EXPECT_EQ(automatic_tags(false, "", 0.0, 3840), (V{"color", "4k"}));
  EXPECT_EQ(automatic_tags(true, "transparent", 1.0, 7680), (V{"mono", "transparent", "seamless", "8k"}));
}

TEST(AnalysisRules, MedianTakesTheUpperMiddle) {
  // Greys whose lumas are about 0.1, 0.2, 0.3 and 0.9: the median is the third, "mid".
  Image img = flat_rgba8(4, 1, 0, 0, 0);
  // The lumas are 26/255 ≈ 0.102, 0.2, 77/255 ≈ 0.302 and 230/255 ≈ 0.902. Averaging the two
  // middle values would give 64/255 ≈ 0.251, which is also mid, so only the EXPECT_NEAR on 77/255
  // shows that the upper middle is taken.
  const std::uint8_t g[4] = {26, 51, 77, 230};
  // Pixel i starts at byte i*4 in RGBA8. Setting R, G and B equal makes the expected luma the grey
  // level itself.
  for (int i = 0; i < 4; ++i) img.data[i * 4] = img.data[i * 4 + 1] = img.data[i * 4 + 2] = g[i];
  const PixelStatistics st = pixel_statistics(img);
  EXPECT_NEAR(st.median, 77 / 255.0, 1e-9);
  EXPECT_EQ(decide_tone_blend(false, st.opaque, st.pixels, st.median, st.mean_saturation).tone, "mid");
}

TEST(AnalysisRules, TransparencyVerdict) {
  // to_rgb8 drops the alpha channel, so nothing can be transparent. Alpha 250 still counts as
  // opaque, and 249 is the first visible transparency.
  EXPECT_FALSE(has_visible_transparency(to_rgb8(flat_rgba8(8, 8, 1, 2, 3))));
  EXPECT_FALSE(has_visible_transparency(flat_rgba8(8, 8, 1, 2, 3, 250)));
  EXPECT_TRUE(has_visible_transparency(flat_rgba8(8, 8, 1, 2, 3, 249)));
  // One transparent pixel in a small image is always found (small images are enlarged).
  Image img = flat_rgba8(300, 200, 1, 2, 3);
  // This is the alpha byte of the pixel at x = 150, y = 100 in a 300-wide RGBA8 buffer.
  img.data[(100 * 300 + 150) * 4 + 3] = 0;
  EXPECT_TRUE(has_visible_transparency(img));
  // An image of exactly 512 is searched pixel by pixel: a lone pixel in column 1 and row 2 is
  // found, although any 2:1 reduction, which keeps the same offset on both axes, would skip it.
  Image exact = flat_rgba8(512, 512, 1, 2, 3);
  // This is the alpha byte of the pixel at x = 1, y = 2.
  exact.data[(2 * 512 + 1) * 4 + 3] = 0;
  EXPECT_TRUE(has_visible_transparency(exact));
}

TEST(AnalysisRules, Alpha16IsOpaque) {
  // Alphas 0, 15, 16 and 255: the last two are opaque and take part in every measure.
  Image img = flat_rgba8(4, 1, 255, 255, 255);
  // Alphas 0 and 15 fall under the opaque cut of 16. They count in pixels but in no colour
  // measure.
  const std::uint8_t alpha[4] = {0, 15, 16, 255};
  for (int i = 0; i < 4; ++i) img.data[i * 4 + 3] = alpha[i];
  // Bytes 8 to 10 are the RGB of pixel 2, the one with alpha 16. The two opaque pixels are black
  // and white: mean luma 0.5, contrast 1.0, two colours.
  img.data[8] = img.data[9] = img.data[10] = 0;  // the alpha-16 pixel is black
  const PixelStatistics st = pixel_statistics(img);
  EXPECT_EQ(st.pixels, 4u);
  EXPECT_EQ(st.opaque, 2u);
  EXPECT_EQ(st.colors.size(), 2u);
  EXPECT_DOUBLE_EQ(st.brightness, 0.5);
  EXPECT_EQ(st.contrast, 1.0);
}

// Members are initialised in declaration order, so dir must stay above db and cache, which both
// build paths from it.
class AnalysisJob : public ::testing::Test {
 protected:
  TempDir dir;
  DbHandle db = make_shared_locked<db::Connection>(db::open_library(dir.path()));
  DirtyHandle dirty = make_shared_locked<DirtyIds>();
  ProgressHandle progress = make_shared_locked<ImportStatus>();
  // The pool has three threads named analysis-0 to analysis-2.
  ThreadPool pool{3, [](size_t i) { return "analysis-" + std::to_string(i); }};
  std::filesystem::path cache = dir / "cache";

  // Inserts a texture row with a fixed title and format and returns its id. When blend_source is
  // given, the blend is preset to multiply, so a test can check that a user's blend survives
  // analysis.
  std::int64_t add(const std::filesystem::path& file, const std::string& hash,
                   std::optional<std::string> blend_source = std::nullopt) {
    auto conn = db->lock();
    return testing::insert_texture(*conn, {.path = file.native(),
                                           .hash = hash,
                                           .title = "t",
                                           .format = "png",
                                           .blend = blend_source ? "multiply" : std::optional<std::string>(),
                                           .blend_source = blend_source});
  }

  void analyze(const std::vector<std::int64_t>& ids) {
    // The tests read rows right after this call, so they rely on the batch having finished when it
    // returns.
    run_analysis_batch(pool, ids, ImportShares{db, cache, dirty, progress});
  }

  // Expects exactly one row. If it is absent, this returns a default Texture, so later checks fail
  // instead of indexing an empty vector.
  Texture texture(std::int64_t id) {
    auto conn = db->lock();
    auto t = load_textures_by_ids(*conn, {id});
    EXPECT_EQ(t.size(), 1u);
    return t.empty() ? Texture{} : t[0];
  }

  std::vector<std::pair<std::string, std::string>> tags(std::int64_t id) {
    auto conn = db->lock();
    // The ORDER BY makes each expected tag list alphabetical, for example dark-base, mono,
    // seamless.
    auto st = conn->prepare("SELECT tag, source FROM tags WHERE texture_id = ?1 ORDER BY tag");
    st.bind(1, id);
    std::vector<std::pair<std::string, std::string>> out;
    while (st.step()) out.emplace_back(st.get_text(0), st.get_text(1));
    return out;
  }
};

TEST_F(AnalysisJob, FlatImagesEndToEnd) {
  struct Case {
    const char* name;
    Image image;
    bool has_alpha;
    const char *tone, *blend, *palette;
    double brightness, saturation;
    bool mono;
    std::vector<std::string> tags;
  };
  std::vector<Case> cases;
  // Brightness appears stored to three decimals: 20/255 = 0.0784 becomes 0.078, 240/255 = 0.9412
  // becomes 0.941, and 128/255 = 0.50196 becomes 0.502.
  cases.push_back({"dark",
                   flat_rgba8(40, 30, 20, 20, 20),
                   false,
                   "dark",
                   "screen",
                   "#141414",
                   0.078,
                   0.0,
                   true,
                   {"dark-base", "mono", "seamless"}});
  cases.push_back({"light",
                   flat_rgba8(40, 30, 240, 240, 240),
                   false,
                   "light",
                   "multiply",
                   "#F0F0F0",
                   0.941,
                   0.0,
                   true,
                   {"light-base", "mono", "seamless"}});
  // Magenta's 0.285 matches Rec. 709 luma weights for red plus blue: 0.2126 + 0.0722 = 0.2848.
  cases.push_back({"saturated",
                   flat_rgba8(40, 30, 255, 0, 255),
                   false,
                   "mid",
                   "soft-light",
                   "#FF00FF",
                   0.285,
                   1.0,
                   false,
                   {"color", "seamless"}});
  // Alpha 10 is under the opaque cut of 16, so no pixel is measured. Brightness is 0, the palette
  // is black, and the tone is clear, which brings the transparent tag.
  cases.push_back({"transparent",
                   flat_rgba8(40, 30, 200, 100, 50, 10),
                   true,
                   "clear",
                   "normal",
                   "#000000",
                   0.0,
                   0.0,
                   true,
                   {"mono", "seamless", "transparent"}});
  // Alpha 200 still counts as opaque, so the grey is measured as mid. No transparent tag appears,
  // since that tag follows only the clear tone.
  cases.push_back({"nearly opaque",
                   flat_rgba8(40, 30, 128, 128, 128, 200),
                   true,
                   "mid",
                   "overlay",
                   "#808080",
                   0.502,
                   0.0,
                   true,
                   {"mono", "seamless"}});
  for (auto& c : cases) {
    const auto file = dir / "img" / (std::string(c.name) + ".png");
    std::filesystem::create_directories(file.parent_path());
    write_png(file, c.image);
    // This is 64 copies of a letter picked by the case's index ('a' for the first). Each case gets
    // its own hash and therefore its own thumbnail and preview names.
    const std::string hash(64, static_cast<char>('a' + (&c - cases.data())));
    const auto id = add(file, hash);
    analyze({id});
    const Texture t = texture(id);
    EXPECT_EQ(t.analysis_state, "done") << c.name << " " << t.analysis_error.value_or("");
    EXPECT_EQ(t.width, 40);
    EXPECT_EQ(t.height, 30);
    EXPECT_EQ(t.bit_depth, 8);
    EXPECT_EQ(t.channels, 4);
    EXPECT_EQ(t.has_alpha, c.has_alpha) << c.name;
    EXPECT_EQ(t.tone, c.tone) << c.name;
    EXPECT_EQ(t.blend, c.blend) << c.name;
    EXPECT_EQ(t.blend_source, "auto") << c.name;
    EXPECT_EQ(t.brightness, c.brightness) << c.name;
    EXPECT_EQ(t.saturation, c.saturation) << c.name;
    // A single-colour image has no contrast, and its matching edges score 1.0 as seamless.
    EXPECT_EQ(t.contrast, 0.0) << c.name;
    EXPECT_EQ(t.mono, c.mono) << c.name;
    EXPECT_EQ(t.palette, std::vector<std::string>{c.palette}) << c.name;
    EXPECT_EQ(t.seamless, 1.0) << c.name;
    // Images with alpha get PNG thumbnails and previews, and opaque ones get JPEG. Both are named
    // by the hash under cache/thumbs and cache/previews.
    const std::string ext = c.has_alpha ? ".png" : ".jpg";
    EXPECT_EQ(t.thumb, (cache / "thumbs" / (hash + ext)).native()) << c.name;
    EXPECT_EQ(t.preview, (cache / "previews" / (hash + ext)).native()) << c.name;
    EXPECT_TRUE(std::filesystem::exists(*t.thumb));
    EXPECT_TRUE(std::filesystem::exists(*t.preview));
    std::vector<std::string> words;
    for (auto& [tag, source] : tags(id)) words.push_back(tag);
    EXPECT_EQ(words, c.tags) << c.name;
  }
  // Each analysed case adds one to analyzed and one id to the dirty set: five cases, five each.
  EXPECT_EQ(progress->lock()->analyzed, cases.size());
  EXPECT_EQ(dirty->lock()->size(), cases.size());
}

TEST_F(AnalysisJob, ResolutionTagsFromTheLongerSide) {
  const std::pair<std::uint32_t, const char*> cases[] = {{1919, ""}, {1920, "2k"}, {3840, "4k"}, {7680, "8k"}};
  for (const auto& [side, tag] : cases) {
    const auto file = dir / ("wide" + std::to_string(side) + ".jpg");
    // Each image is side by 8, so width is the longer side that chooses the resolution tag.
    write_jpeg(file, to_rgb8(flat_rgba8(side, 8, 90, 90, 90)));
    // This is 60 'r's plus the four digits of the side: a 64-character hash that differs per case.
    const auto id = add(file, std::string(60, 'r') + std::to_string(side));
    analyze({id});
    const Texture t = texture(id);
    ASSERT_EQ(t.analysis_state, "done") << t.analysis_error.value_or("");
    EXPECT_EQ(t.width, side);
    const auto all = tags(id);
    // Any tag ending in k is taken as a resolution tag, so 1919 must carry none of them.
    const bool has_res = std::any_of(all.begin(), all.end(), [](auto& p) { return p.first.ends_with("k"); });
    if (*tag)
      EXPECT_TRUE(std::find(all.begin(), all.end(), std::pair<std::string, std::string>{tag, "auto"}) != all.end())
          << side;
    else EXPECT_FALSE(has_res) << side;
  }
}

TEST_F(AnalysisJob, StatisticsImageFitsInside256) {
  // A black and white checkerboard of single pixels is measured as it is up to 256 pixels a
  // side; one pixel more and it is reduced with the triangle filter, which blends neighbours
  // towards grey.
  auto checkerboard = [](std::uint32_t side) {
    Image img = flat_rgba8(side, side, 0, 0, 0);
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = (y + 1) % 2; x < side; x += 2)
        for (int c = 0; c < 3; ++c) img.data[(static_cast<size_t>(y) * side + x) * 4 + c] = 255;
    return img;
  };
  for (const std::uint32_t side : {256u, 257u}) {
    const auto file = dir / ("checker" + std::to_string(side) + ".png");
    write_png(file, checkerboard(side));
    const auto id = add(file, std::string(61, 'k') + std::to_string(side));
    analyze({id});
    const Texture t = texture(id);
    ASSERT_EQ(t.analysis_state, "done") << t.analysis_error.value_or("");
    EXPECT_EQ(t.brightness, 0.5) << side;
    if (side == 256) {
      EXPECT_EQ(t.contrast, 1.0);
      EXPECT_EQ(t.palette, (std::vector<std::string>{"#000000", "#FFFFFF"}));
    } else {
      // value_or(1) makes a missing contrast fail the check.
      EXPECT_LT(t.contrast.value_or(1), 0.5);
      EXPECT_GT(t.palette.size(), 2u);
    }
  }
}

TEST_F(AnalysisJob, ReanalysisReplacesAutomaticTagsAndKeepsTheUsers) {
  const auto file = dir / "a.png";
  write_png(file, flat_rgba8(16, 16, 10, 10, 10));
  // The "user" source presets blend multiply, which the two blend checks after analysis expect
  // unchanged.
  const auto id = add(file, std::string(64, 'b'), "user");
  {
    // A user's "mono", a category tag, and every automatic word that this small, dark, opaque
    // image does not earn (left from an earlier, larger file at the same place).
    auto conn = db->lock();
    auto ins = conn->prepare("INSERT INTO tags(texture_id, tag, source) VALUES (?1, ?2, ?3)");
    for (const auto& [tag, source] : std::vector<std::pair<std::string, std::string>>{{"mono", "user"},
                                                                                      {"grunge", "auto"},
                                                                                      {"light-base", "auto"},
                                                                                      {"transparent", "auto"},
                                                                                      {"color", "auto"},
                                                                                      {"2k", "auto"},
                                                                                      {"4k", "auto"},
                                                                                      {"8k", "auto"}}) {
      ins.bind(1, id).bind(2, tag).bind(3, source).run();
      ins.reset();
    }
  }
  analyze({id});
  using Tags = std::vector<std::pair<std::string, std::string>>;
  // The automatic words the image does not earn are removed, including every resolution tag, since
  // a 16-pixel image earns none. grunge survives although its source is auto, and the user's mono
  // stays as the only mono, with no automatic duplicate.
  EXPECT_EQ(tags(id), (Tags{{"dark-base", "auto"}, {"grunge", "auto"}, {"mono", "user"}, {"seamless", "auto"}}));
  EXPECT_EQ(texture(id).blend, "multiply");  // the user's choice stays
  EXPECT_EQ(texture(id).blend_source, "user");

  // The file changes where it lies: light and with a busy seam now.
  Image img = flat_rgba8(16, 16, 240, 240, 240);
  // This zeroes the red of each row's first pixel, so the left edge (0,240,240) no longer matches
  // the right edge (240,240,240) and seamless is lost. If each such pixel counts as fully
  // saturated, the mean is 16/256 = 0.0625, under 0.08, so no color tag appears.
  for (std::uint32_t y = 0; y < 16; ++y) img.data[(y * 16) * 4] = 0;
  write_png(file, img);
  analyze({id});
  EXPECT_EQ(tags(id), (Tags{{"grunge", "auto"}, {"light-base", "auto"}, {"mono", "user"}}));
  EXPECT_EQ(texture(id).tone, "light");
}

TEST_F(AnalysisJob, FailuresAreStoredCountedAndAnnounced) {
  // This is the PNG signature followed by bytes that are no PNG chunk.
  write_file(dir / "broken.png", "\x89PNG\r\n\x1a\n broken");
  write_file(dir / "gone.png", "x");
  const auto broken = add(dir / "broken.png", std::string(64, 'c'));
  const auto gone = add(dir / "gone.png", std::string(64, 'd'));
  std::filesystem::remove(dir / "gone.png");
  {
    auto conn = db->lock();
    // The earlier error is expected to survive, which shows a missing file leaves the row's
    // analysis fields alone.
    conn->exec("UPDATE textures SET analysis_error = 'earlier' WHERE id = " + std::to_string(gone));
  }
  // A cache folder that cannot be created: the copy's error is stored.
  write_png(dir / "fine.png", flat_rgba8(4, 4, 1, 2, 3));
  const auto fine = add(dir / "fine.png", std::string(64, 'e'));
  // No row has this id. It must still be counted and marked dirty.
  const std::int64_t vanished = 9999;

  // The converter path points nowhere for the rest of the test.
  ConverterScope no_converter("/nonexistent/convert", dir.path());
  analyze({broken, gone, vanished});
  Texture b = texture(broken);
  EXPECT_EQ(b.analysis_state, "error");
  EXPECT_FALSE(b.analysis_error.value_or("").empty());
  Texture g = texture(gone);
  EXPECT_EQ(g.analysis_state, "pending");
  EXPECT_TRUE(g.missing);
  EXPECT_EQ(g.analysis_error, "earlier");

  // A regular file at the cache path makes creating the cache subfolders fail with an OS error.
  // That error is stored as the analysis error, and no thumbnail is recorded.
  write_file(cache, "a file where the cache folder should be");
  analyze({fine});
  Texture f = texture(fine);
  EXPECT_EQ(f.analysis_state, "error");
  EXPECT_NE(f.analysis_error.value_or("").find("(os error "), std::string::npos) << f.analysis_error.value_or("");
  EXPECT_FALSE(f.thumb.has_value());

  // Every ended analysis counts as analysed, the failed, the missing and the deleted row too;
  // none of them is an import failure.
  const ImportStatus status = *progress->lock();
  // These are broken, gone, vanished and fine: four ended analyses, none of them an import
  // failure.
  EXPECT_EQ(status.analyzed, 4u);
  EXPECT_EQ(status.failed, 0u);
  EXPECT_TRUE(status.failures.empty());
  // The dirty set includes 9999, although no row exists for it.
  const DirtyIds expected{broken, gone, vanished, fine};
  EXPECT_EQ(*dirty->lock(), expected);
}

}  // namespace
}  // namespace solvane::testing
