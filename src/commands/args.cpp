/*
 * Reads typed command arguments out of an invocation's JSON body and words every failure the way
 * the JSON reader does. find_arg locates the value, a json_to_* converter checks its kind and
 * range and returns a bare detail, and read_arg wraps that detail in the "invalid args" frame with
 * key and command. The list and patch readers follow the same path. The readers that take a limit
 * check the length on the JSON string itself before any copy is made.
 */
#include "commands/args.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "names/unicode_text.h"

namespace solvane {
namespace {

using nlohmann::json;

// A float as the reader writes it: shortest round-trip digits in plain notation, with ".0"
// added when there is no decimal point.
std::string float_text(double v) {
  // Fixed notation of a large double runs to hundreds of digits (1e300 prints as 301 characters),
  // hence the big buffer. If to_chars still fails, to_string's six-decimal form is used.
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::to_string(v);
  // Example: 3.0 is written by to_chars as "3", which has no '.', so it becomes "3.0". 2.5 stays
  // "2.5". "nan", "inf" and "-inf" each contain 'n' or 'i' and are left alone.
  if (s.find_first_of(".ni") == std::string::npos) s += ".0";  // "nan"/"inf" stay as they are
  return s;
}

// A string in double quotes with backslash escapes for quotes, backslashes and controls.
std::string quoted_text(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char esc[12];
          std::snprintf(esc, sizeof esc, "\\u{%x}", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

// Looks the key up and converts the value; any failure becomes the full invalid-args text.
template <class T, class Convert>
ArgResult<T> read_arg(const Invocation& invocation, std::string_view key, Convert convert) {
  auto found = find_arg(invocation, key);
  // The errors from find_arg already carry the full frame, so they are passed on unchanged.
  if (!found) return std::unexpected(std::move(found.error()));
  auto value = convert(**found);
  // Only here does a converter's bare detail get the key and command around it.
  if (!value) return std::unexpected(invalid_args_text(key, invocation.command, value.error()));
  return std::move(*value);
}

// A JSON array converted element by element; the first element that fails decides.
template <class T, class Convert>
std::expected<std::vector<T>, std::string> json_to_list(const json& value, Convert convert) {
  // Example: for [1, "x"] read as ids, the error is the detail for "x" alone, "invalid type:
  // string \"x\", expected i64". No index is named.
  if (!value.is_array()) return std::unexpected(invalid_type_detail(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const json& element : value) {
    auto item = convert(element);
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    // JSON null is described as "unit value". The discarded kind below falls through to the same
    // text.
    case json::value_t::null: return "unit value";
    case json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case json::value_t::string: return "string " + quoted_text(value.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary: return "byte array";
    case json::value_t::discarded: break;
  }
  return "unit value";
}

std::string invalid_type_detail(const json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string invalid_value_detail(const json& found, std::string_view expected) {
  return "invalid value: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

ArgResult<const json*> find_arg(const Invocation& invocation, std::string_view key) {
  const auto* body = std::get_if<json>(&invocation.body);
  // The body is a variant, and anything other than JSON is the bytes payload, which can hold no
  // keys.
  if (!body) {
    return std::unexpected(invalid_args_text(key, invocation.command,
                                             "command " + invocation.command + " expected a value for key " +
                                                 std::string(key) + " but the IPC call used a bytes payload"));
  }
  // A body that is not an object, such as an array or null, gets the same missing-key text as an
  // absent key.
  if (body->is_object()) {
    const auto it = body->find(key);
    if (it != body->end()) return &*it;
  }
  return std::unexpected(invalid_args_text(key, invocation.command, missing_key_text(invocation.command, key)));
}

std::expected<std::int64_t, std::string> json_to_i64(const json& value) {
  // In nlohmann::json, is_number_integer is true for both signed and unsigned storage. This branch
  // therefore takes only values held as signed, and the unsigned ones are range-checked next.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const std::uint64_t u = value.get<std::uint64_t>();
    // Example: 9223372036854775807 converts; 9223372036854775808 gives "invalid value: integer
    // `9223372036854775808`, expected i64".
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
    return std::unexpected(invalid_value_detail(value, "i64"));
  }
  // Floats, strings and the rest land here. For example, 3.0 gives "invalid type: floating point
  // `3.0`, expected i64".
  return std::unexpected(invalid_type_detail(value, "i64"));
}

std::expected<std::uint64_t, std::string> json_to_u64(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const std::int64_t i = value.get<std::int64_t>();
    // Example: -1 gives "invalid value: integer `-1`, expected u64", not a wrapped huge number.
    if (i >= 0) return static_cast<std::uint64_t>(i);
    return std::unexpected(invalid_value_detail(value, "u64"));
  }
  return std::unexpected(invalid_type_detail(value, "u64"));
}

std::expected<std::string, std::string> json_to_text(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::unexpected(invalid_type_detail(value, "a string"));
}

ArgResult<std::int64_t> read_i64_arg(const Invocation& invocation, std::string_view key) {
  return read_arg<std::int64_t>(invocation, key, json_to_i64);
}

ArgResult<std::uint64_t> read_u64_arg(const Invocation& invocation, std::string_view key) {
  return read_arg<std::uint64_t>(invocation, key, json_to_u64);
}

ArgResult<std::vector<std::int64_t>> read_ids_arg(const Invocation& invocation, std::string_view key) {
  return read_arg<std::vector<std::int64_t>>(invocation, key,
                                             [](const json& v) { return json_to_list<std::int64_t>(v, json_to_i64); });
}

ArgResult<std::string> read_text_arg(const Invocation& invocation, std::string_view key) {
  return read_arg<std::string>(invocation, key, json_to_text);
}

ArgResult<std::string> read_text_arg(const Invocation& invocation, std::string_view key, const TextLimit& limit) {
  auto found = find_arg(invocation, key);
  if (!found) return std::unexpected(std::move(found.error()));
  const json& value = **found;
  // Only strings are measured. Any other kind falls through to read_text_arg, which looks the key
  // up again and reports the invalid type.
  if (value.is_string() && longer_than(value.get_ref<const std::string&>(), limit.max_chars))
    return std::unexpected(too_long_text(limit));
  return read_text_arg(invocation, key);
}

ArgResult<std::string> read_trimmed_text_arg(const Invocation& invocation, std::string_view key,
                                             const TextLimit& limit) {
  auto found = find_arg(invocation, key);
  if (!found) return std::unexpected(std::move(found.error()));
  const json& value = **found;
  // A non-string is left to read_text_arg, so its invalid-type error reads the same as for the
  // unlimited reader.
  if (!value.is_string()) return read_text_arg(invocation, key);
  const std::string_view trimmed = trim_white_space(value.get_ref<const std::string&>());
  // The limit is applied to what remains after trimming, so white space at either end does not
  // count against it.
  if (longer_than(trimmed, limit.max_chars)) return std::unexpected(too_long_text(limit));
  // Only the trimmed part is copied out of the JSON value.
  return std::string(trimmed);
}

ArgResult<std::vector<std::string>> read_texts_arg(const Invocation& invocation, std::string_view key) {
  return read_arg<std::vector<std::string>>(invocation, key,
                                            [](const json& v) { return json_to_list<std::string>(v, json_to_text); });
}

ArgResult<Patch> read_patch_arg(const Invocation& invocation, std::string_view key) {
  return read_arg<Patch>(invocation, key, [](const json& v) -> std::expected<Patch, std::string> {
    if (!v.is_object()) return std::unexpected(invalid_type_detail(v, "a map"));
    Patch patch;
    // Every member value is copied. The std::map orders entries by key, so the body's own order is
    // not kept.
    for (auto it = v.begin(); it != v.end(); ++it) patch.emplace(it.key(), it.value());
    return patch;
  });
}

// The wording matches what the shell replies for an unregistered state, so both cases give the
// same text.
std::string state_not_managed(const std::string& command) {
  return "state not managed for field `state` on command `" + command +
         "`. You must call `.manage()` before using this command";
}

}  // namespace solvane
