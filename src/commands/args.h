#pragma once
// Argument readers: each takes the invocation and a key and yields the value or the full
// error text "invalid args `{key}` for command `{name}`: {detail}".
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/invocation.h"
#include "commands/text_limits.h"

namespace solvane {

template <class T>
using ArgResult = std::expected<T, std::string>;

// The patch argument: key to JSON value. Bodies must not rely on the iteration order.
using Patch = std::map<std::string, nlohmann::json>;

// The found value in the JSON reader's words: "unit value", "boolean `true`", "integer `5`",
// "floating point `3.0`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);
// "invalid type: {found}, expected {expected}".
std::string invalid_type_detail(const nlohmann::json& found, std::string_view expected);
// "invalid value: {found}, expected {expected}".
std::string invalid_value_detail(const nlohmann::json& found, std::string_view expected);
// "invalid args `{key}` for command `{command}`: {detail}".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view detail);

// The value stored under `key` (exact, case-sensitive), or the full error text for a byte body,
// a body that is not an object, or an absent key. A null value is found, not absent.
ArgResult<const nlohmann::json*> find_arg(const Invocation& invocation, std::string_view key);

// Conversions of one JSON value; the error is the detail (without the invalid-args frame).
// Integers only: 3.0, 1e3 and "5" are refused. Short names of the kinds: "i64", "u64".
std::expected<std::int64_t, std::string> json_to_i64(const nlohmann::json& value);
std::expected<std::uint64_t, std::string> json_to_u64(const nlohmann::json& value);
std::expected<std::string, std::string> json_to_text(const nlohmann::json& value);

ArgResult<std::int64_t> read_i64_arg(const Invocation& invocation, std::string_view key);
ArgResult<std::uint64_t> read_u64_arg(const Invocation& invocation, std::string_view key);
ArgResult<std::vector<std::int64_t>> read_ids_arg(const Invocation& invocation, std::string_view key);
ArgResult<std::string> read_text_arg(const Invocation& invocation, std::string_view key);
// A text that is refused with too_long_text when it is over `limit`, before it is copied.
ArgResult<std::string> read_text_arg(const Invocation& invocation, std::string_view key, const TextLimit& limit);
// The text trimmed of white space at both ends, refused with too_long_text when what is left is
// over `limit`, before it is copied.
ArgResult<std::string> read_trimmed_text_arg(const Invocation& invocation, std::string_view key,
                                             const TextLimit& limit);
ArgResult<std::vector<std::string>> read_texts_arg(const Invocation& invocation, std::string_view key);
ArgResult<Patch> read_patch_arg(const Invocation& invocation, std::string_view key);

// The shell's reply when a command needs AppState before set-up registered it.
std::string state_not_managed(const std::string& command);

}  // namespace solvane
