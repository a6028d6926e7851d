// Preparing the studio's image: the JPEG copy, its size, its cache key and its name.
#include "photoshop/studio_image.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "json/json_writer.h"
#include "platform/process.h"
#include "support/test_support.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

class StudioImage : public ::testing::Test {
 protected:
  // Draws an image with ImageMagick: `args` describe the canvas, the file is added last.
  fs::path image(const std::string& name, std::vector<std::string> args) {
    const fs::path p = tmp / name;
    // ImageMagick picks the output format from the file's extension, so the output path goes last.
    args.push_back(p.string());
    const auto r = run_program("/usr/bin/convert", args, 120000);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return p;
  }

  std::expected<PreparedStudioImage, std::string> prepare(const fs::path& p) {
    // Copies go under tmp/cache.
    return prepare_studio_image_job(p.string(), tmp / "cache");
  }

  TempDir tmp;
};

TEST_F(StudioImage, CopiesAreJpegsWithinTheSizeLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> canvas;
    std::uint32_t width, height;
  };
  // The longer side is capped at 4096 and the aspect ratio is kept, with rounding: 4000·4096/6000
  // = 2730.67 gives 2731, and 300·4096/5000 = 245.76 gives 246. Smaller images keep their size.
  const Case cases[] = {
      {"photo.jpg", {"-size", "6000x4000", "xc:gray"}, 4096, 2731},
      {"tall.tif", {"-size", "300x5000", "xc:red"}, 246, 4096},
      {"small.png", {"-size", "800x600", "xc:none", "-fill", "blue", "-draw", "rectangle 0,0 100,100"}, 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = prepare(image(c.name, c.canvas));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->width, c.width);
    EXPECT_EQ(r->height, c.height);
    EXPECT_EQ(fs::path(r->preview).parent_path(), tmp / "cache/test");
    EXPECT_EQ(fs::path(r->preview).extension(), ".jpg");
    const auto identify = run_program("/usr/bin/identify", {"-format", "%m %wx%h %[channels]", r->preview}, 60000);
    // "srgb" without an alpha channel: the transparent PNG becomes a plain JPEG.
    EXPECT_EQ(identify.out, "JPEG " + std::to_string(c.width) + "x" + std::to_string(c.height) + " srgb");
  }
}

TEST_F(StudioImage, ResultCarriesThePathAsSentAndItsStem) {
  const fs::path p = image("My Wall.final.jpg", {"-size", "20x10", "xc:white"});
  const auto r = prepare(p);
  ASSERT_TRUE(r);
  // `original` is the path exactly as given, and `name` drops only the last extension.
  EXPECT_EQ(r->original, p.string());
  EXPECT_EQ(r->name, "My Wall.final");
  EXPECT_EQ(prepared_studio_image_json(*r), "{\"original\":" + json::quote(p.string()) +
                                                ",\"preview\":" + json::quote(r->preview) +
                                                ",\"width\":20,\"height\":10,\"name\":\"My Wall.final\"}");

  // A relative path comes back exactly as it was sent.
  const fs::path cwd = fs::current_path();
  // The working directory changes for the whole process, so it is restored before any assertion
  // can end the test.
  fs::current_path(tmp.path());
  const auto relative = prepare_studio_image_job("./My Wall.final.jpg", tmp / "cache");
  fs::current_path(cwd);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->original, "./My Wall.final.jpg");
}

TEST_F(StudioImage, NamesFallBackToImage) {
  const std::pair<const char*, const char*> cases[] = {
      {"/Users/a/My Wall.final.jpg", "My Wall.final"},
      {"/a/.hidden.png", ".hidden"},
      {"plain", "plain"},
      {"/", "Image"},
      {"", "Image"},
      {"/a/..", "Image"},
  };
  // The name is the last path component minus its last extension; a leading dot is kept. Root, the
  // empty path and ".." give "Image".
  for (auto [path, name] : cases) EXPECT_EQ(studio_image_name(path), name) << path;
}

TEST_F(StudioImage, KeyFollowsThePathAndTheModificationTime) {
  const fs::path p = image("k.png", {"-size", "8x8", "xc:black"});
  const auto first = prepare(p);
  const auto again = prepare(p);
  ASSERT_TRUE(first && again);
  // The same path and modification time reuse the same copy.
  EXPECT_EQ(first->preview, again->preview);

  // The access time is left alone (UTIME_OMIT); the modification time is set to the given seconds
  // and nanoseconds.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  const auto touched = prepare(p);
  ASSERT_TRUE(touched);
  EXPECT_NE(touched->preview, first->preview);
  EXPECT_TRUE(fs::exists(first->preview));  // the old copy stays

  // The key is the BLAKE3 of "<path>:mtime <s> <ns>", as b3sum computes it.
  const std::string text = p.string() + ":mtime 1700000000 123456789";
  write_file(tmp / "key-text", text);
  const auto b3 = run_program("/usr/bin/b3sum", {"--no-names", (tmp / "key-text").string()}, 30000);
  // The copy's file stem is the full hex digest, and b3sum prints it with a newline.
  EXPECT_EQ(fs::path(touched->preview).stem().string() + "\n", b3.out);
  // 64 hex characters: the full 256-bit digest.
  EXPECT_EQ(studio_image_cache_key(p.string(), ModifiedTime{1700000000, 123456789}), b3.out.substr(0, 64));
  // A missing modification time gives a different key than a zero one.
  EXPECT_NE(studio_image_cache_key(p.string(), std::nullopt), studio_image_cache_key(p.string(), ModifiedTime{0, 0}));
  // A colon inside the path does not make two different inputs collide.
  EXPECT_NE(studio_image_cache_key("a:b", ModifiedTime{1, 2}), studio_image_cache_key("a", ModifiedTime{1, 2}));
}

TEST_F(StudioImage, RefusesWhatItCannotRead) {
  write_file(tmp / "notes.txt", "text");
  // With mode 0 the file cannot be read, yet it gets the same refusal as a file with no extension,
  // because the extension decides first.
  chmod((tmp / "notes.txt").c_str(), 0);  // never opened: the extension decides
  EXPECT_EQ(prepare(tmp / "notes.txt").error(), "That file isn't an image SOLVANE can read.");
  EXPECT_EQ(prepare(tmp / "no-extension").error(), "That file isn't an image SOLVANE can read.");

  write_file(tmp / "fake.jpg", "not an image at all");
  const auto fake = prepare(tmp / "fake.jpg");
  ASSERT_FALSE(fake);
  // A .jpg with junk content gets past the extension check and fails in decoding with a different,
  // non-empty message.
  EXPECT_NE(fake.error(), "That file isn't an image SOLVANE can read.");
  EXPECT_FALSE(fake.error().empty());

  EXPECT_FALSE(prepare(tmp / "vanished.png"));
  // No cache folder is created on any of these failures.
  EXPECT_FALSE(fs::exists(tmp / "cache/test"));
}

// A FIFO or a device named like an image answers at once instead of holding a thread for ever.
TEST_F(StudioImage, SpecialFilesAreRefusedWithoutWaiting) {
  // The FIFO named like an image has no writer, so opening it for reading would block.
  testing::make_fifo(tmp / "pipe.png");
  fs::create_symlink("/dev/null", tmp / "null.psd");
  for (const char* name : {"pipe.png", "null.psd"}) {
    std::expected<PreparedStudioImage, std::string> r;
    ASSERT_TRUE(testing::ends_promptly([&] { r = prepare(tmp / name); }, tmp / "pipe.png")) << name;
    ASSERT_FALSE(r) << name;
    // The symlink is followed to /dev/null, a character device, so it is refused like the FIFO.
    EXPECT_EQ(r.error(), "Not a regular file") << name;
  }
}

TEST_F(StudioImage, UnwritableCacheReportsTheWriterText) {
  const fs::path p = image("w.png", {"-size", "8x8", "xc:black"});
  // A plain file sits where the cache folder must be created, so writing the copy fails.
  write_file(tmp / "cache", "a file where the cache folder should be");
  const auto r = prepare(p);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace solvane
