/*
 * Tests strict Base64 decoding and the save_render command, which decodes `dataB64` and writes it
 * to `dest`. A new file gets its mode from the umask, while a replaced file keeps its own mode.
 * Bad input, a missing folder or a directory as destination each give an error reply and leave the
 * earlier file as it was. The folder must also end with no extra entries, including when the
 * folder is not writable, when the write stops part way, or when the thread checks permissions as
 * an ordinary user.
 */
#include "commands/save_render.h"

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "commands/base64.h"
#include "commands/command_fixture.h"

namespace solvane::testing {
namespace {

using nlohmann::json;

// Turns either outcome of decode_base64 into one string: the decoded bytes, or "error: " followed
// by the message. This lets one table hold both successes and failures.
std::string decoded(std::string_view text) {
  auto bytes = decode_base64(text);
  if (!bytes) return "error: " + bytes.error();
  return std::string(bytes->begin(), bytes->end());
}

// Input must come in groups of four symbols, with "=" allowed only as padding at the very end. The
// padded last symbol must leave no stray bits, and the error text reports that symbol's value.
// Every input is four symbols to three bytes, so "QUJD" gives three bytes and "QQ==" gives one.
TEST(Base64, DecodesStrictStandardBase64) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"+/+/", "\xfb\xff\xbf"},
      {"QQ", "error: Invalid padding"},
      {"QUI", "error: Invalid padding"},
      {"QQ=", "error: Invalid padding"},
      {"QUJDR", "error: Invalid input length: 5"},
      {"Q", "error: Invalid input length: 1"},
      {"QR==", "error: Invalid last symbol 0x52 ('R') at offset 1, decoded as 0b00010001."},
      {"QUJ=", "error: Invalid last symbol 0x4a ('J') at offset 2, decoded as 0b00001001."},
      {"QU-D", "error: Invalid symbol 45, offset 2."},
      {"QU_D", "error: Invalid symbol 95, offset 2."},
      {"QUJD\n", "error: Invalid symbol 10, offset 4."},
      {"QU JD", "error: Invalid symbol 32, offset 2."},
      {"Q=JD", "error: Invalid symbol 61, offset 1."},
      {"QQ==QUJD", "error: Invalid symbol 61, offset 2."},
      {"QQ=A", "error: Invalid symbol 61, offset 2."},
      {"QQ===", "error: Invalid symbol 61, offset 2."},
      {"====", "error: Invalid symbol 61, offset 0."},
  };
  // The input is streamed with a failure so the failing case can be seen.
  for (const auto& [in, out] : cases) EXPECT_EQ(decoded(in), out) << in;
}

// "UE5H" decodes to the three bytes "PNG", as the read-back below shows.
TEST_F(CommandTest, SaveRenderWritesAndReplacesFiles) {
  // A new file is read-write for all before the umask; a replaced one keeps its permissions.
  const auto fresh = dir / "out/fresh.png";
  // The parent folder is made first because a missing folder is an error (see the "none/x.png"
  // case below).
  std::filesystem::create_directories(dir / "out");
  // A reply of "null" means success.
  ASSERT_EQ(call("save_render", json{{"dest", fresh.string()}, {"dataB64", "UE5H"}}), "null");
  // The umask can only be read by setting it, so it is put back straight away.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  // For example, a umask of 022 gives 0666 & ~022 = 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  std::filesystem::remove(fresh);

  const auto dest = dir / "out/render.png";
  // The old file is set to 0600, which differs from a fresh file's mode, so the check below shows
  // the mode was kept and not recreated.
  write_file(dest, "old");
  ::chmod(dest.c_str(), 0600);
  // Replacing the file overwrites its contents with the decoded bytes.
  EXPECT_EQ(call("save_render", json{{"dest", dest.string()}, {"dataB64", "UE5H"}}), "null");
  EXPECT_EQ(read_file(dest), "PNG");
  ASSERT_EQ(::stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The trailing "-" is refused at offset 4, before anything is written.
  EXPECT_EQ(call("save_render", json{{"dest", dest.string()}, {"dataB64", "UE5H-"}}),
            "error: Invalid symbol 45, offset 4.");
  // A destination in a missing folder gives the system's error text with its errno.
  EXPECT_EQ(call("save_render", json{{"dest", (dir / "none/x.png").string()}, {"dataB64", "UE5H"}}),
            "error: No such file or directory (os error 2)");
  // A directory as destination is refused with EISDIR.
  EXPECT_EQ(call("save_render", json{{"dest", (dir / "out").string()}, {"dataB64", "UE5H"}}),
            "error: Is a directory (os error 21)");
  // None of the three failed calls above touched the file.
  EXPECT_EQ(read_file(dest), "PNG");
  // Only render.png is left, because fresh.png was removed above and the failed calls left nothing
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1);  // no temporary left
}

// While it lives, this thread checks file permissions as the ordinary user "nobody" when the
// tests run as root (root passes every check); for any other user the checks apply already.
class AsOrdinaryUser {
 public:
  // root_ records whether the ids were switched, so the destructor undoes them only in that case.
  AsOrdinaryUser() : root_(::geteuid() == 0) {
    if (!root_) return;
    ::setfsgid(65534);
    ::setfsuid(65534);
  }
  // Puts the filesystem ids back in the opposite order to how they were set.
  ~AsOrdinaryUser() {
    if (!root_) return;
    ::setfsuid(0);
    ::setfsgid(0);
  }
  // Copying is deleted so only one object restores the ids.
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

 private:
  bool root_;
};

// The locked folder (0555) lets the user write the file but not add entries to the folder. In the
// sticky folder (01777), the file belongs to root, so the user may not rename over it. In both,
// the save must still replace the contents in place. Creating new.png in the locked folder must
// fail with EACCES.
TEST_F(CommandTest, SaveRenderWritesAFileTheUserMayWriteInAFolderTheUserMayNot) {
  namespace fs = std::filesystem;
  const fs::path locked = dir / "locked";
  const fs::path sticky = dir / "sticky";
  write_file(locked / "render.png", "old");
  write_file(sticky / "render.png", "old");
  // Mode 0666 lets the ordinary user write both files.
  for (const auto& file : {locked / "render.png", sticky / "render.png"}) ::chmod(file.c_str(), 0666);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(locked.c_str(), 0555);
  ::chmod(sticky.c_str(), 01777);  // a shared folder: another user's file cannot be replaced

  std::vector<std::string> replies;
  {
    const AsOrdinaryUser user;
    // If the ordinary user cannot even see the file, a folder above the test folder is closed to
    // it, so the test cannot run.
    if (!fs::exists(locked / "render.png")) GTEST_SKIP() << "the test folder is out of an ordinary user's reach";
    // The three saves run in this order: replace in the locked folder, replace in the sticky
    // folder, then create in the locked folder.
    for (const auto& dest : {locked / "render.png", sticky / "render.png", locked / "new.png"})
      replies.push_back(call("save_render", json{{"dest", dest.string()}, {"dataB64", "UE5H"}}));
  }
  // The replies are checked only after the ids are restored, so the file reads below run with the
  // test's own permissions.
  EXPECT_EQ(replies, (std::vector<std::string>{"null", "null", "error: Permission denied (os error 13)"}));
  for (const auto& folder : {locked, sticky}) {
    EXPECT_EQ(read_file(folder / "render.png"), "PNG") << folder;
    // The replaced file keeps mode 0666.
    EXPECT_EQ(fs::status(folder / "render.png").permissions() & fs::perms::mask, fs::perms(0666)) << folder;
    // Each folder still holds exactly one entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << folder;  // no temporary left
  }
}

// An existing file must survive a save that fails part way.
TEST_F(CommandTest, AFailedSaveKeepsTheExistingFile) {
  const auto dest = dir / "out/render.png";
  write_file(dest, "old render");
  // 300000 Base64 symbols decode to 300000 / 4 × 3 = 225000 bytes, well above the 65536-byte limit
  // set below.
  const std::string big(300000, 'A');  // 225,000 bytes once decoded

  // A file-size limit makes the write fail part-way, as a full disk would.
  struct rlimit saved {};
  // The current limits are saved so they can be restored right after the call.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; ignoring it turns the oversized write into an EFBIG error
  // (27) instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, which allows the restore below.
  small.rlim_cur = 65536;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit covers only this call, so the fixture's own file work is not affected.
  const std::string reply = call("save_render", json{{"dest", dest.string()}, {"dataB64", big}});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  // The write error reaches the reply with its errno.
  EXPECT_EQ(reply, "error: File too large (os error 27)");
  // The destination still holds its old contents.
  EXPECT_EQ(read_file(dest), "old render");
  // No partial file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1);
}

}  // namespace
}  // namespace solvane::testing
