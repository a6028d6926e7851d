// The generated Photoshop script and AppleScript texts.
#include "photoshop/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "support/test_support.h"

namespace solvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

const fs::path NODE = "/usr/bin/node";

fs::path source_dir() {
  const char* dir = std::getenv("SOLVANE_SOURCE_DIR");
  // Without the variable, three parent folders up from tests/photoshop/ is the source root.
  return dir ? fs::path(dir) : fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// Checks the script's syntax with node, then runs it against the stand-in for Photoshop.
nlohmann::json run_in_fake_photoshop(const std::string& script) {
  testing::TempDir tmp;
  const fs::path file = tmp / "send.js";
  testing::write_file(file, script);
  const auto check = run_program(NODE, {"--check", file.string()}, 30000);
  EXPECT_EQ(check.exit_code, 0) << check.err;
  // fake_photoshop.js runs the script and prints, as JSON, what the script asked of it.
  const auto run = run_program(NODE, {(source_dir() / "tests/photoshop/fake_photoshop.js").string(), file.string()},
                               30000);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // On failure this returns null JSON, so later field checks fail instead of parse throwing.
  return run.exit_code == 0 ? nlohmann::json::parse(run.out) : nlohmann::json();
}

TEST(PhotoshopScript, BlendIdsMapExactlyAndEverythingElseIsNormal) {
  const std::pair<const char*, const char*> cases[] = {
      {"normal", "NORMAL"},
      {"darken", "DARKEN"},
      {"multiply", "MULTIPLY"},
      {"color-burn", "COLORBURN"},
      {"linear-burn", "LINEARBURN"},
      {"lighten", "LIGHTEN"},
      {"screen", "SCREEN"},
      {"color-dodge", "COLORDODGE"},
      {"linear-dodge", "LINEARDODGE"},
      {"overlay", "OVERLAY"},
      {"soft-light", "SOFTLIGHT"},
      {"hard-light", "HARDLIGHT"},
      {"difference", "DIFFERENCE"},
      {"exclusion", "EXCLUSION"},
      {"Overlay", "NORMAL"},
      {"vivid-light", "NORMAL"},
      {"", "NORMAL"},
      {"screen ", "NORMAL"},
  };
  // The match is exact: case-sensitive and untrimmed, so "Overlay", "screen " and unknown ids all
  // give NORMAL.
  for (auto [id, name] : cases) EXPECT_EQ(photoshop_blend_name(id), name) << id;
}

TEST(PhotoshopScript, NumbersAreShortestPlainDecimals) {
  const std::pair<double, const char*> cases[] = {
      {0.25, "0.25"}, {1e-7, "0.0000001"}, {1e21, "1000000000000000000000"},   {1, "1"},     {0, "0"}, {-0.0, "-0"},
      {-2.5, "-2.5"}, {0.85, "0.85"},      {0.1 + 0.2, "0.30000000000000004"}, {370, "370"},
  };
  // Digits are the shortest that read back as the same double, but never in exponent form: 1e-7
  // becomes "0.0000001", 1e21 is written out in 22 digits, and -0 keeps its sign.
  for (auto [v, text] : cases) EXPECT_EQ(script_number(v), text) << v;
  // The smallest subnormal double: 323 zeros after the point, then 5.
  EXPECT_EQ(script_number(5e-324), "0." + std::string(323, '0') + "5");
  // Non-finite values use JavaScript's global names, so the script reads them back as numbers.
  EXPECT_EQ(script_number(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(script_number(std::nan("")), "NaN");
}

TEST(PhotoshopScript, ValuesAreClampedOnlyWhereTheyMustBe) {
  struct Case {
    TestParams params;
    const char* line;
  };
  // Opacity is held to [0, 1] (1.5 to 1, -0.2 to 0) and scale to [0.01, 50] (0 to 0.01, 80 to 50).
  // Rotation 370 and the offsets 2.5 and -0.5 pass through as given.
  const Case cases[] = {
      {{"overlay", 1.5, 0, 370, 2.5, -0.5, true, false, true, false},
       "var P = { scale: 0.01, rot: 370, ox: 2.5, oy: -0.5, opacity: 1, flipH: true, flipV: false, invert: true, "
       "desat: false };"},
      {{"screen", -0.2, 80, 0, 0, 0, false, true, false, true},
       "var P = { scale: 50, rot: 0, ox: 0, oy: 0, opacity: 0, flipH: false, flipV: true, invert: false, desat: true };"},
      {{"normal", 0.85, 1, 0, 0, 0, false, false, false, false},
       "var P = { scale: 1, rot: 0, ox: 0, oy: 0, opacity: 0.85, flipH: false, flipV: false, invert: false, desat: "
       "false };"},
  };
  for (const Case& c : cases) {
    const std::string script = photoshop_script("/b.jpg", "/t.png", "T", c.params);
    // The newlines on both sides make this match the whole line, not part of one.
    EXPECT_THAT(script, HasSubstr(std::string("\n") + c.line + "\n"));
  }
  const std::string script = photoshop_script("/b.jpg", "/t.png", "T", cases[0].params);
  EXPECT_THAT(script, HasSubstr("  L.blendMode = BlendMode.OVERLAY;\n"));
  // The script is one function expression called at once; the inputs open it as string literals,
  // and it ends by returning "ok".
  EXPECT_TRUE(script.starts_with("(function () {\nvar BASE = \"/b.jpg\", TEX = \"/t.png\", NAME = \"T\";\n"));
  EXPECT_TRUE(script.ends_with("return \"ok\";\n})();"));
}

TEST(PhotoshopScript, RunsInAStandInPhotoshopWithThePlacementApplied) {
  const TestParams params{"multiply", 0.5, 2, 15, 0.25, -0.5, true, true, true, false};
  const auto seen = run_in_fake_photoshop(photoshop_script("/in/base.jpg", "/in/tex.png", "Dust", params));
  EXPECT_EQ(seen["result"], "ok");
  EXPECT_EQ(seen["base"], "/in/base.jpg");
  EXPECT_EQ(seen["tex"], "/in/tex.png");
  EXPECT_EQ(seen["name"], "Dust");
  EXPECT_EQ(seen["blendMode"], "BlendMode.MULTIPLY");
  // Opacity 0.5 reaches Photoshop as a percentage, 50.
  EXPECT_EQ(seen["opacity"], 50);
  // Covering 400x300 with a 200x100 layer needs factor 3 (x100 %), then scale 2, mirrored horizontally.
  EXPECT_EQ(seen["resize"], nlohmann::json::parse(R"([-600, 600, "MIDDLECENTER"])"));
  EXPECT_EQ(seen["rotate"], nlohmann::json::parse(R"([15, "MIDDLECENTER"])"));
  EXPECT_EQ(seen["translate"], nlohmann::json::parse("[200, -50]"));
  EXPECT_EQ(seen["actions"], nlohmann::json::parse(R"(["place", "blackAndWhite", "invert"])"));
  EXPECT_EQ(seen["unitsWhileOpen"], "PIXELS");
  EXPECT_EQ(seen["unitsAfter"], "CM");
  EXPECT_EQ(seen["dialogs"], "NO");
  EXPECT_EQ(seen["activeIsTexture"], true);
}

// Quotes, backslashes, placeholder braces, control characters, line and paragraph separators,
// comment and tag closers, and a character outside the BMP must all come back unchanged through
// both paths and the name.
TEST(PhotoshopScript, TrickyPathsAndTitlesStayLiteralText) {
  const std::string tricky[] = {
      "Say \"hi\" \\ back",
      "{} and {}}{{",
      "line\nbreak\ttab\r\x01\x1f",
      "sep\u2028par\u2029end",
      "*/ </script> '); app.quit(); ('",
      "caf\u00E9 \U0001F600",
  };
  for (const std::string& text : tricky) {
    SCOPED_TRACE(text);
    // Default TestParams has an empty blend id, which gives NORMAL.
    const std::string script = photoshop_script("/base " + text + ".jpg", "/tex " + text + ".png", text, {});
    // JavaScript engines before ES2019 end a string literal at a raw U+2028 or U+2029, so both
    // must appear only escaped.
    EXPECT_THAT(script, Not(HasSubstr("\u2028")));
    EXPECT_THAT(script, Not(HasSubstr("\u2029")));
    const auto seen = run_in_fake_photoshop(script);
    EXPECT_EQ(seen["base"], "/base " + text + ".jpg");
    EXPECT_EQ(seen["tex"], "/tex " + text + ".png");
    EXPECT_EQ(seen["name"], text);
    EXPECT_EQ(seen["blendMode"], "BlendMode.NORMAL");
  }
}

TEST(PhotoshopScript, PlaceholdersAreFilledInOnePass) {
  // Values fill markers left to right and are never scanned again. The first "{}" receives the
  // text "{}", the second receives "x", and the third stays because no value is left.
  EXPECT_EQ(fill_placeholders("a{}b{}c{}", {"{}", "x"}), "a{}bxc{}");
  // Only the exact pair "{}" is a marker; lone braces are kept.
  EXPECT_EQ(fill_placeholders("{ {} }", {"v"}), "{ v }");
}

TEST(PhotoshopScript, AppleScriptTexts) {
  // The probe only asks for app.version, with the given timeout.
  EXPECT_EQ(probe_applescript(120), "tell application id \"com.adobe.Photoshop\"\n"
                                    "  with timeout of 120 seconds\n"
                                    "    do javascript \"app.version\"\n"
                                    "  end timeout\n"
                                    "end tell");
  // The run reads the file as UTF-8, activates Photoshop and allows 300 seconds. Double quotes in
  // the path are escaped for the AppleScript string.
  EXPECT_EQ(run_applescript("/tmp/a \"b\".jsx"),
            "set js to read (POSIX file \"/tmp/a \\\"b\\\".jsx\") as \u00ABclass utf8\u00BB\n"
            "tell application id \"com.adobe.Photoshop\"\n"
            "  activate\n"
            "  with timeout of 300 seconds\n"
            "    do javascript js\n"
            "  end timeout\n"
            "end tell");
}

}  // namespace
}  // namespace solvane
