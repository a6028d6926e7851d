/*
 * Tests the file-name template: expansion of the {n}, {title}, {category}, {res} and {kit}
 * placeholders, sanitizing of the result into a usable file name, the character and byte caps, and
 * rendering a texture read from a library database. The small helpers build Texture values and
 * count UTF-8 characters so the caps can be checked in characters as well as bytes.
 */
#include "export/file_name_template.h"

#include <gtest/gtest.h>

#include "db/library.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane {
namespace {

// Builds a Texture with only the fields templates read; every other field keeps its default.
Texture texture(std::string title, std::optional<std::string> category = std::nullopt,
                std::optional<std::int64_t> width = std::nullopt, std::optional<std::int64_t> height = std::nullopt) {
  Texture t;
  t.title = std::move(title);
  t.category = std::move(category);
  t.width = width;
  t.height = height;
  return t;
}

// Counts UTF-8 characters by skipping continuation bytes (those of the form 10xxxxxx), so a
// three-byte letter counts once.
size_t char_count(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xc0) != 0x80;
  return n;
}

// One table row: the template, this member's number n, the kit's member total, the texture and the
// expected name. "DustPack" is the kit name for every row.
struct TemplateCase {
  std::string tmpl;
  std::uint64_t n;
  std::uint64_t total;
  Texture texture;
  std::string expected;
};

TEST(FileNameTemplate, ExpandsTheTemplateTable) {
  const Texture plate = texture("Dust Plate");
  // {n} is zero-padded to at least two digits and to the width of total: 3 of 12 gives "03", 7 of
  // 150 gives "007", 1234 is never cut. A missing category or resolution expands to nothing, with
  // the separator clean-up the rows show. A {res} needs both width and height. Unknown or
  // differently cased placeholders stay literal. A title holding {kit} does get the kit name. A
  // result that sanitizes to nothing becomes "Untitled".
  const std::vector<TemplateCase> cases = {
      {"{n} {title}", 3, 12, plate, "03 Dust Plate"},
      {"{n} {title}", 7, 150, plate, "007 Dust Plate"},
      {"{n} {title}", 1234, 2000, plate, "1234 Dust Plate"},
      {"{n} {title}", 0, 5, plate, "00 Dust Plate"},
      {"{n} - {category} - {title}", 1, 4, plate, "01 - Dust Plate"},
      {"{n} - {category} - {title}", 1, 4, texture("Dust Plate", "Grunge"), "01 - Grunge - Dust Plate"},
      {"{title}_{res}", 1, 4, plate, "Dust Plate"},
      {"{title}_{res}", 1, 4, texture("Dust Plate", std::nullopt, 4000, 3000), "Dust Plate_4000x3000"},
      {"{title}_{res}", 1, 4, texture("Dust Plate", std::nullopt, 4000, std::nullopt), "Dust Plate"},
      {"{n}_{category}_{title}", 1, 4, plate, "01__Dust Plate"},
      {"{title}", 1, 4, texture("Iron/Metal: Old?"), "Iron-Metal- Old"},
      {"{category}", 1, 4, plate, "Untitled"},
      {"_{title}", 1, 4, plate, "_Dust Plate"},
      {"{Title} {date}", 1, 4, plate, "{Title} {date}"},
      {"", 1, 4, plate, "Untitled"},
      {" -. .- ", 1, 4, plate, "Untitled"},
      {"{title}", 1, 4, texture("Old\tPaper\r\nScan"), "Old Paper Scan"},
      {"{title}", 1, 4, texture("a{kit}b"), "aDustPackb"},
      {"{kit} {n}", 1, 4, texture("x"), "DustPack 01"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expand_file_name_template(c.tmpl, c.n, c.total, c.texture, "DustPack"), c.expected)
        << c.tmpl << " / " << c.texture.title;
  // A kit name holding a placeholder stays literal.
  EXPECT_EQ(expand_file_name_template("{kit}", 1, 4, plate, "Pack {title}"), "Pack {title}");
}

TEST(FileNameTemplate, SanitizesCharactersAndWhiteSpace) {
  // Reserved characters each become '-', control and white-space sequences become single spaces,
  // and leading and trailing spaces, dots and dashes are trimmed. An all-dash name becomes
  // "Untitled". Non-ASCII letters pass through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b*c/d:e<f>g?h\\i|j", "a-b-c-d-e-f-g-h-i-j"},
      {"a\x01"
       "b\x7f"
       "c\xc2\x85"
       "d",
       "a b c d"},
      {"  lots\xe3\x80\x80of\xc2\xa0space  ", "lots of space"},
      {"..-hidden-..", "hidden"},
      {"---", "Untitled"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_file_name(in), out) << in;
}

TEST(FileNameTemplate, CutsLongNamesOnCharacterBoundaries) {
  // 150 characters for ASCII.
  EXPECT_EQ(sanitize_file_name(std::string(200, 'a')), std::string(150, 'a'));
  // The cut happens after the trim: the name may end in a space.
  const std::string spaced = std::string(149, 'a') + " b";
  // 149 'a' plus " b" is 151 characters with nothing to trim, so cutting to 150 drops only the 'b'
  // and keeps the space.
  EXPECT_EQ(sanitize_file_name(spaced), std::string(149, 'a') + " ");

  // Two-byte letters: 100 characters fit both caps unchanged.
  std::string e_acute;
  for (int i = 0; i < 100; ++i) e_acute += "\xc3\xa9";
  EXPECT_EQ(sanitize_file_name(e_acute), e_acute);

  // Three-byte letters: 150 of them would be 450 bytes, so the name stops at the byte cap,
  // on a whole character.
  std::string kana;
  for (int i = 0; i < 150; ++i) kana += "\xe3\x81\x82";
  const std::string cut = sanitize_file_name(kana);
  // At three bytes each, the byte cap binds before the character cap. A size divisible by 3 shows
  // no character was split, and the count shows as many whole characters as the cap holds.
  EXPECT_LE(cut.size(), FILE_NAME_MAX_BYTES);
  EXPECT_EQ(cut.size() % 3, 0u);
  EXPECT_EQ(char_count(cut), FILE_NAME_MAX_BYTES / 3);
}

// Renders through the database: the texture is looked up by id 4, and n=2 with total=3 gives "02".
TEST(FileNameTemplate, RendersALibraryTexture) {
  testing::TempDir dir;
  auto db = make_shared_locked<db::Connection>(db::open_library(dir.path()));
  testing::insert_texture(*db->lock(), {.id = 4,
                                        .path = "/x/a.jpg",
                                        .title = "Dust Plate",
                                        .file_name = "a.jpg",
                                        .format = "JPG",
                                        .width = 40,
                                        .height = 30,
                                        .category = "Grunge"});

  // Arguments are the handle, template, texture id, n, total and kit name. {res} is width x
  // height, giving "40x30".
  auto name = render_texture_file_name(db, "{n} {category} {title} {res} {kit}", 4, 2, 3, "Pack");
  ASSERT_TRUE(name.has_value()) << name.error();
  EXPECT_EQ(*name, "02 Grunge Dust Plate 40x30 Pack");

  // An unknown id comes back as an error value with this text, not as an exception.
  auto missing = render_texture_file_name(db, "{title}", 99, 1, 1, "Pack");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Texture not found");

  // Dropping a table the lookup reads makes its query fail, and the database's own message is
  // passed through as the error.
  db->lock()->exec("DROP TABLE tags");
  auto broken = render_texture_file_name(db, "{title}", 4, 1, 1, "Pack");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), "no such table: tags");
}

}  // namespace
}  // namespace solvane
