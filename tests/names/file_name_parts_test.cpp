// The last component of a path, stems and extensions.
#include <gtest/gtest.h>

#include "names/file_name_parts.h"

namespace solvane {
namespace {

// last_name skips trailing slashes and '.' components, but gives nullopt for '..' and for the
// root.
TEST(FileNames, LastNameStemAndExtension) {
  EXPECT_EQ(last_name("/a/b/c.png"), "c.png");
  EXPECT_EQ(last_name("/a//b//"), "b");
  EXPECT_EQ(last_name("/a/b/./"), "b");
  EXPECT_EQ(last_name("/a/.."), std::nullopt);
  EXPECT_EQ(last_name("/"), std::nullopt);
  EXPECT_EQ(name_stem("foo.tar.gz"), "foo.tar");
  // A leading dot belongs to the stem, so '.grain' has no extension (nullopt), while 'name.' has
  // an empty one.
  EXPECT_EQ(name_stem(".grain"), ".grain");
  EXPECT_EQ(name_stem(".grain.png"), ".grain");
  EXPECT_EQ(name_stem("name."), "name");
  EXPECT_EQ(name_stem("README"), "README");
  EXPECT_EQ(name_extension("name."), "");
  EXPECT_EQ(name_extension(".grain"), std::nullopt);
  EXPECT_EQ(lower_extension("/x/Scan.TiF"), "tif");
  // An extension holding a byte that is not valid UTF-8 lowers to empty text rather than failing.
  EXPECT_EQ(lower_extension("/x/scan.t\xff"), "");
}

}  // namespace
}  // namespace solvane
