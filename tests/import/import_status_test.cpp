// The status record's JSON and the notifier's ticks.
#include <gtest/gtest.h>

#include "import/import_status.h"
#include "library_fixture.h"
#include "support/test_support.h"

namespace solvane {
namespace {

TEST(ImportStatus, Json) {
  EXPECT_EQ(import_status_to_json(ImportStatus{}),
            "{\"active\":false,\"phase\":\"\",\"found\":0,\"added\":0,\"duplicates\":0,\"relinked\":0,\"failed\":0,"
            "\"toAnalyze\":0,\"analyzed\":0,\"failures\":[]}");
  ImportStatus s;
  s.active = true;
  s.phase = "adding";
  s.found = 18446744073709551615ull;
  s.failures = {{"/a/\"q\"\t.txt", "Not \u2026"}, {"/b", "x"}};
  EXPECT_EQ(
      import_status_to_json(s),
      "{\"active\":true,\"phase\":\"adding\",\"found\":18446744073709551615,\"added\":0,\"duplicates\":0,"
      "\"relinked\":0,\"failed\":0,\"toAnalyze\":0,\"analyzed\":0,\"failures\":[{\"path\":\"/a/\\\"q\\\"\\t.txt\","
      "\"reason\":\"Not \u2026\"},{\"path\":\"/b\",\"reason\":\"x\"}]}");
}

// Events while active and once more after; nothing while idle.
TEST(ImportStatus, NotifierTicks) {
  testing::EventLog log;
  auto progress = make_shared_locked<ImportStatus>();
  bool was_active = false;
  const auto tick = [&] { was_active = notify_import_status(log.emitter(), progress, was_active); };
  tick();
  EXPECT_TRUE(log.events().empty());
  progress->lock()->active = true;
  tick();
  tick();
  {
    auto s = progress->lock();
    s->active = false;
    s->phase = "done";
  }
  tick();
  tick();
  const auto payloads = log.payloads("import-status");
  ASSERT_EQ(payloads.size(), 3u);
  EXPECT_TRUE(payloads[0].starts_with("{\"active\":true,"));
  EXPECT_TRUE(payloads[2].starts_with("{\"active\":false,\"phase\":\"done\""));
  EXPECT_EQ(log.events().size(), 3u);
}

// A request that begins and ends between two ticks is still announced, once, with its final
// state; several such requests are each announced, in order.
TEST(ImportStatus, RequestsNoTickSawAreAnnouncedOnce) {
  testing::EventLog log;
  auto progress = make_shared_locked<ImportStatus>();
  bool was_active = false;
  const auto tick = [&] { was_active = notify_import_status(log.emitter(), progress, was_active); };
  const auto request = [&](std::uint64_t found) {
    begin_request(*progress->lock());
    progress->lock()->found = found;
    end_request(*progress->lock());
  };
  const auto final_with = [](std::uint64_t found) {
    return "{\"active\":false,\"phase\":\"done\",\"found\":" + std::to_string(found) + ",";
  };

  request(1);
  tick();
  tick();
  auto payloads = log.payloads("import-status");
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_TRUE(payloads[0].starts_with(final_with(1))) << payloads[0];

  log.clear();
  request(2);
  request(3);
  tick();
  tick();
  payloads = log.payloads("import-status");
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_TRUE(payloads[0].starts_with(final_with(2))) << payloads[0];
  EXPECT_TRUE(payloads[1].starts_with(final_with(3))) << payloads[1];

  // A request a tick saw gets its one final event from the next tick, as before; one that ends
  // unseen right after it is announced in its place, not twice.
  log.clear();
  begin_request(*progress->lock());
  tick();
  end_request(*progress->lock());
  tick();
  tick();
  begin_request(*progress->lock());
  tick();
  end_request(*progress->lock());
  request(4);
  tick();
  tick();
  payloads = log.payloads("import-status");
  ASSERT_EQ(payloads.size(), 4u);
  EXPECT_TRUE(payloads[0].starts_with("{\"active\":true,"));
  EXPECT_TRUE(payloads[1].starts_with(final_with(0)));
  EXPECT_TRUE(payloads[2].starts_with("{\"active\":true,"));
  EXPECT_TRUE(payloads[3].starts_with(final_with(4))) << payloads[3];
}

// Through the worker: a lone unreadable file dropped on the window is reported.
TEST(ImportStatus, QuickImportThroughTheWorkerIsAnnounced) {
  testing::TempLibrary lib;
  testing::write_file(lib.files() / "notes.txt", "not an image");
  lib.import({lib.files() / "notes.txt"});
  testing::EventLog log;
  notify_import_status(log.emitter(), lib.progress, false);
  const auto payloads = log.payloads("import-status");
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_TRUE(payloads[0].starts_with("{\"active\":false,\"phase\":\"done\",\"found\":1,\"added\":0,"
                                      "\"duplicates\":0,\"relinked\":0,\"failed\":1,"))
      << payloads[0];
}

}  // namespace
}  // namespace solvane
