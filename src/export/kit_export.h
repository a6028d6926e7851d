#pragma once
// Exporting a kit as a folder or a ZIP archive of its image files, with Contents.txt.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db_handle.h"
#include "db/kit.h"
#include "db/texture.h"
#include "platform/event_emitter.h"

namespace solvane {

// The `options` argument of export_kit.
struct ExportOptions {
  std::string dest;              // the ZIP file to write, or the folder to create
  bool asZip = false;            // true: ZIP archive; false: folder
  bool includeContents = false;  // also write Contents.txt
};

// One exported image.
struct ExportEntry {
  std::string export_name;  // unique within the export without regard to case
  std::string source_path;  // the texture's stored path
};

inline constexpr std::string_view CONTENTS_FILE_NAME = "Contents.txt";

// Names every texture's file from the kit's template, in order. Throws Failure
// "Missing file: {path}" for the first texture whose file cannot be found.
std::vector<ExportEntry> name_export_entries(const Kit& kit, const std::vector<Texture>& textures,
                                             bool reserve_contents_name);

// The part file beside `dest` that the archive is written to before the rename:
// "Dust Pack.zip" -> "Dust Pack.zip.part", "Dust.Pack" -> "Dust.zip.part". Throws Failure when
// `dest` names no file.
std::filesystem::path zip_part_path(const std::filesystem::path& dest);

// `dest` itself when nothing exists there (links followed), else "dest (k)" for the first
// k = 2, 3, ... where nothing exists. Throws Failure when every numbered name is taken.
std::filesystem::path unique_folder_path(const std::filesystem::path& dest);

// Emits "export-progress" with [done,total]; a failure to emit is ignored.
void emit_export_progress(const EventEmitter& emit, std::uint64_t done, std::uint64_t total);

// The whole export. Returns the written path as text (ZIP: `dest` without trailing separators;
// folder: unique_folder_path of `dest`), or the failure's message text; a `dest` holding a NUL
// byte is refused before anything else. Holds the database lock only while gathering.
//
// The archive is written to the part file and renamed to `dest` once complete; the folder is
// created and filled under its own name. A failure leaves what was written: the part file
// beside an untouched `dest`, or the folder with the copies made so far. An archive whose part
// file another export of this process is writing is refused before anything is written.
std::expected<std::string, std::string> export_kit_job(const EventEmitter& emit, const DbHandle& db,
                                                       std::int64_t kit_id, const ExportOptions& options);

}  // namespace solvane
