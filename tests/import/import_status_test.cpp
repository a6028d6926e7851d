// The status record's JSON and the notifier's ticks.
#include <gtest/gtest.h>

#include "import/import_status.h"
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
  EXPECT_EQ(import_status_to_json(s),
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

}  // namespace
}  // namespace solvane
