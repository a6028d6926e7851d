/*
 * These tests cover read_cached. It answers with a file's bytes only when the path names a regular
 * file inside the cache; a symlink is judged by its target, so an alias to a cached thumb is
 * served and one pointing outside is not. A sibling folder, a FIFO or an escape by ".." all get
 * "Not a cached file". Directories, missing paths and a path with a NUL byte get the OS error
 * text.
 */
#include "commands/cached_files.h"

#include <sys/stat.h>

#include "commands/command_fixture.h"

namespace solvane::testing {
namespace {

using nlohmann::json;

TEST_F(CommandTest, ReadCachedServesOnlyRegularFilesInsideTheCache) {
  const auto cache = state->cache_dir;
  write_file(cache / "thumbs/a.jpg", "thumb bytes");
  // "cache2" starts with the cache folder's name but lies outside it.
  write_file(dir / "data/cache2/b.jpg", "sibling");
  write_file(dir / "secret.txt", "secret");
  std::filesystem::create_symlink(dir / "secret.txt", cache / "escape.jpg");
  std::filesystem::create_symlink(cache / "thumbs/a.jpg", cache / "alias.jpg");
  ASSERT_EQ(::mkfifo((cache / "pipe").c_str(), 0600), 0);

  const auto read = [&](const std::filesystem::path& p) { return call("read_cached", json{{"path", p.string()}}); };
  EXPECT_EQ(read(cache / "thumbs/a.jpg"), "bytes: thumb bytes");
  EXPECT_EQ(read(cache / "thumbs/../alias.jpg"), "bytes: thumb bytes");
  EXPECT_EQ(read(cache), "error: Is a directory (os error 21)");
  EXPECT_EQ(read(cache / "thumbs"), "error: Is a directory (os error 21)");
  EXPECT_EQ(read(cache / "../../secret.txt"), "error: Not a cached file");
  EXPECT_EQ(read(cache / "escape.jpg"), "error: Not a cached file");
  EXPECT_EQ(read(dir / "data/cache2/b.jpg"), "error: Not a cached file");
  EXPECT_EQ(read(cache / "pipe"), "error: Not a cached file");
  EXPECT_EQ(read(dir / "nothing.jpg"), "error: No such file or directory (os error 2)");
  // The path carries a NUL byte at index 1.
  EXPECT_EQ(read(std::string("a\0b", 3)), "error: Invalid argument (os error 22)");
}

}  // namespace
}  // namespace solvane::testing
