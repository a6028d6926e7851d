// The long commands through the dispatcher: record readers, hand-off and answers.
#include "commands/long_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/command_fixture.h"
#include "commands/dispatch.h"
#include "platform/process.h"

namespace solvane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// call_long waits for the later answer that call() would report as unanswered. add_kit writes a
// kit with plain SQL, so the export tests do not depend on create_kit.
class LongCommandTest : public CommandTest {
 public:
  // Invokes a long command and waits for its one answer (shown as by show()).
  std::string call_long(const std::string& command, const std::string& args) {
    // The counter and the reply are shared and captured by the responder, because it runs on a
    // pool thread that may outlive this frame; Locked guards the reply between threads.
    auto answers = std::make_shared<std::atomic<int>>(0);
    auto reply = std::make_shared<Locked<std::optional<Reply>>>();
    Invocation inv{command, json::parse(args), std::make_shared<Responder>([answers, reply](Reply r) {
                     *reply->lock() = std::move(r);
                     ++*answers;
                   })};
    EXPECT_TRUE(dispatch_command(shell, inv));
    // Sixty seconds leaves room for the export and image work these commands start; on timeout the
    // text unanswered is returned instead of waiting forever.
    if (!eventually([&] { return answers->load() > 0; }, std::chrono::seconds(60))) return "unanswered";
    return show(**reply->lock());
  }

  std::int64_t add_kit(const std::vector<std::int64_t>& ids) {
    exec(
        "INSERT INTO kits(name, description, filename_template, created_at, updated_at) VALUES ('Pack', '', '{n} {title}', 1, 1)");
    // The new kit is taken as the highest id in the table.
    const std::string kit = rows("SELECT max(id) FROM kits");
    // Members get positions 0, 1, 2 and so on, in the order of ids.
    for (size_t i = 0; i < ids.size(); ++i)
      exec("INSERT INTO kit_textures(kit_id, texture_id, position) VALUES (" + kit + ", " + std::to_string(ids[i]) +
           ", " + std::to_string(i) + ")");
    return std::stoll(kit);
  }
};

// A bare invocation with no responder is enough for the record readers, which only look at the
// body.
Invocation with_body(const std::string& command, const std::string& body) {
  return Invocation{command, json::parse(body), nullptr};
}

// Options read either as an object by field name, with unknown keys ignored, or as an array in the
// order dest, asZip, includeContents. Object fields are checked in the JSON's sorted key order,
// asZip before dest. So with dest 5 and asZip 1 the asZip error is reported, and with asZip true
// it is the dest error. A string "false" is not taken as a boolean.
TEST(RecordArgs, ExportOptionsReadObjectsAndArrays) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"options":{"dest":"/o/k.zip","asZip":true,"includeContents":false,"extra":1}})", "/o/k.zip|1|0"},
      {R"({"options":["/o/k","false",true]})", "invalid type: string \"false\", expected a boolean"},
      {R"({"options":["/o/k",false,true]})", "/o/k|0|1"},
      {R"({"options":["/o/k",false]})", "invalid length 2, expected struct ExportOptions with 3 elements"},
      {R"({"options":["/o/k",false,true,1]})", "invalid length 4, expected fewer elements in array"},
      {R"({"options":{"dest":"/o/k","asZip":true}})", "missing field `includeContents`"},
      {R"({"options":{"dest":5,"asZip":1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"options":{"dest":5,"asZip":true,"includeContents":null}})", "invalid type: integer `5`, expected a string"},
      {R"({"options":5})", "invalid type: integer `5`, expected struct ExportOptions"},
      {R"({"options":null})", "invalid type: unit value, expected struct ExportOptions"},
      {R"({"option":{}})", "command export_kit missing required key options"},
  };
  for (auto [body, expected] : cases) {
    const auto r = read_export_options_arg(with_body("export_kit", body), "options");
    // On success the booleans show as 1 or 0 through to_string; on failure the reader's own error
    // text is shown.
    const std::string shown = r ? r->dest + "|" + std::to_string(r->asZip) + "|" + std::to_string(r->includeContents)
                                : r.error();
    // Failures carry a fixed prefix naming the argument and command before the detail listed in
    // the case.
    const std::string want = r ? expected : "invalid args `options` for command `export_kit`: " + std::string(expected);
    EXPECT_EQ(shown, want) << body;
  }
}

// Any JSON number fills a float field, including the integer 1 and -1e-3. The tile key is not part
// of the record and is ignored. The array form needs exactly ten elements.
TEST(RecordArgs, TestParamsTakeAnyNumberAndIgnoreOtherKeys) {
  const auto ok = read_test_params_arg(
      with_body("send_to_photoshop", R"({"params":{"blend":"screen","opacity":1,"scale":0.5,"rotate":-90,
        "offsetX":0.25,"offsetY":-1e-3,"invert":true,"desaturate":false,"flipH":false,"flipV":true,"tile":true}})"),
      "params");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->blend, "screen");
  EXPECT_EQ(ok->opacity, 1.0);
  EXPECT_EQ(ok->rotate, -90.0);
  EXPECT_EQ(ok->offsetY, -0.001);
  EXPECT_TRUE(ok->invert && ok->flipV && !ok->flipH && !ok->desaturate);

  // The missing-field case gives every field but flipV, so the error names only that one.
  const std::pair<const char*, const char*> failures[] = {
      {R"({"params":{"blend":"screen","opacity":"1"}})", "invalid type: string \"1\", expected f64"},
      {R"({"params":{"blend":"screen","opacity":1,"scale":1,"rotate":0,"offsetX":0,"offsetY":0,"invert":true,
         "desaturate":false,"flipH":false}})",
       "missing field `flipV`"},
      {R"({"params":[]})", "invalid length 0, expected struct TestParams with 10 elements"},
      {R"({"params":"screen"})", "invalid type: string \"screen\", expected struct TestParams"},
  };
  for (auto [body, detail] : failures) {
    const auto r = read_test_params_arg(with_body("send_to_photoshop", body), "params");
    ASSERT_FALSE(r) << body;
    EXPECT_EQ(r.error(), "invalid args `params` for command `send_to_photoshop`: " + std::string(detail));
  }
}

// Two members give progress payloads [1,2] then [2,2], counting up to the total, and the archive
// must pass unzip's own test.
TEST_F(LongCommandTest, ExportKitAnswersThePathAndReportsProgress) {
  const auto kit = add_kit({add_texture("Dust"), add_texture("Grain")});
  const std::string dest = (dir / "Pack.zip").string();
  const std::string args =
      json{{"id", kit}, {"options", {{"dest", dest}, {"asZip", true}, {"includeContents", true}}}}.dump();
  EXPECT_EQ(call_long("export_kit", args), json(dest).dump());
  EXPECT_EQ(log.payloads("export-progress"), (std::vector<std::string>{"[1,2]", "[2,2]"}));
  EXPECT_EQ(run_program("/usr/bin/unzip", {"-t", dest}, 30000).exit_code, 0);

  // The options array in field order is accepted here too, so the only error left is the kit that
  // does not exist.
  EXPECT_EQ(call_long("export_kit", json{{"id", kit + 1}, {"options", {dest, true, true}}}.dump()),
            "error: Kit not found");
  // The id is read before the options, so the empty options object is never checked.
  EXPECT_EQ(call_long("export_kit", R"({"id":1.0,"options":{}})"),
            "error: invalid args `id` for command `export_kit`: invalid type: floating point `1.0`, expected i64");
  EXPECT_EQ(call_long("export_kit", R"({"id":1})"),
            "error: invalid args `options` for command `export_kit`: command export_kit missing required key options");
}

// A path that names no readable image, here a file never written, gets the plain message. An image
// yields a JSON record of its original path, a preview under the cache's test folder, its pixel
// size and the file name without extension.
TEST_F(LongCommandTest, PrepareTestImageAnswersTheRecordOrTheMessage) {
  EXPECT_EQ(call_long("prepare_test_image", json{{"path", (dir / "notes.txt").string()}}.dump()),
            "error: That file isn't an image SOLVANE can read.");
  const fs::path image = dir / "wall.png";
  ASSERT_EQ(run_program("/usr/bin/convert", {"-size", "30x20", "xc:blue", image.string()}, 60000).exit_code, 0);
  const json prepared = json::parse(call_long("prepare_test_image", json{{"path", image.string()}}.dump()));
  EXPECT_EQ(prepared["original"], image.string());
  EXPECT_EQ(fs::path(prepared["preview"].get<std::string>()).parent_path(), state->cache_dir / "test");
  EXPECT_EQ(prepared["width"], 30);
  EXPECT_EQ(prepared["height"], 20);
  EXPECT_EQ(prepared["name"], "wall");
}

// The checks run in order: the texture must exist, then the base image must still be on disk, and
// only then is the application looked for, which this machine does not have.
TEST_F(LongCommandTest, SendToPhotoshopChecksThenFindsNoPhotoshopHere) {
  const auto id = add_texture("Dust");
  write_file(dir / "base.jpg", "b");
  const json params = {"screen", 1, 1, 0, 0, 0, false, false, false, false};
  auto send = [&](const fs::path& base, std::int64_t texture) {
    return call_long("send_to_photoshop",
                     json{{"base", base.string()}, {"textureId", texture}, {"params", params}}.dump());
  };
  EXPECT_EQ(send(dir / "base.jpg", id + 1), "error: Texture not found");
  EXPECT_EQ(send(dir / "gone.jpg", id), "error: The test image has moved. Drop it in again.");
  EXPECT_EQ(send(dir / "base.jpg", id), "error: Photoshop isn't installed on this computer.");
  // A one-element params array fails on its first field, blend, which must be a string.
  EXPECT_THAT(
      call_long("send_to_photoshop", json{{"base", "/b"}, {"textureId", id}, {"params", {1}}}.dump()),
      HasSubstr("invalid args `params` for command `send_to_photoshop`: invalid type: integer `1`, expected a string"));
}

TEST_F(LongCommandTest, PathsHoldingANulByteAreRefusedBeforeAnyFileIsTouched) {
  // Each path names a real file up to the NUL byte, so a call that cut the text there would
  // import, relink, read, write or export through the wrong name.
  const fs::path image = dir / "wall.png";
  ASSERT_EQ(run_program("/usr/bin/convert", {"-size", "4x4", "xc:red", image.string()}, 60000).exit_code, 0);
  fs::create_directories(dir / "Pack");
  const std::string nul(1, '\0');
  const auto id = add_texture("Dust");
  const auto kit = add_kit({id});
  const json params = {"screen", 1, 1, 0, 0, 0, false, false, false, false};
  // Each path must be refused with the invalid-argument OS error. The checks after the loop show
  // that no import was queued and the texture was not relinked. They also show that the render
  // payload was not written over the image, no export landed in Pack and no test preview was made.
  const std::pair<std::string, json> cases[] = {
      {"import_paths", {{"paths", {(dir / "images").string(), image.string() + nul + "x"}}}},
      {"relink", {{"id", id}, {"path", image.string() + nul + "x"}}},
      {"save_render", {{"dest", image.string() + nul + "x"}, {"dataB64", "UE5H"}}},
      {"prepare_test_image", {{"path", image.string() + nul + ".png"}}},
      {"send_to_photoshop", {{"base", image.string() + nul + "x"}, {"textureId", id}, {"params", params}}},
      {"export_kit", {{"id", kit}, {"options", {(dir / "Pack").string() + nul + ".zip", true, false}}}},
      {"export_kit", {{"id", kit}, {"options", {(dir / "Pack").string() + nul, false, false}}}},
  };
  for (const auto& [command, args] : cases)
    EXPECT_EQ(call_long(command, args.dump()), "error: Invalid argument (os error 22)") << command;
  EXPECT_FALSE(queued().has_value());
  // missing stays 0 and the path is still the original texture-1 file.
  EXPECT_EQ(rows("SELECT missing, path = '" + (dir / "images/texture-1.jpg").string() + "' FROM textures"), "0|1");
  EXPECT_NE(read_file(image), "PNG");
  EXPECT_TRUE(fs::is_empty(dir / "Pack"));
  EXPECT_FALSE(fs::exists(state->cache_dir / "test"));
}

// With no state registered, a long command is still accepted and answers the state error later
// instead of failing at dispatch.
TEST(LongCommands, AnswerTheStateTextBeforeSetUp) {
  Shell shell;
  auto reply = std::make_shared<Locked<std::optional<Reply>>>();
  Invocation inv{"export_kit", json::object(),
                 std::make_shared<Responder>([reply](Reply r) { *reply->lock() = std::move(r); })};
  ASSERT_TRUE(dispatch_command(shell, inv));
  ASSERT_TRUE(eventually([&] { return reply->lock()->has_value(); }));
  EXPECT_EQ(
      (*reply->lock())->text,
      "state not managed for field `state` on command `export_kit`. You must call `.manage()` before using this command");
}

}  // namespace
}  // namespace solvane::testing
