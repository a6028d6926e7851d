/*
 * Checks three parts of the JSON writer: the text format_double gives for numbers, how quote
 * escapes strings, and where the chained Writer places commas in nested objects and arrays.
 */
#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace solvane::json {
namespace {

TEST(JsonWriter, RealsUseShortestRoundTripForms) {
  // Whole numbers keep a trailing .0, as in 100.0 and 9999999999999998.0. Exponents appear from
  // 1e16 up and below 0.00001, as in 9.9e-6, with an explicit + on large ones. Infinities and NaN
  // become null.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {0.5, "0.5"},
      {123.25, "123.25"},
      {0.00001, "0.00001"},
      {0.0000099, "9.9e-6"},
      {1e-7, "1e-7"},
      {1.5e16, "1.5e+16"},
      {1e16, "1e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1.0 / 3.0, "0.3333333333333333"},
      {-2.5, "-2.5"},
      {100.0, "100.0"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {0.001, "0.001"},
      {123456789.125, "123456789.125"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_double(value), text) << value;
}

// Only the quote, the backslash and controls below 0x20 are escaped, using short forms where JSON
// has them. Slash, DEL and non-ASCII UTF-8 pass through unchanged.
TEST(JsonWriter, StringsEscapeOnlyTheListedCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"a/b\x7f", "\"a/b\x7f\""},
      {"日本語 ü", "\"日本語 ü\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quote(in), out);
}

TEST(JsonWriter, PlacesCommasInNestedValues) {
  Writer w;
  w.begin_object().key("a").value(std::int64_t{-1}).key("b").begin_array().value(true).null().value("x").end_array();
  // An empty vector is written as [] and an empty optional as null.
  w.key("c").value(std::vector<std::string>{}).key("d").value(std::optional<double>{}).end_object();
  EXPECT_EQ(w.str(), R"({"a":-1,"b":[true,null,"x"],"c":[],"d":null})");
}

}  // namespace
}  // namespace solvane::json
