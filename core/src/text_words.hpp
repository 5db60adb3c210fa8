#pragma once

// White-space separated words of a line, for the text mesh readers (internal header).

#include <string_view>
#include <vector>

namespace velkor::detail {

inline constexpr std::string_view whitespace = " \t\r\n\v\f";

// The words of `text`, as views into it.
inline std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = text.find_first_not_of(whitespace);
    while (pos != std::string_view::npos) {
        std::size_t const end = text.find_first_of(whitespace, pos);
        words.push_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        pos = end == std::string_view::npos ? end : text.find_first_not_of(whitespace, end);
    }
    return words;
}

}  // namespace velkor::detail
