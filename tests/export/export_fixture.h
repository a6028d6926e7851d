/*
 * Opens a library database under a data directory, shares it behind a lock, and inserts texture
 * rows and kits so the export tests can build their input. Each helper holds the connection lock
 * only while it writes, and the public handle is the one the tests pass to the code they exercise.
 */
#pragma once
// A small library with one kit, for the export tests.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/db_handle.h"
#include "db/library.h"
#include "platform/locked.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane::testing {

// Only the texture fields the export tests vary. The file name is taken from path, and the format
// is fixed when the row is inserted.
struct ExportTexture {
  std::string path;
  std::string title;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::string> category;
  std::optional<std::string> blend;
};

class ExportLibrary {
 public:
  explicit ExportLibrary(const std::filesystem::path& data_dir)
      : db(make_shared_locked<db::Connection>(db::open_library(data_dir))) {}

  // Returns the new row's id from insert_texture. The file name is the last path component (e.g.
  // "/t/src/plate.jpg" gives "plate.jpg"), and every row is recorded as jpeg whatever its
  // extension.
  std::int64_t add_texture(const ExportTexture& row) {
    auto conn = db->lock();
    return testing::insert_texture(*conn, {.path = row.path,
                                           .title = row.title,
                                           .file_name = std::filesystem::path(row.path).filename().string(),
                                           .format = "jpeg",
                                           .width = row.width,
                                           .height = row.height,
                                           .category = row.category,
                                           .blend = row.blend});
  }

  // Inserts the kit, then one kit_textures row per id with positions 0, 1, 2… in the order given,
  // so that order is the kit's member order. Both timestamps are fixed at 1. An empty ids leaves a
  // kit with no members. Returns the kit's row id.
  std::int64_t add_kit(const std::string& name, const std::string& description, const std::string& tmpl,
                       const std::vector<std::int64_t>& ids) {
    auto conn = db->lock();
    auto st = conn->prepare(
        "INSERT INTO kits (name, description, filename_template, created_at, updated_at) VALUES (?1, ?2, ?3, 1, 1)");
    st.bind(1, name).bind(2, description).bind(3, tmpl).run();
    // Read right after the insert while the same lock is still held, so no other insert through
    // this handle can change it.
    const std::int64_t kit = conn->last_insert_rowid();
    std::int64_t position = 0;
    for (std::int64_t id : ids) {
      auto member = conn->prepare("INSERT INTO kit_textures (kit_id, texture_id, position) VALUES (?1, ?2, ?3)");
      member.bind(1, kit).bind(2, id).bind(3, position++).run();
    }
    return kit;
  }

  DbHandle db;

 private:
  int counter_ = 0;
};

}  // namespace solvane::testing
