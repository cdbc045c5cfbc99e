#include "remote/danger/fork_bomb.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "remote/danger/hard_block.h"

namespace remote::danger {
namespace {

bool is_function_name_char(char c) {
  return !utf8::is_white_space(static_cast<unsigned char>(c)) &&
         std::string_view("(){}|&;<>'\"`$").find(c) == std::string_view::npos;
}

// Where each '{' and '(' of the line closes: braces pair with braces and
// parentheses with parentheses, each kind counted apart from the other; one
// that never closes runs to the end.
std::vector<size_t> closings(std::string_view text) {
  std::vector<size_t> close(text.size(), text.size());
  std::vector<size_t> braces, parens;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{' || c == '(') {
      (c == '{' ? braces : parens).push_back(i);
    } else if (c == '}' || c == ')') {
      std::vector<size_t>& open = c == '}' ? braces : parens;
      if (open.empty()) continue;
      close[open.back()] = i;
      open.pop_back();
    }
  }
  return close;
}

// The words of a line: the runs of function-name characters, grouped by
// what they spell, so the times a name stands alone in a stretch of the line
// are counted without searching the stretch.
class Words {
 public:
  explicit Words(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
      if (!is_function_name_char(text[i])) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < text.size() && is_function_name_char(text[end])) ++end;
      const auto [it, added] = number_.try_emplace(text.substr(i, end - i), starts_.size());
      if (added) starts_.emplace_back();
      starts_[it->second].push_back(i);
      i = end;
    }
  }

  // How many words that spell `word` begin in [from, to).
  size_t count(std::string_view word, size_t from, size_t to) const {
    const auto it = number_.find(word);
    if (it == number_.end()) return 0;
    const std::vector<size_t>& at = starts_[it->second];
    return static_cast<size_t>(std::lower_bound(at.begin(), at.end(), to) -
                               std::lower_bound(at.begin(), at.end(), from));
  }

 private:
  std::unordered_map<std::string_view, size_t> number_;
  std::vector<std::vector<size_t>> starts_;  // where each word begins, in order
};

// A fork bomb under any name: a function whose body, a brace group or a
// subshell, starts itself at least twice, in a pipe or in the background
// ("bomb(){ bomb|bomb& };bomb", "function f { f & f; }", "f()(f|f&);f").
// `compact` is the line without white space, so "function f {" reads
// "functionf{". Each body is found from one pass over the line, so a line
// of many bodies is read in linear time.
bool has_self_spawning_function(std::string_view compact) {
  if (compact.find_first_of("{(") == std::string_view::npos) return false;
  const std::vector<size_t> close = closings(compact);
  const Words words(compact);
  // The first '|' or '&' at or after each position.
  std::vector<size_t> next_spawn(compact.size() + 1, compact.size());
  for (size_t i = compact.size(); i-- > 0;)
    next_spawn[i] = compact[i] == '|' || compact[i] == '&' ? i : next_spawn[i + 1];
  for (size_t open = compact.find_first_of("{("); open != std::string_view::npos;
       open = compact.find_first_of("{(", open + 1)) {
    const bool parens = open >= 2 && compact.substr(open - 2, 2) == "()";
    const size_t end = parens ? open - 2 : open;
    size_t start = end;
    while (start > 0 && is_function_name_char(compact[start - 1])) --start;
    std::string_view name = compact.substr(start, end - start);
    if (name.starts_with("function"))
      name.remove_prefix(8);
    else if (!parens)
      continue;  // a brace group or a subshell, not a function
    if (name.empty()) continue;
    if (next_spawn[open + 1] >= close[open]) continue;  // nothing in a pipe or in the background
    // Each word inside the body is one of the line's words: the body's own
    // brackets are no part of a name.
    if (words.count(name, open + 1, close[open]) >= 2) return true;
  }
  return false;
}

}  // namespace

bool is_fork_bomb(std::string_view command) {
  const std::string compact = remove_whitespace(command);
  return compact.find(":(){:|:&};:") != std::string::npos ||
         compact.find("(){:|:&};") != std::string::npos || has_self_spawning_function(compact);
}

}  // namespace remote::danger
