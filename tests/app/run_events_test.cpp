#include "app/run_events.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace solvane {
namespace {

TEST(RunEvents, FileUrlsBecomePaths) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"file:///Users/a/Dust%2001.png", "/Users/a/Dust 01.png"},
      {"file://localhost/a/b.png", "/a/b.png"},
      {"file://LOCALHOST/a/b.png", "/a/b.png"},
      {"file:///a/%E6%97%A5.png", "/a/日.png"},
      {"file:///a/%FF.png", "/a/\xFF.png"},
      {"file:///a/b.png?x=1#frag", "/a/b.png"},
      {"file:///a/100%.png", "/a/100%.png"},
      {"file://server/share/a.png", std::nullopt},
      {"file:relative.png", std::nullopt},
      {"file:///a/%00.png", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [url, expected] : cases) {
    const auto got = file_url_to_path(url);
    if (expected) {
      ASSERT_TRUE(got.has_value()) << url;
      EXPECT_EQ(got->native(), *expected) << url;
    } else {
      EXPECT_FALSE(got.has_value()) << url;
    }
  }
}

TEST(RunEvents, OneOpenRequestQueuesOneImportInUrlOrder) {
  Shell shell;
  auto [tx, rx] = make_channel<ImportRequest>();
  // Before set-up registered AppState: dropped.
  on_open_urls(shell, {"file:///a.png"});
  shell.state.manage(std::make_shared<AppState>(AppState{"/d", "/d/cache", nullptr, tx, nullptr, nullptr}));

  on_open_urls(shell, {"file:///x/b.png", "https://example.org/c.png", "file:///x/a.png"});
  on_open_urls(shell, {"file://host/only.png"});  // every URL skipped: nothing queued

  auto first = rx.try_recv();
  ASSERT_TRUE(first.has_value());
  const auto* import = std::get_if<Import>(&*first);
  ASSERT_TRUE(import);
  EXPECT_EQ(import->paths, (std::vector<std::filesystem::path>{"/x/b.png", "/x/a.png"}));
  EXPECT_FALSE(rx.try_recv().has_value());
}

}  // namespace
}  // namespace solvane
