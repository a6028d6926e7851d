// The hand-off's whole flow against stub mdfind, pgrep and osascript programs.
#include "photoshop/hand_off.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "export/export_fixture.h"
#include "platform/process.h"
#include "platform/tool_paths.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Expected whenever the error text from the probe or the run is taken as a refusal to allow
// control: in the cases below, texts carrying "-1743" come here, whether or not they also say "Not
// authorized".
constexpr const char* BLOCKED =
    "macOS blocked SOLVANE from controlling Photoshop. Allow it in System Settings \u203A Privacy & Security \u203A "
    "Automation, then try again.";
// Expected for texts carrying "-1712" or the words "timed out", from either the probe or the run.
constexpr const char* NOT_RESPONDING =
    "Photoshop isn't responding. Close any open dialog in Photoshop (sign-in, update, recovery) and try again.";

// Stub programs that record every call (program name and arguments) in one log.
class HandOff : public ::testing::Test {
 protected:
  // The default world: the search finds Photoshop 2026, neither process search finds it running,
  // and osascript succeeds for both probe and run. Each test replaces only the tool it is about.
  HandOff() {
    // The body is shell, so the spaces are escaped. The hand-off takes the bundle name from this
    // path and uses it for the exact process search ("Adobe Photoshop 2026").
    tools.mdfind = stub("mdfind", "echo /Applications/Adobe\\ Photoshop\\ 2026/Adobe\\ Photoshop\\ 2026.app");
    // Exit status 1 means no match, so both process searches run and the probe gets the long wait.
    tools.pgrep = stub("pgrep", "exit 1");
    set_osascript("", "");
    // The hand-off writes its script file here; the tests check it is empty afterwards.
    tools.temp_folder = tmp / "tmp";
    fs::create_directories(tools.temp_folder);
  }

  // Every stub appends one record to the shared "calls" log before running `body`, so the log
  // keeps the order of calls across different programs.
  fs::path stub(const std::string& name, const std::string& body) {
    const fs::path p = tmp / ("bin/" + name);
    // printf repeats its format for each argument, so the program name and every argument each end
    // with \037, and \036 closes the record. Arguments with spaces, quotes or newlines stay whole
    // because "$@" is not split again.
    write_file(p, "#!/bin/sh\n{ printf '%s\\037' \"$(basename \"$0\")\" \"$@\"; printf '\\036'; } >> '" +
                      (tmp / "calls").string() + "'\n" + body + "\n");
    // 0755 makes the stub executable; without it the hand-off could not start it.
    chmod(p.c_str(), 0755);
    return p;
  }

  // osascript: `probe` runs for the probe, `run` for the script run (after the script file,
  // taken from the run text, is copied to "captured.jsx" with its mode in "captured.mode").
  void set_osascript(const std::string& probe, const std::string& run) {
    const std::string dir = tmp.path().string();
    // The stub branches on $2, the text after -e. A probe text contains "app.version"; anything
    // else is a run, whose first line names the script file, which sed pulls out. `stat -c %a`
    // writes the octal permission bits.
    tools.osascript = stub(
        "osascript",
        "case \"$2\" in\n*app.version*)\n" + probe +
            "\n;;\n*)\nf=$(printf '%s' \"$2\" | sed -n 's/^set js to read (POSIX file \"\\(.*\\)\") as.*/\\1/p')\n"
            "cp \"$f\" '" +
            dir + "/captured.jsx'\nstat -c %a \"$f\" > '" + dir + "/captured.mode'\n" + run + "\n;;\nesac\n");
  }

  // Splits the log on \036 into calls and each call on \037 into fields. Every field ends with
  // \037, so no empty trailing field appears. For example, "pgrep\037-x\037Adobe Photoshop
  // 2026\037\036" gives one call {"pgrep", "-x", "Adobe Photoshop 2026"}.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    const std::string log = read_file(tmp / "calls");
    size_t start = 0;
    for (size_t end; (end = log.find('\036', start)) != std::string::npos; start = end + 1) {
      std::vector<std::string> call;
      const std::string one = log.substr(start, end - start);
      for (size_t a = 0, b; (b = one.find('\037', a)) != std::string::npos; a = b + 1)
        call.push_back(one.substr(a, b - a));
      out.push_back(call);
    }
    return out;
  }

  // The first field of each call is the stub's basename, so this is the sequence of programs run.
  std::vector<std::string> programs() const {
    std::vector<std::string> names;
    for (const auto& c : calls()) names.push_back(c.front());
    return names;
  }

  // Used to prove that the hand-off removed its script file, on success and on each failure.
  std::vector<std::string> script_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tools.temp_folder)) names.push_back(e.path().filename().string());
    return names;
  }

  // The title has embedded double quotes to exercise escaping. The result is folded into one
  // string ("ok" or the error text) so tests compare with a single EXPECT_EQ.
  std::string send() {
    const auto r = send_to_photoshop_job("/work/base.jpg", "/work/tex.png", "Dust \"Plate\"", params, tools);
    return r ? std::string("ok") : r.error();
  }

  TempDir tmp;
  HandOffTools tools;
  // Field order, as the script tests show: blend, opacity, scale, rotation, x and y offsets,
  // flipH, flipV, invert, desat.
  TestParams params{"screen", 0.85, 1, 0, 0, 0, false, false, false, false};
};

TEST_F(HandOff, RunsTheScriptAndRemovesItsFile) {
  EXPECT_EQ(send(), "ok");
  const auto c = calls();
  // One search, the exact process search, the wider process search, the probe and the run.
  ASSERT_EQ(c.size(), 5u);
  EXPECT_THAT(c[0], ElementsAre("mdfind", "kMDItemCFBundleIdentifier == 'com.adobe.Photoshop'"));
  EXPECT_THAT(c[1], ElementsAre("pgrep", "-x", "Adobe Photoshop 2026"));
  EXPECT_THAT(c[2], ElementsAre("pgrep", "-f", "Adobe Photoshop"));
  // Photoshop was not found running, so the probe allows 120 seconds, leaving time for it to
  // launch.
  EXPECT_THAT(c[3], ElementsAre("osascript", "-e", probe_applescript(120)));
  // The run is called as osascript -e <text>.
  ASSERT_EQ(c[4].size(), 3u);
  // Only the prefix is fixed; the rest of the script file's name varies from send to send.
  const std::string prefix = "set js to read (POSIX file \"" + tools.temp_folder.string() + "/solvane-send-";
  EXPECT_TRUE(c[4][2].starts_with(prefix)) << c[4][2];
  EXPECT_EQ(read_file(tmp / "captured.jsx"),
            photoshop_script("/work/base.jpg", "/work/tex.png", "Dust \"Plate\"", params));
  // Mode 600: the script file is readable and writable by its owner only.
  EXPECT_EQ(read_file(tmp / "captured.mode"), "600\n");
  EXPECT_THAT(script_files(), IsEmpty());

  // The script the run read is valid JavaScript.
  fs::copy_file(tmp / "captured.jsx", tmp / "captured.js");
  // --check parses the file without executing it.
  const auto check = run_program("/usr/bin/node", {"--check", (tmp / "captured.js").string()}, 30000);
  EXPECT_EQ(check.exit_code, 0) << check.err;
}

TEST_F(HandOff, ProbeWaitsLessWhenPhotoshopAlreadyRuns) {
  // When the exact search succeeds, the wider one is skipped: only one pgrep appears, and the
  // probe (third call) waits 20 seconds.
  tools.pgrep = stub("pgrep", "[ \"$1\" = -x ] && exit 0; exit 1");
  EXPECT_EQ(send(), "ok");
  EXPECT_THAT(programs(), ElementsAre("mdfind", "pgrep", "osascript", "osascript"));
  EXPECT_EQ(calls()[2][2], probe_applescript(20));

  // A second send finds it by the wider search.
  fs::remove(tmp / "calls");
  // The exact search fails and the wider one succeeds, so both pgreps run and the probe is the
  // fourth call.
  tools.pgrep = stub("pgrep", "[ \"$1\" = -f ] && exit 0; exit 1");
  EXPECT_EQ(send(), "ok");
  EXPECT_EQ(calls()[3][2], probe_applescript(20));
}

TEST_F(HandOff, NothingRunsPastAnEmptySearch) {
  // mdfind runs but prints nothing, which ends the hand-off before any process search, probe or
  // script file.
  tools.mdfind = stub("mdfind", "exit 3");
  EXPECT_EQ(send(), NOT_INSTALLED_MESSAGE);
  EXPECT_THAT(programs(), ElementsAre("mdfind"));
  EXPECT_THAT(script_files(), IsEmpty());
}

TEST_F(HandOff, WithoutToolsNothingRunsAtAll) {
  // A pointer-to-member lets one loop body clear each field in turn on a fresh copy. Clearing
  // either one alone is enough for the refusal.
  for (auto cleared : {&HandOffTools::mdfind, &HandOffTools::osascript}) {
    HandOffTools without = tools;
    without.*cleared = fs::path();
    const auto r = send_to_photoshop_job("/b.jpg", "/t.png", "T", params, without);
    EXPECT_EQ(r.error(), NOT_INSTALLED_MESSAGE);
  }
  // The system's own table has no Photoshop tools on this platform.
  const auto r = send_to_photoshop_job("/b.jpg", "/t.png", "T", params);
  EXPECT_EQ(r.error(), NOT_INSTALLED_MESSAGE);
  // No stub ran during any of the three sends, so the log holds no calls.
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(HandOff, MissingSearchToolStillGoesOn) {
  // Unlike an empty search, search tools that cannot start are passed over. The hand-off goes on
  // as if Photoshop were not running, which the 120-second probe shows.
  tools.mdfind = tmp / "bin/no-such-mdfind";
  tools.pgrep = tmp / "bin/no-such-pgrep";
  EXPECT_EQ(send(), "ok");
  EXPECT_THAT(programs(), ElementsAre("osascript", "osascript"));
  EXPECT_EQ(calls()[0][2], probe_applescript(120));
}

TEST_F(HandOff, FailuresMapToMessages) {
  struct Case {
    std::string probe;
    std::string run;
    std::string message;
    std::vector<std::string> programs;
  };
  // For failures in the probe, the run never happens.
  const std::vector<std::string> probe_only = {"mdfind", "pgrep", "pgrep", "osascript"};
  const std::vector<std::string> both = {"mdfind", "pgrep", "pgrep", "osascript", "osascript"};
  // Each rule is covered twice, in the probe and in the run. Other stderr text is trimmed and
  // quoted after "Photoshop said: ". An empty stderr, or death by signal (kill -9), still gets the
  // prefix with nothing after it.
  const Case cases[] = {
      {"echo 'execution error: Not authorized to send Apple events to Adobe Photoshop. (-1743)' >&2; exit 1", "",
       BLOCKED, probe_only},
      {"echo 'error -1743' >&2; exit 1", "", BLOCKED, probe_only},
      {"echo 'Adobe Photoshop got an error: AppleEvent timed out. (-1712)' >&2; exit 1", "", NOT_RESPONDING,
       probe_only},
      {"echo 'it timed out' >&2; exit 1", "", NOT_RESPONDING, probe_only},
      {"printf '  General Photoshop error occurred.\\n\\n' >&2; exit 1", "",
       "Photoshop said: General Photoshop error occurred.", probe_only},
      {"exit 1", "", "Photoshop said: ", probe_only},
      {"kill -9 $$", "", "Photoshop said: ", probe_only},
      {"", "printf 'Error 8800: General Photoshop error occurred.\\n' >&2; exit 1",
       "Photoshop said: Error 8800: General Photoshop error occurred.", both},
      {"", "echo 'not authorized (-1743)' >&2; exit 1", BLOCKED, both},
      {"", "echo 'error -1712' >&2; exit 2", NOT_RESPONDING, both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe + " / " + c.run);
    // Each case starts a fresh log, so programs() sees only this send.
    fs::remove(tmp / "calls");
    set_osascript(c.probe, c.run);
    EXPECT_EQ(send(), c.message);
    EXPECT_EQ(programs(), c.programs);
    EXPECT_THAT(script_files(), IsEmpty());
  }
}

TEST_F(HandOff, UnstartableOsascriptAnswersTheOsText) {
  tools.osascript = tmp / "bin/no-such-osascript";
  // A program that cannot start yields the OS's own error text; the script file is still removed.
  EXPECT_EQ(send(), "No such file or directory (os error 2)");
  EXPECT_THAT(script_files(), IsEmpty());
}

TEST_F(HandOff, UnwritableTempFolderAnswersTheOsText) {
  tools.temp_folder = tmp / "missing-folder";
  // The probe succeeds, then writing the script fails, so no run call follows and the OS text is
  // returned.
  EXPECT_EQ(send(), "No such file or directory (os error 2)");
  EXPECT_THAT(programs(), ElementsAre("mdfind", "pgrep", "pgrep", "osascript"));
}

TEST(PhotoshopErrorMessage, FirstMatchingRuleWins) {
  // This text fits both the blocked and the not-responding rules and gets BLOCKED, so the blocked
  // rule is tried first.
  EXPECT_EQ(photoshop_error_message("Not authorized (-1712)"), BLOCKED);
  // Lower-case "not authorized" without an error number fits no rule and is quoted.
  EXPECT_EQ(photoshop_error_message("not authorized"), "Photoshop said: not authorized");
  // Trimming removes Unicode spaces (ideographic space, no-break space) and newlines, not only
  // ASCII blanks.
  EXPECT_EQ(photoshop_error_message("\u3000 odd \u00A0\n"), "Photoshop said: odd");
  EXPECT_EQ(photoshop_error_message(""), "Photoshop said: ");
}

class SendChecks : public ::testing::Test {
 protected:
  // A library in the temp folder with one texture, "Dust", whose file exists; `id` is its row id.
  SendChecks() : lib(tmp.path()) {
    write_file(tmp / "base.jpg", "b");
    write_file(tmp / "tex.png", "t");
    id = lib.add_texture({(tmp / "tex.png").string(), "Dust", {}, {}, {}, {}});
  }
  // Success is shown as "path | title" so each expectation is a single string compare.
  std::string check(std::int64_t texture, const fs::path& base) {
    const auto r = check_send(lib.db, base.string(), texture);
    return r ? r->texture_path + " | " + r->title : r.error();
  }
  TempDir tmp;
  testing::ExportLibrary lib;
  std::int64_t id = 0;
};

TEST_F(SendChecks, ChecksComeInOrder) {
  EXPECT_EQ(check(id, tmp / "base.jpg"), (tmp / "tex.png").string() + " | Dust");
  // Both the texture and the base are missing; the texture lookup is reported first.
  EXPECT_EQ(check(id + 1, tmp / "gone.jpg"), "Texture not found");
  fs::remove(tmp / "tex.png");
  // The texture file is gone and so is the base; the base image is checked before the texture
  // file.
  EXPECT_EQ(check(id, tmp / "gone.jpg"), "The test image has moved. Drop it in again.");
  EXPECT_EQ(check(id, tmp / "base.jpg"), "This texture's file is missing. Use Locate\u2026 to find it.");
  lib.db->lock()->exec("DROP TABLE textures");
  // A database failure comes back as the database's own error text.
  EXPECT_THAT(check(id, tmp / "base.jpg"), HasSubstr("no such table"));
}

}  // namespace
}  // namespace solvane
