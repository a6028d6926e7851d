#pragma once
// A real temporary library behind the dispatcher: set-up runs against a fake shell, then the
// registered state gets its own changed-id set, import queue and import status, so tests read
// exactly what a command marked and queued (no notifier or worker touches them).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/invocation.h"
#include "app/shell.h"
#include "support/test_support.h"

namespace solvane::testing {

// A reply as one comparable text: the JSON text, "error: <message>" or "bytes: <content>".
std::string show(const Reply& reply);

// Every row of `sql` on `conn`, columns joined by "|", rows by ";"; NULL written as "NULL".
std::string rows_of(db::Connection& conn, const std::string& sql);

// Dispatches `invocation`; the reply (if any) is recorded and the answer count kept.
struct Call {
  bool handled = false;
  int answers = 0;
  std::optional<Reply> reply;
};
Call dispatch(Shell& shell, std::string command, std::variant<nlohmann::json, std::vector<std::uint8_t>> body);

class CommandTest : public ::testing::Test {
 public:
  void SetUp() override;

  // Invokes a command with JSON arguments given as text (so 3.0 stays a float) and returns
  // show() of its reply; "unanswered" when it was not answered before dispatch returned.
  std::string call(const std::string& command, const std::string& args = "{}");
  std::string call(const std::string& command, const nlohmann::json& args);
  std::string call(const std::string& command, const char* args) { return call(command, std::string(args)); }

  // A texture row whose file exists; returns its id.
  std::int64_t add_texture(const std::string& title, std::optional<std::string> thumb = std::nullopt,
                           std::optional<std::string> preview = std::nullopt);
  void exec(const std::string& sql);
  // Every row of `sql`, columns joined by "|", rows by ";"; NULL written as "NULL".
  std::string rows(const std::string& sql);
  // The ids marked since the last call, sorted.
  std::vector<std::int64_t> take_marks();
  // The next request on the import queue, if any.
  std::optional<ImportRequest> queued();

  TempDir dir;
  // Set-up's notifier threads outlive the test, so their event log is never freed.
  EventLog& log = *new EventLog;
  Shell shell;
  std::shared_ptr<AppState> state;
  std::optional<ImportReceiver> import_rx;
  int textures_added = 0;
};

}  // namespace solvane::testing
