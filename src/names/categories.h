#pragma once
// The 26 categories with their keywords, and the category and tags a file name matches.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvane {

struct Category {
  std::string_view name;
  // Lower-case whole words; a match word equal to one of them matches the category.
  std::vector<std::string_view> keywords;
};

// In match order: the first matching entry gives the category.
extern const std::array<Category, 26> CATEGORIES;

struct CategoryMatch {
  std::optional<std::string> category;  // the first matching entry's name
  std::vector<std::string> tags;        // the tag of every matching entry, in table order
};

CategoryMatch match_categories(const std::vector<std::string>& words);

// The automatic tag of a category: lower-cased, " & " and then every space made a hyphen.
std::string category_tag(std::string_view name);

}  // namespace solvane
