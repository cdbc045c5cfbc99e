/*
 * Turns a command text into program words with their arguments, in stages that share no state.
 * mark_separators puts a line feed at each cut, split_simple_commands takes the pieces between
 * line feeds, piece_words breaks a piece into words, and add_entry steps past prefixes to the
 * program word. A piece without words, or with prefixes alone, adds no entry. is_python_name
 * stands apart and matches lower-case names only.
 */
#include "remote/shell/split_words.h"

#include <array>

#include "base/utf8.h"

namespace remote {
namespace {

// The last piece after '/' or '\', ASCII-lowered.
std::string base_lower(std::string_view word) {
  const size_t cut = word.find_last_of("/\\");
  if (cut != std::string_view::npos) word.remove_prefix(cut + 1);
  return utf8::ascii_lower(word);
}

std::string fold_program(std::string_view word) {
  std::string name = base_lower(word);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

std::vector<std::string> piece_words(std::string_view piece) {
  std::vector<std::string> words;
  std::string word;
  // Quotes go only here, once the word is complete, so a word of nothing but quotes vanishes:
  // "echo '' x" gives echo and x.
  auto flush = [&] {
    std::string kept;
    for (char c : word)
      if (c != '"' && c != '\'') kept += c;
    if (!kept.empty()) words.push_back(std::move(kept));
    word.clear();
  };
  size_t i = 0;
  while (i < piece.size()) {
    const size_t start = i;
    const char32_t c = utf8::next(piece, i);
    if (utf8::is_white_space(c)) {
      flush();
    } else {
      word.append(piece.substr(start, i - start));
    }
  }
  flush();
  return words;
}

bool begins_option(std::string_view word) {
  return word.starts_with('-');
}

bool all_digits(std::string_view word) {
  // Without this test an empty word would pass the loop and count as a number.
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

constexpr std::array<std::string_view, 11> kPlainWrappers = {
    "exec",   "time",    "nice",    "chrt",    "nohup",     "stdbuf",
    "ionice", "command", "builtin", "taskset", "caffeinate"};

bool is_plain_wrapper(std::string_view base) {
  for (std::string_view w : kPlainWrappers)
    if (w == base) return true;
  return false;
}

// Each round skips one prefix, or records the first other word as the program and returns. An
// index past the end simply stops the loop, so "env" alone records nothing.
void add_entry(const std::vector<std::string>& w, std::vector<SplitCommand>& out) {
  const size_t n = w.size();
  size_t i = 0;
  while (i < n) {
    const std::string base = base_lower(w[i]);
    if (w[i].find('=') != std::string::npos && !begins_option(w[i])) {
      ++i;
    } else if (base == "env") {
      size_t j = i + 1;
      while (j < n) {
        // These options take the next word as their value, so both are skipped; j may pass n,
        // which the loops allow for.
        if (w[j] == "-u" || w[j] == "-C" || w[j] == "--unset" || w[j] == "--chdir") {
          j += 2;
        } else if (begins_option(w[j]) || w[j].find('=') != std::string::npos) {
          ++j;
        } else {
          break;
        }
      }
      i = j;
    } else if (is_plain_wrapper(base)) {
      size_t j = i + 1;
      while (j < n && (begins_option(w[j]) || all_digits(w[j]))) ++j;
      i = j;
    } else if (base == "timeout") {
      size_t k = i;
      while (k + 1 < n && begins_option(w[k + 1])) ++k;
      i = k + 2;
    } else {
      SplitCommand entry;
      entry.program = fold_program(w[i]);
      entry.args.assign(w.begin() + static_cast<std::ptrdiff_t>(i) + 1, w.end());
      entry.written = w[i];
      out.push_back(std::move(entry));
      return;
    }
  }
}

}  // namespace

std::string mark_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int depth = 0;
  char previous = 0;
  for (char c : text) {
    switch (c) {
      case '\n':
      case '\r':
      case '&':
      case '(':
      case ')':
      case ';':
      case '|':
      case '`':
        out += '\n';
        break;
      case '{':
        // Only a brace right after '$' opens a kept group, and depth counts those still open. In
        // "${A}}" the first '}' closes the group and stays, while the second finds depth 0 and
        // becomes a cut.
        if (previous == '$') {
          ++depth;
          out += c;
        } else {
          out += '\n';
        }
        break;
      case '}':
        if (depth > 0) {
          --depth;
          out += c;
        } else {
          out += '\n';
        }
        break;
      default:
        out += c;
    }
    previous = c;
  }
  return out;
}

std::vector<SplitCommand> split_simple_commands(std::string_view text) {
  const std::string marked = mark_separators(text);
  std::vector<SplitCommand> out;
  size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop; start equal to size is still a
  // valid, empty piece.
  while (start <= marked.size()) {
    size_t end = marked.find('\n', start);
    if (end == std::string::npos) end = marked.size();
    const std::vector<std::string> words =
        piece_words(std::string_view(marked).substr(start, end - start));
    if (!words.empty()) add_entry(words, out);
    start = end + 1;
  }
  return out;
}

bool is_python_name(std::string_view name) {
  if (name == "py" || name == "python") return true;
  if (!name.starts_with("python") || name.size() == 6) return false;
  for (char c : name.substr(6))
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

}  // namespace remote
