// Kit export: naming, Contents.txt, both output modes, progress and failures.
#include "export/kit_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "export/contents_text.h"
#include "export/export_names.h"
#include "export_fixture.h"
#include "platform/process.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::ExportLibrary;
using testing::ExportTexture;
using ::testing::HasSubstr;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Runs a system tool from /usr/bin with run_program's timeout of 30000. The tests then check its
// exit code and output.
ProcessResult run_tool(const std::string& tool, std::vector<std::string> args) {
  return run_program("/usr/bin/" + tool, args, 30000);
}

// The "zipinfo -v" block of one member, runs of spaces collapsed to one.
std::string member_block(const std::string& verbose, const std::string& name) {
  // Splits the verbose listing at each entry header. A block belongs to the member when the name
  // stands alone on its line after two spaces, so a longer name that contains it does not match.
  // Returns "" when no block matches, which the callers assert against.
  const std::string header = "Central directory entry #";
  size_t at = 0;
  while ((at = verbose.find(header, at)) != std::string::npos) {
    const size_t next = verbose.find(header, at + 1);
    std::string block = verbose.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (block.find("  " + name + "\n") != std::string::npos) {
      std::string collapsed;
      for (char c : block)
        if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed += c;
      return collapsed;
    }
    at = next;
  }
  return {};
}

// The header fields of one archive member, read from its central and local headers.
struct ZipMember {
  std::string name;
  // Raw central-header fields: general-purpose flags, compression method, DOS time and DOS date.
  unsigned flags = 0, method = 0, dos_time = 0, dos_date = 0;
  unsigned long mode = 0;
  bool local_zip64 = false;  // the local header carries a ZIP64 extra field
};

// Reads the archive's headers as laid out by the ZIP format, little-endian. It finds the
// end-of-central-directory record by its signature searched from the end, takes the entry count at
// offset 10 and the directory offset at 16, then walks each central header. Returns an empty list
// when no end record is found.
std::vector<ZipMember> zip_members(const std::string& zip) {
  auto u16 = [&](size_t at) { return unsigned(uint8_t(zip[at])) | unsigned(uint8_t(zip[at + 1])) << 8; };
  auto u32 = [&](size_t at) {
    return static_cast<unsigned long>(u16(at)) | static_cast<unsigned long>(u16(at + 2)) << 16;
  };
  const size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  std::vector<ZipMember> members;
  if (eocd == std::string::npos) return members;
  size_t at = u32(eocd + 16);
  for (unsigned i = 0, count = u16(eocd + 10); i < count; ++i) {
    ZipMember m;
    m.flags = u16(at + 8);
    m.method = u16(at + 10);
    m.dos_time = u16(at + 12);
    m.dos_date = u16(at + 14);
    // The high 16 bits of the external attributes hold the Unix mode, e.g. 0100644 for a regular
    // rw-r--r-- file.
    m.mode = u32(at + 38) >> 16;
    m.name = zip.substr(at + 46, u16(at + 28));
    const size_t local = u32(at + 42);
    // The local header's extra field follows its 30 fixed bytes and the name. It is walked as
    // id/size records, and id 0x0001 marks the ZIP64 extra.
    const size_t extra = local + 30 + u16(local + 26);
    for (size_t e = extra; e + 4 <= extra + u16(local + 28); e += 4 + u16(e + 2))
      if (u16(e) == 0x0001) m.local_zip64 = true;
    members.push_back(m);
    // Next central header: 46 fixed bytes plus this entry's name, extra and comment lengths.
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  return members;
}

// The failure's text, or "" when the export succeeded.
std::string error_of(const std::expected<std::string, std::string>& r) { return r ? std::string() : r.error(); }

// Each test gets a fresh temp dir holding the library database and the source files, plus an event
// log whose emitter receives the export's events. lib is built from tmp, so tmp must stay declared
// before lib.
class KitExport : public ::testing::Test {
 protected:
  KitExport() : lib(tmp.path()) {}

  // Writes the bytes under tmp/src/name and returns that path as a string, ready for a texture
  // row. Names may include subfolders such as "a/x.jpg".
  std::string source(const std::string& name, const std::string& bytes) {
    const fs::path p = tmp / ("src/" + name);
    write_file(p, bytes);
    return p.string();
  }

  // Two textures, one fully described and one bare, in a kit named Dust Pack.
  std::int64_t dust_pack() {
    // Texture a has size, category and blend and b has none, so Contents.txt shows both line
    // forms. The description's padding and newline come out trimmed in DUST_CONTENTS.
    const auto a = lib.add_texture(
        {source("plate.jpg", "plate bytes"), "Dust Plate", 4000, 3000, "Grunge", "multiply"});
    const auto b = lib.add_texture({source("Scan.TIF", "scan bytes"), "Old Scan", {}, {}, {}, {}});
    return lib.add_kit("Dust Pack", "  Scans for the poster \n", "{n} {title}", {a, b});
  }

  // Runs the job synchronously with the log's emitter. The result holds the written path or the
  // error text.
  std::expected<std::string, std::string> run(std::int64_t kit, ExportOptions options) {
    return export_kit_job(log.emitter(), lib.db, kit, options);
  }

  // Expected Contents.txt for dust_pack: kit name, trimmed description, a blank line, one line per
  // member with its exported name followed by size, category and blend where present, another
  // blank line and the closing line. Scan.TIF is listed as .tif because extensions are
  // lower-cased.
  static constexpr std::string_view DUST_CONTENTS =
      "Dust Pack\nScans for the poster\n\n"
      "01 Dust Plate.jpg  \u00B7  4000x3000  \u00B7  Grunge  \u00B7  blend: multiply\n"
      "02 Old Scan.tif\n\nMade with SOLVANE\n";

  TempDir tmp;
  ExportLibrary lib;
  testing::EventLog log;
};

TEST_F(KitExport, ZipHoldsStoredImagesThenDeflatedContentsWithFixedDatesAndModes) {
  const auto kit = dust_pack();
  const std::string dest = (tmp / "out/Dust Pack.zip").string();
  fs::create_directories(tmp / "out");
  // As these tests use the options: destination, ZIP rather than folder, and whether to write
  // Contents.txt.
  const auto result = run(kit, {dest, true, true});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, dest);
  // The archive is written to a .part file beside the destination, which is renamed over it on
  // success and so is gone.
  EXPECT_FALSE(fs::exists(tmp / "out/Dust Pack.zip.part"));

  const auto test = run_tool("unzip", {"-t", dest});
  EXPECT_EQ(test.exit_code, 0) << test.out;
  EXPECT_THAT(test.out, HasSubstr("No errors detected"));

  const auto names = run_tool("zipinfo", {"-1", dest});
  EXPECT_EQ(names.out, "Dust Pack/01 Dust Plate.jpg\nDust Pack/02 Old Scan.tif\nDust Pack/Contents.txt\n");

  const std::string verbose = run_tool("zipinfo", {"-v", dest}).out;
  struct Member {
    std::string name;
    std::string method;
  };
  for (const Member& m :
       {Member{"Dust Pack/01 Dust Plate.jpg", "none (stored)"}, Member{"Dust Pack/02 Old Scan.tif", "none (stored)"},
        Member{"Dust Pack/Contents.txt", "deflated"}}) {
    SCOPED_TRACE(m.name);
    const std::string block = member_block(verbose, m.name);
    ASSERT_FALSE(block.empty());
    EXPECT_THAT(block, HasSubstr("compression method: " + m.method));
    // The DOS date/time and mode are fixed rather than copied from the sources, so archives of the
    // same input get identical headers.
    EXPECT_THAT(block, HasSubstr("file last modified on (DOS date/time): 1980 Jan 1 00:00:00"));
    EXPECT_THAT(block, HasSubstr("Unix file attributes (100644 octal): -rw-r--r--"));
    EXPECT_THAT(block, HasSubstr("file system or operating system of origin: Unix"));
  }
  // Cross-checks the same fields from the raw bytes. Images are stored (method 0) and carry a
  // ZIP64 extra in their local header, while only Contents.txt is deflated (method 8).
  const auto members = zip_members(read_file(dest));
  ASSERT_EQ(members.size(), 3u);
  for (const ZipMember& m : members) {
    SCOPED_TRACE(m.name);
    const bool image = m.name != "Dust Pack/Contents.txt";
    EXPECT_EQ(m.method, image ? 0u : 8u);
    EXPECT_EQ(m.local_zip64, image);
    EXPECT_EQ(m.flags & 0x800, 0x800u);  // UTF-8 name
    // 0x0021 is the DOS date for 1980-01-01: year offset 0 in bits 9-15, month 1 in bits 5-8, day
    // 1 in bits 0-4. Time 0 is midnight.
    EXPECT_EQ(m.dos_date, 0x0021u);
    EXPECT_EQ(m.dos_time, 0u);
    EXPECT_EQ(m.mode, 0100644u);
  }
  EXPECT_EQ(run_tool("unzip", {"-p", dest, "Dust Pack/01 Dust Plate.jpg"}).out, "plate bytes");
  EXPECT_EQ(run_tool("unzip", {"-p", dest, "Dust Pack/Contents.txt"}).out, DUST_CONTENTS);
  // One progress event per image as [done,total]. Writing Contents.txt adds none.
  EXPECT_THAT(log.payloads("export-progress"), ElementsAre("[1,2]", "[2,2]"));
}

// The kit name is sanitized like a file name ("a/b:c" becomes "a-b-c") to form the folder inside
// the archive, and the non-ASCII title keeps its letters.
TEST_F(KitExport, ZipNamesNonAsciiFilesInsideTheSanitizedKitFolder) {
  const auto a = lib.add_texture({source("a.png", "x"), "Gr\u00FCn Staub", {}, {}, {}, {}});
  const auto kit = lib.add_kit("a/b:c", "", "{title}", {a});
  const std::string dest = (tmp / "k.zip").string();
  // Contents.txt is turned off, so the listing holds only the image.
  ASSERT_TRUE(run(kit, {dest, true, false}));
  EXPECT_EQ(run_tool("zipinfo", {"-1", dest}).out, "a-b-c/Gr\u00FCn Staub.png\n");
  EXPECT_EQ(run_tool("unzip", {"-t", dest}).exit_code, 0);
}

// Folder mode copies the source's permission bits: 0640 on the source shows up as rw-r----- on the
// copy. The result is the folder's path.
TEST_F(KitExport, FolderExportCopiesFilesWithModesAndWritesContents) {
  const auto kit = dust_pack();
  chmod((tmp / "src/plate.jpg").c_str(), 0640);
  const auto result = run(kit, {(tmp / "out/Dust Pack").string(), false, true});
  ASSERT_TRUE(result) << result.error();
  const fs::path folder = tmp / "out/Dust Pack";
  EXPECT_EQ(*result, folder.string());
  EXPECT_EQ(read_file(folder / "01 Dust Plate.jpg"), "plate bytes");
  EXPECT_EQ(read_file(folder / "02 Old Scan.tif"), "scan bytes");
  EXPECT_EQ(read_file(folder / "Contents.txt"), DUST_CONTENTS);
  EXPECT_EQ(fs::status(folder / "01 Dust Plate.jpg").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_THAT(log.payloads("export-progress"), ElementsAre("[1,2]", "[2,2]"));
}

TEST_F(KitExport, FolderIsWrittenUnderItsOwnName) {
  const auto kit = dust_pack();
  const fs::path folder = tmp / "out/Dust Pack";
  std::vector<std::vector<std::string>> seen;  // the output folder's entries at each event
  // Lists out/ at each event. This shows the folder is created under its final name, and each
  // image is in place by its progress event. Contents.txt, written after the last image with no
  // event of its own, never appears.
  const EventEmitter emit = [&](std::string_view, std::string) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(tmp / "out"))
      names.push_back(fs::relative(e.path(), tmp / "out").string());
    std::sort(names.begin(), names.end());
    seen.push_back(names);
  };
  ASSERT_TRUE(export_kit_job(emit, lib.db, kit, {folder.string(), false, true}));
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{
                      {"Dust Pack", "Dust Pack/01 Dust Plate.jpg"},
                      {"Dust Pack", "Dust Pack/01 Dust Plate.jpg", "Dust Pack/02 Old Scan.tif"}}));
}

TEST_F(KitExport, FolderExportNeverReusesAnExistingFolder) {
  const auto kit = dust_pack();
  const fs::path dest = tmp / "Dust Pack";
  fs::create_directories(dest);
  write_file(dest / "01 Dust Plate.jpg", "someone else's");
  EXPECT_EQ(*run(kit, {dest.string(), false, false}), dest.string() + " (2)");
  // A trailing separator is dropped before the numbered name is formed, so the next run picks
  // "Dust Pack (3)" rather than a "(2)" inside the existing folder. The existing file there stays
  // untouched.
  EXPECT_EQ(*run(kit, {dest.string() + "/", false, false}), dest.string() + " (3)");
  EXPECT_EQ(read_file(dest / "01 Dust Plate.jpg"), "someone else's");
  EXPECT_FALSE(fs::exists(dest / "(2)/Contents.txt"));
  EXPECT_FALSE(fs::exists(tmp / "Dust Pack (2)/Contents.txt"));
}

// Twelve images give [1,12] through [12,12], and Contents.txt, although turned on, adds no event.
TEST_F(KitExport, ProgressCountsEveryImageAndNothingForContents) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 12; ++i)
    ids.push_back(lib.add_texture({source("t" + std::to_string(i) + ".jpg", "x"), "T", {}, {}, {}, {}}));
  const auto kit = lib.add_kit("Twelve", "", "{n} {title}", ids);
  ASSERT_TRUE(run(kit, {(tmp / "twelve.zip").string(), true, true}));
  std::vector<std::string> expected;
  for (int i = 1; i <= 12; ++i) expected.push_back("[" + std::to_string(i) + ",12]");
  EXPECT_EQ(log.payloads("export-progress"), expected);
}

// Every source is checked before anything is written. With the third source deleted, both modes
// fail naming its path, neither creates out/, and no event is emitted.
TEST_F(KitExport, MissingThirdFileWritesNothing) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 5; ++i)
    ids.push_back(lib.add_texture({source(std::to_string(i) + ".jpg", "x"), "T", {}, {}, {}, {}}));
  const std::string gone = (tmp / "src/2.jpg").string();
  fs::remove(gone);
  const auto kit = lib.add_kit("Five", "", "{n} {title}", ids);
  for (bool zip : {true, false}) {
    const fs::path dest = tmp / (zip ? "out/five.zip" : "out/five");
    const auto result = run(kit, {dest.string(), zip, true});
    EXPECT_EQ(error_of(result), "Missing file: " + gone);
  }
  EXPECT_FALSE(fs::exists(tmp / "out"));
  EXPECT_TRUE(log.events().empty());
}

// 9999 matches no kit. Once every texture is deleted, kit_of_deleted gets the same error as a kit
// created with no members, in either mode.
TEST_F(KitExport, RefusesUnknownAndEmptyKits) {
  const auto gone = lib.add_texture({source("gone.jpg", "x"), "Gone", {}, {}, {}, {}});
  const auto kit_of_deleted = lib.add_kit("Deleted", "", "{title}", {gone});
  lib.db->lock()->exec("DELETE FROM textures");
  const auto empty = lib.add_kit("Empty", "", "{title}", {});
  EXPECT_EQ(error_of(run(9999, {(tmp / "a.zip").string(), true, true})), "Kit not found");
  EXPECT_EQ(error_of(run(kit_of_deleted, {(tmp / "a.zip").string(), true, true})), "This kit has no textures");
  EXPECT_EQ(error_of(run(empty, {(tmp / "a").string(), false, true})), "This kit has no textures");
}

// Names are made unique ignoring case. The .jpg, .JPG and .Jpg sources all become "Dust
// Plate*.jpg", numbered in kit order, while .png stays distinct. The extensionless "scan" defaults
// to .jpg and becomes "(4)". "contents.txt" collides with the reserved Contents.txt and gets
// "(2)".
TEST_F(KitExport, CollidingNamesGetNumbersAndContentsNameIsReserved) {
  const std::vector<std::int64_t> ids = {
      lib.add_texture({source("a/x.jpg", "1"), "Dust Plate", {}, {}, {}, {}}),
      lib.add_texture({source("b/x.JPG", "2"), "Dust Plate", {}, {}, {}, {}}),
      lib.add_texture({source("c/x.Jpg", "3"), "Dust Plate", {}, {}, {}, {}}),
      lib.add_texture({source("d/x.png", "4"), "Dust Plate", {}, {}, {}, {}}),
      lib.add_texture({source("scan", "5"), "Dust Plate", {}, {}, {}, {}}),
      lib.add_texture({source("notes.TXT", "6"), "contents", {}, {}, {}, {}}),
  };
  const auto kit = lib.add_kit("K", "", "{title}", ids);
  const auto result = run(kit, {(tmp / "k").string(), false, true});
  ASSERT_TRUE(result) << result.error();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp / "k")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("Contents.txt", "Dust Plate (2).jpg", "Dust Plate (3).jpg", "Dust Plate (4).jpg",
                                 "Dust Plate.jpg", "Dust Plate.png", "contents (2).txt"));
  EXPECT_EQ(read_file(tmp / "k/Dust Plate (4).jpg"), "5");
  EXPECT_EQ(read_file(tmp / "k/contents (2).txt"), "6");
}

// What a failure leaves: in ZIP mode the part file beside an untouched destination, in folder
// mode the folder with the copies made before it. Nothing is cleaned up.
TEST_F(KitExport, AFailedExportLeavesWhatItWrote) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 4; ++i)
    ids.push_back(
        lib.add_texture({source(std::to_string(i) + ".jpg", "bytes " + std::to_string(i)), "T", {}, {}, {}, {}}));
  const auto kit = lib.add_kit("K", "", "{n} {title}", ids);
  const fs::path third = tmp / "src/2.jpg";
  const fs::path out = tmp / "out";
  struct Case {
    std::string name;
    bool zip;
    std::string dest;                 // under out/
    std::vector<std::string> before;  // under out/: "name=contents" files, "name/" folders
    bool third_is_a_folder;           // the third source became a folder after the naming
    std::string error;
    std::vector<std::string> progress;
    std::vector<std::string> after;  // out/ afterwards, recursively
  };
  // A third source that is a folder fails when read, after two images have been written. A folder
  // at the ZIP destination fails only at the final rename, after all four. The old K.zip is never
  // touched, the stale part file is overwritten, and in folder mode the existing K pushes the
  // copies into K (2).
  const std::vector<Case> cases = {
      {"zip over an old archive, a source fails",
       true,
       "K.zip",
       {"K.zip=old archive", "K.zip.part=an earlier export's leftover"},
       true,
       "Is a directory (os error 21)",
       {"[1,4]", "[2,4]"},
       {"K.zip", "K.zip.part"}},
      {"zip to a folder: the rename fails",
       true,
       "K.zip",
       {"K.zip/", "K.zip/inside=kept"},
       false,
       "Is a directory (os error 21)",
       {"[1,4]", "[2,4]", "[3,4]", "[4,4]"},
       {"K.zip", "K.zip.part", "K.zip/inside"}},
      {"folder, a source fails",
       false,
       "K",
       {"K/", "K/inside=kept"},
       true,
       "Is a directory (os error 21)",
       {"[1,4]", "[2,4]"},
       {"K", "K (2)", "K (2)/01 T.jpg", "K (2)/02 T.jpg", "K/inside"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::remove_all(third);
    // A folder still exists at the path, so the up-front missing-file check passes, and the
    // failure comes when the copy reads it.
    if (c.third_is_a_folder) fs::create_directories(third);
    else write_file(third, "bytes 2");
    for (const auto& entry : c.before) {
      const auto eq = entry.find('=');
      if (eq == std::string::npos) fs::create_directories(out / entry);
      else write_file(out / entry.substr(0, eq), entry.substr(eq + 1));
    }
    log.clear();
    EXPECT_EQ(error_of(run(kit, {(out / c.dest).string(), c.zip, true})), c.error);
    std::vector<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(out)) after.push_back(fs::relative(e.path(), out).string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(log.payloads("export-progress"), c.progress);
    for (const auto& entry : c.before) {  // what was there is unchanged, but for the part file
      const auto eq = entry.find('=');
      if (eq != std::string::npos && entry.substr(0, eq) != "K.zip.part") {
        EXPECT_EQ(read_file(out / entry.substr(0, eq)), entry.substr(eq + 1));
      }
    }
    if (c.zip) {
      // The part file was rewritten by this run, so it starts with a local-header signature, not
      // the leftover text.
      EXPECT_TRUE(read_file(out / "K.zip.part").starts_with("PK\x03\x04"));
    } else {
      // The copies went to K (2) because K existed, and the second image holds source 1's bytes.
      EXPECT_EQ(read_file(out / "K (2)/02 T.jpg"), "bytes 1");
    }
  }

  // The part file is written again from the start, and a complete archive replaces the old one.
  fs::remove_all(third);
  write_file(third, "bytes 2");
  ASSERT_TRUE(run(kit, {(out / "K.zip").string(), true, false}));
  // Contents.txt is off, so the new archive lists only the four images, and the rename removed the
  // part file.
  EXPECT_FALSE(fs::exists(out / "K.zip.part"));
  EXPECT_EQ(run_tool("zipinfo", {"-1", (out / "K.zip").string()}).out,
            "K/01 T.jpg\nK/02 T.jpg\nK/03 T.jpg\nK/04 T.jpg\n");
  EXPECT_EQ(run_tool("unzip", {"-t", (out / "K.zip").string()}).exit_code, 0);
}

// Two exports at once whose part files are one file: the second is refused and writes nothing,
// the first writes a sound archive; once it ended, the part file is free again.
TEST_F(KitExport, AnExportIsRefusedThePartFileAnotherIsWriting) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i)
    ids.push_back(lib.add_texture(
        {source(std::to_string(i) + ".jpg", std::string(100'000, char('a' + i))), "T", {}, {}, {}, {}}));
  const auto kit = lib.add_kit("K", "", "{n} {title}", ids);
  const fs::path out = tmp / "out";
  write_file(out / "K.zip", "the archive the first export replaces");
  write_file(out / "K.tar", "an archive no export writes");

  // The first export waits after its first member until the others have been tried.
  std::promise<void> paused, resume;
  auto resumed = resume.get_future().share();
  int events = 0;
  // Blocks the first export inside its first progress event, after its first member is written,
  // until resume is set. Later events pass straight through.
  const EventEmitter held = [&](std::string_view, std::string) {
    if (++events != 1) return;
    paused.set_value();
    resumed.wait();
  };
  auto first = std::async(std::launch::async, [&] {
    return export_kit_job(held, lib.db, kit, {(out / "K.zip").string(), true, true});
  });
  paused.get_future().wait();
  // The part file's size while the first export is paused, to show the refused runs leave it
  // alone.
  const auto part_size = fs::file_size(out / "K.zip.part");

  const std::string refused = "Another export is already writing " + (out / "K.zip.part").string();
  // All four paths map to the one part file: the extension is replaced by .zip.part (K.tar, and K
  // with none), and sub/.. resolves to out. Each is refused before emitting any event.
  for (const fs::path& dest : {out / "K.zip", out / "K.tar", out / "sub/../K.zip", out / "K"}) {
    SCOPED_TRACE(dest.string());
    fs::create_directories(out / "sub");
    log.clear();
    const auto result = run(kit, {dest.string(), true, true});
    EXPECT_THAT(error_of(result), HasSubstr("Another export is already writing "));
    EXPECT_TRUE(log.payloads("export-progress").empty());
  }
  EXPECT_EQ(error_of(run(kit, {(out / "K.zip").string(), true, true})), refused);
  EXPECT_EQ(fs::file_size(out / "K.zip.part"), part_size);
  EXPECT_EQ(read_file(out / "K.tar"), "an archive no export writes");
  // A folder export writes no part file and goes ahead.
  EXPECT_EQ(error_of(run(kit, {(out / "K").string(), false, false})), "");

  // Lets the first export finish. Its archive replaces the old K.zip and includes Contents.txt.
  resume.set_value();
  const auto written = first.get();
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(run_tool("unzip", {"-t", (out / "K.zip").string()}).exit_code, 0);
  EXPECT_EQ(run_tool("zipinfo", {"-1", (out / "K.zip").string()}).out,
            "K/01 T.jpg\nK/02 T.jpg\nK/03 T.jpg\nK/Contents.txt\n");
  // Once the first export has ended the part file is free, so K.tar is written, as a ZIP under
  // that name, without Contents.txt.
  EXPECT_EQ(error_of(run(kit, {(out / "K.tar").string(), true, false})), "");
  EXPECT_EQ(run_tool("zipinfo", {"-1", (out / "K.tar").string()}).out, "K/01 T.jpg\nK/02 T.jpg\nK/03 T.jpg\n");
}

TEST_F(KitExport, FolderFailureReportsTheOsText) {
  const auto kit = dust_pack();
  write_file(tmp / "file", "x");
  // A regular file in the destination path makes creating the folder fail, and the error is the OS
  // message with its error number.
  EXPECT_EQ(error_of(run(kit, {(tmp / "file/sub").string(), false, false})), "Not a directory (os error 20)");
}

TEST_F(KitExport, RefusesADestinationHoldingANulByte) {
  const auto kit = dust_pack();
  for (bool zip : {true, false}) {
    const fs::path cut = tmp / (zip ? "zip" : "folder");  // what the system calls would see
    const std::string dest = cut.string() + std::string("\0", 1) + (zip ? ".zip" : "");
    // A destination holding a NUL byte is refused with the OS's invalid-argument text in both
    // modes. Nothing is created at the path the system calls would have stopped at.
    EXPECT_EQ(error_of(run(kit, {dest, zip, true})), "Invalid argument (os error 22)");
    EXPECT_FALSE(fs::exists(cut));
  }
}

TEST_F(KitExport, GivesUpWhenEveryNumberedFolderNameIsTaken) {
  const auto kit = dust_pack();
  const fs::path taken = tmp / "taken";
  fs::create_directories(taken / "K");
  // Takes K and every numbered name from (2) to MAX_NUMBERED_NAME.
  for (unsigned k = 2; k <= MAX_NUMBERED_NAME; ++k) fs::create_directories(taken / ("K (" + std::to_string(k) + ")"));
  EXPECT_EQ(error_of(run(kit, {(taken / "K").string(), false, false})),
            "No free name for " + (taken / "K").string() + ": the numbered names up to (999) are all taken");
  // K plus the 998 numbered folders make 999 entries, so the failed run created nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(taken), {}), 999);
}

TEST_F(KitExport, ZipIgnoresTrailingSeparatorsOfTheDestination) {
  const auto kit = dust_pack();
  const fs::path dest = tmp / "Dust Pack.zip";
  // Trailing separators are stripped before the part path is formed, so the archive lands at Dust
  // Pack.zip and no .part file remains.
  const auto result = run(kit, {dest.string() + "//", true, true});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, dest.string());
  EXPECT_EQ(run_tool("unzip", {"-t", dest.string()}).exit_code, 0);
  for (const auto& e : fs::directory_iterator(tmp.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

TEST_F(KitExport, LongNamesFitTheFileNameLimitWhateverTheExtension) {
  // 100 two-byte characters fill the 200-byte base; a 61-byte extension made that too long.
  std::string title;
  for (int i = 0; i < 100; ++i) title += "\u00E9";
  const std::string extension(61, 'x');
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i)
    ids.push_back(lib.add_texture({source(std::to_string(i) + "." + extension, "x"), title, {}, {}, {}, {}}));
  const auto kit = lib.add_kit("K", "", "{title}", ids);
  // The same title three times means two names get numbers. Each still fits FILE_NAME_MAX_LENGTH
  // and keeps its whole extension.
  const auto result = run(kit, {(tmp / "out").string(), false, false});
  ASSERT_TRUE(result) << result.error();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp / "out")) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 3u);
  for (const auto& name : names) {
    EXPECT_LE(name.size(), FILE_NAME_MAX_LENGTH) << name;
    EXPECT_TRUE(name.ends_with("." + extension)) << name;
  }
}

TEST(ExportNames, FileNamesFitWithTheirNumberWhateverTheExtension) {
  const std::string long_base(200, 'b');
  const struct {
    std::string base, extension;
    std::uint64_t largest_k;
    std::string expected;
  } cases[] = {
      {"Dust Plate", "jpg", 5, "Dust Plate.jpg"},
      {long_base, "jpg", 5, long_base + ".jpg"},
      {long_base, std::string(61, 'e'), 5, std::string(255 - 4 - 62, 'b') + "." + std::string(61, 'e')},
      {long_base, std::string(61, 'e'), 12345, std::string(255 - 8 - 62, 'b') + "." + std::string(61, 'e')},
      // The extension is cut only when it leaves no room for the base's first character.
      {"\u00E9t\u00E9", std::string(253, 'e'), 9, "\u00E9." + std::string(255 - 4 - 3, 'e')},
      {"Dust", "", 9, "Dust."},
  };
  for (const auto& c : cases) {
    const std::string name = export_file_name(c.base, c.extension, c.largest_k);
    EXPECT_EQ(name, c.expected) << c.base.substr(0, 12) << " " << c.extension.size() << " " << c.largest_k;
    EXPECT_LE(name.size() + 3 + std::to_string(c.largest_k).size(), FILE_NAME_MAX_LENGTH);
  }
  // A base cut inside a multi-byte character loses the whole character.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\u00E9";
  // 100 two-byte letters are 200 bytes, and the 189-byte budget would split the 95th, so the base
  // keeps 94 letters, 188 bytes.
  EXPECT_EQ(export_file_name(wide, std::string(61, 'e'), 5).size(), 188u + 1 + 61);
}

TEST(ExportNames, ExtensionsFollowTheLastFullStop) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/Scan.TIF", "tif"}, {"/a/scan", "jpg"}, {"/a/.hidden", "jpg"},           {"/a/name.", ""},
      {"/a.b/file", "jpg"},   {"x.tar.GZ", "gz"}, {"/a/\u00C9T\u00C9.PNG", "png"}, {"/a/f.\u00C9XR", "\u00E9xr"},
  };
  for (auto [path, ext] : cases) EXPECT_EQ(export_extension(path), ext) << path;
}

TEST(ExportNames, PartFileReplacesTheExtension) {
  // The destination's extension, if any, is replaced by .zip.part. A name whose only dot leads it
  // keeps the name whole.
  const std::pair<const char*, const char*> cases[] = {
      {"/o/Dust Pack.zip", "/o/Dust Pack.zip.part"},
      {"/o/Dust Pack", "/o/Dust Pack.zip.part"},
      {"/o/Dust.Pack", "/o/Dust.zip.part"},
      {"/o/.hidden", "/o/.hidden.zip.part"},
  };
  for (auto [dest, part] : cases) EXPECT_EQ(zip_part_path(dest).string(), part);
}

TEST(ExportNames, UniquenessIgnoresCaseIncludingNonAscii) {
  // take returns a free name unchanged and otherwise inserts " (k)" before the extension.
  // Comparison folds case for non-ASCII letters too, so a requested name that matches one handed
  // out earlier with a number gets a further number.
  UniqueNames names;
  EXPECT_EQ(names.take("\u00C9t\u00E9.jpg"), "\u00C9t\u00E9.jpg");
  EXPECT_EQ(names.take("\u00C9T\u00C9.JPG"), "\u00C9T\u00C9 (2).JPG");
  EXPECT_EQ(names.take("\u00E9t\u00E9 (2).jpg"), "\u00E9t\u00E9 (2) (2).jpg");
}

TEST(ContentsText, DescriptionLineIsLeftOutWhenBlank) {
  Kit kit;
  kit.name = "Kit";
  kit.description = " \u3000\n\t";
  Texture t;
  t.width = 10;  // no height: no size part
  t.category = "Grain";
  // A description of white space only, non-ASCII included, drops its line. A texture with width
  // but no height shows no size part.
  EXPECT_EQ(contents_text(kit, {"01 A.jpg"}, {t}), "Kit\n\n01 A.jpg  \u00B7  Grain\n\nMade with SOLVANE\n");
  kit.description = "one\ntwo";
  // A multi-line description is kept as written, and with no entries both blank lines still
  // surround the empty list.
  EXPECT_EQ(contents_text(kit, {}, {}), "Kit\none\ntwo\n\n\nMade with SOLVANE\n");
}

}  // namespace
}  // namespace solvane
