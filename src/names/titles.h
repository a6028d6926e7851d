#pragma once
// Titles made from the words of a file name.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace solvane {

// Words never used in titles (compared lower-cased).
extern const std::array<std::string_view, 31> STOP_WORDS;

// The title words of the tokens, given with their lower-cased forms (the first entries of the
// match words, one per token): stop words and resolution words dropped, numbers and short
// all-capital words kept as they are, every other word capitalised.
std::vector<std::string> title_words(const std::vector<std::string>& tokens, const std::vector<std::string>& lowered);

// The title words joined by spaces; else the stem without surrounding white space; else
// "Untitled". Never empty.
std::string make_title(const std::vector<std::string>& words, std::string_view stem);

}  // namespace solvane
