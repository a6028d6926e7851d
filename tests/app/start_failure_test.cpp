// The message of a start that fails: the reason first, then where the library and its backups are.
#include "app/start_failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace solvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(StartFailure, NamesTheReasonAndWhereTheLibraryAndBackupsAre) {
  const auto text = start_failure_text("database or disk is full", std::filesystem::path("/home/a/.local/share/x\xff"));
  EXPECT_EQ(text.title, "SOLVANE could not start");
  EXPECT_THAT(text.detail, StartsWith("database or disk is full\n\n"));
  EXPECT_THAT(text.detail, HasSubstr("/home/a/.local/share/x\uFFFD/library.sqlite"));
  EXPECT_THAT(text.detail, HasSubstr("/home/a/.local/share/x\uFFFD/backups"));

  const auto unknown = start_failure_text("unknown path", std::nullopt);
  EXPECT_THAT(unknown.detail, StartsWith("unknown path\n\n"));
  EXPECT_THAT(unknown.detail, Not(HasSubstr("library.sqlite")));
}

}  // namespace
}  // namespace solvane
