#pragma once
// Words cut from a file stem: tokens, resolution words and the words matched against keywords.
#include <string>
#include <string_view>
#include <vector>

namespace solvane {

// Cuts a stem into tokens: at every non-word character, then at case and letter/digit changes
// (resolution words stay whole). Letters keep the case the name has them in.
std::vector<std::string> file_name_tokens(std::string_view stem);

// True for words that only state a size or resolution: 4K, 1920x1080, 2048px, 300dpi, 16bit.
bool is_resolution_token(std::string_view token);

// Each token lower-cased, then every two neighbours joined: n tokens give 2n - 1 words.
std::vector<std::string> match_words(const std::vector<std::string>& tokens);

}  // namespace solvane
