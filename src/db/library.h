#pragma once
// The library database: its schema, opening with the connection settings, daily backups.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace solvane::db {

// Run as one batch at every start; every statement is "IF NOT EXISTS".
extern const std::string_view SCHEMA;
// Run one by one after SCHEMA at every start, so existing libraries gain them too.
extern const std::vector<std::string_view> AFTER_SCHEMA;

// The size in bytes that the log is cut back to whenever it starts over.
inline constexpr long long JOURNAL_SIZE_LIMIT = 32LL << 20;

// Opens data_dir/library.sqlite: busy time-out 5000 ms, WAL, synchronous NORMAL, foreign keys,
// the log's size limit, SCHEMA, AFTER_SCHEMA, user_version 1; its log is checkpointed in the
// background and truncated once nothing has been committed for `log_idle`. Throws DbError.
Connection open_library(const std::filesystem::path& data_dir,
                        std::chrono::milliseconds log_idle = std::chrono::seconds(30));

// Makes today's copy backups/library-YYYY-MM-DD.sqlite (local date) unless it exists, then keeps
// the seven greatest "*.sqlite" names. The copy is written as "….sqlite.part" and renamed when
// complete; an unfinished one is removed, now or at the next start. Never fails. `today`
// overrides the local date (tests).
void backup_library(Connection& conn, const std::filesystem::path& data_dir,
                    std::optional<std::string> today = std::nullopt);

// The entry's path when its name has the extension "sqlite" (case-sensitive), else nullopt.
std::optional<std::filesystem::path> is_backup_file(const std::filesystem::directory_entry& entry);

// Today's local date as "%Y-%m-%d".
std::string local_date_today();

}  // namespace solvane::db
