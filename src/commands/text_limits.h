#pragma once
// Upper bounds of the texts a user can store, checked before a text is copied or stored.
#include <cstddef>
#include <string>
#include <string_view>

namespace solvane {

// A text kind and the most characters (Unicode code points) it may hold.
struct TextLimit {
  std::string_view what;  // the subject of the refusal, "A tag"
  std::size_t max_chars;
};

inline constexpr TextLimit TAG_LIMIT{"A tag", 100};
inline constexpr TextLimit TITLE_LIMIT{"A title", 500};
inline constexpr TextLimit CATEGORY_LIMIT{"A category", 500};
inline constexpr TextLimit BLEND_LIMIT{"A blend mode", 500};
inline constexpr TextLimit NAME_LIMIT{"A name", 500};
inline constexpr TextLimit FILE_NAME_TEMPLATE_LIMIT{"A file-name template", 500};
inline constexpr TextLimit SETTING_KEY_LIMIT{"A setting name", 500};
inline constexpr TextLimit NOTES_LIMIT{"Notes", 20000};
inline constexpr TextLimit DESCRIPTION_LIMIT{"A description", 20000};
inline constexpr TextLimit SETTING_VALUE_LIMIT{"A setting value", 100000};

// Whether `text` holds more than `max_chars` code points (counted only when the byte length
// leaves it open).
bool longer_than(std::string_view text, std::size_t max_chars);

// "A tag can have at most 100 characters".
std::string too_long_text(const TextLimit& limit);

// Throws Failure with too_long_text when `text` is over the limit.
void check_length(std::string_view text, const TextLimit& limit);
// `text` as a string, refused (throws Failure with too_long_text) over the limit before it is
// copied.
std::string limited(std::string_view text, const TextLimit& limit);

}  // namespace solvane
