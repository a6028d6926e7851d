// BLAKE3 hashes of files and of bytes in memory, checked against b3sum.
#include <gtest/gtest.h>

#include <random>

#include "platform/hashing.h"
#include "platform/process.h"
#include "support/test_support.h"

namespace solvane {
namespace {

// The hash as b3sum prints it for the file.
std::string b3sum_of(const std::filesystem::path& file) {
  const auto r = run_program("/usr/bin/b3sum", {"--no-names", file.string()});
  EXPECT_TRUE(r.success()) << r.err;
  return r.out.substr(0, r.out.find('\n'));
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

TEST(Hashing, FileHashesEqualB3sum) {
  testing::TempDir dir;
  // Sizes around the read size and BLAKE3's 1 KiB chunks.
  const std::vector<std::size_t> sizes = {0, 1, 1024, 1025, (1u << 20) - 1, 1u << 20, (3u << 20) + 17};
  for (const auto size : sizes) {
    const auto file = dir / ("f" + std::to_string(size));
    testing::write_file(file, random_bytes(size, static_cast<unsigned>(size)));
    const auto hash = hash_file(file);
    ASSERT_TRUE(hash) << hash.error();
    EXPECT_EQ(*hash, b3sum_of(file)) << size << " bytes";
    EXPECT_EQ(hash->size(), 64u);
    EXPECT_EQ(hash_bytes(testing::read_file(file)), *hash) << size << " bytes";
  }
}

TEST(Hashing, KnownEmptyDigest) {
  EXPECT_EQ(hash_bytes(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST(Hashing, FailuresCarryTheSystemErrorText) {
  testing::TempDir dir;
  const auto missing = hash_file(dir / "nope.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  const auto folder = hash_file(dir.path());  // opens, but reading fails
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

// A FIFO is refused without waiting for a writer, a device (here /dev/null) without reading it.
TEST(Hashing, OnlyRegularFilesAreHashed) {
  testing::TempDir dir;
  testing::make_fifo(dir / "pipe.png");
  std::filesystem::create_symlink("/dev/null", dir / "null.png");
  for (const char* name : {"pipe.png", "null.png"}) {
    std::expected<std::string, std::string> hash;
    ASSERT_TRUE(testing::ends_promptly([&] { hash = hash_file(dir / name); }, dir / "pipe.png")) << name;
    ASSERT_FALSE(hash.has_value()) << name;
    EXPECT_EQ(hash.error(), "Not a regular file") << name;
  }
}

}  // namespace
}  // namespace solvane
