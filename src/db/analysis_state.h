#pragma once
// The analysis state of textures: what the analysis job reads and stores, the count of its
// started attempts, and what a start hands back to it. All throw DbError unless noted.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace solvane::db {

// The textures wait for an analysis again: one update per id, in order.
void mark_analysis_pending(Connection& conn, const std::vector<std::int64_t>& ids);

// The texture is being analysed.
void mark_analyzing(Connection& conn, std::int64_t id);

// What the analysis of a texture starts from.
struct AnalysisSource {
  std::string path;
  std::string hash;
  std::optional<std::string> blend_source;
};
// nullopt when there is no such texture.
std::optional<AnalysisSource> find_analysis_source(Connection& conn, std::int64_t id);

// Counts an analysis whose image is being decoded and measured; the count is dropped again
// (forget_analysis_attempts) when that work is over, so what remains after a restart is the
// number of times the process died in it.
void count_analysis_attempt(Connection& conn, std::int64_t id);
// Drops the counts of the textures, one statement per id, in order: their decoding ended, or
// their analysis starts afresh.
void forget_analysis_attempts(Connection& conn, const std::vector<std::int64_t>& ids);
// Drops every count.
void forget_all_analysis_attempts(Connection& conn);

// The measures of a finished analysis and its cached copies.
struct AnalysisResults {
  std::int64_t width = 0, height = 0;
  int bit_depth = 0, channels = 0;
  bool has_alpha = false;
  std::string_view tone;
  double brightness = 0, contrast = 0, saturation = 0;
  bool mono = false;
  std::string palette;
  double seamless = 0;
  std::string thumb, preview;
};
// Stores the results; the texture is analysed and present.
void store_analysis_results(Connection& conn, std::int64_t id, const AnalysisResults& r);
// The blend the analysis chose, as an automatic one.
void set_auto_blend(Connection& conn, std::int64_t id, std::string_view blend);
// Removes the automatic ones of `tags` from the texture, one by one in order.
void remove_auto_tags(Connection& conn, std::int64_t id, std::span<const std::string_view> tags);

// The file was not found: the texture is missing and waits for an analysis again.
void mark_analysis_missing(Connection& conn, std::int64_t id);
// The analysis failed with `error`.
void store_analysis_failure(Connection& conn, std::int64_t id, const std::string& error);

// Gives up, with `message` as their error, the analyses that ended the program twice.
void give_up_interrupted_analyses(Connection& conn, std::string_view message);
// The present textures waiting for an analysis or left in one. Throws no DbError: a failing
// read ends the list (a failing column read skips that row).
std::vector<std::int64_t> waiting_analysis_ids(Connection& conn);

}  // namespace solvane::db
