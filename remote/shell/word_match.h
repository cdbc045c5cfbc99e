// Exact word tests of the command classifiers.
//   word_in("-f", {"-f", "--force"})            the word is one of the list
//   any_word_in(words, {"stop", "restart"})     some word is one of the list
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

inline bool word_in(std::string_view word, std::initializer_list<std::string_view> list) {
  for (std::string_view item : list)
    if (item == word) return true;
  return false;
}

inline bool any_word_in(const std::vector<std::string>& words,
                        std::initializer_list<std::string_view> list) {
  for (const std::string& w : words)
    if (word_in(w, list)) return true;
  return false;
}

}  // namespace remote
