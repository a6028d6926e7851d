// Kit export where a texture's file has been replaced by a FIFO: refused, not waited on.
#include <gtest/gtest.h>

#include "export/kit_export.h"
#include "export_fixture.h"
#include "platform/regular_file.h"

namespace solvane {
namespace {

TEST(ExportSpecialFiles, FifoInATexturesPlaceIsRefusedWithoutWaiting) {
  testing::TempDir tmp;
  testing::ExportLibrary lib(tmp.path());
  testing::EventLog log;
  const auto pipe = tmp / "src/pipe.jpg";
  testing::make_fifo(pipe);
  const auto kit = lib.add_kit("Pipes", "", "{n} {title}", {lib.add_texture({pipe.string(), "Pipe", {}, {}, {}, {}})});
  for (const bool zip : {true, false}) {
    std::expected<std::string, std::string> result;
    const ExportOptions options{(tmp / (zip ? "out.zip" : "out")).string(), zip, false};
    ASSERT_TRUE(testing::ends_promptly([&] { result = export_kit_job(log.emitter(), lib.db, kit, options); }, pipe))
        << zip;
    ASSERT_FALSE(result.has_value()) << zip;
    EXPECT_EQ(result.error(), NOT_A_REGULAR_FILE) << zip;
  }
}

}  // namespace
}  // namespace solvane
