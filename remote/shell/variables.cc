#include "remote/shell/variables.h"

#include <algorithm>
#include <cctype>

#include "remote/shell/escapes.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/word_match.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {

std::vector<ShellWord> shell_words(std::string_view stage) {
  std::vector<ShellWord> words;
  ShellWord word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < stage.size(); ++i) {
    const char c = stage[i];
    const char next = i + 1 < stage.size() ? stage[i + 1] : '\0';
    if (quote != '\'' && c == '\\' && next == '\n') {
      ++i;  // a line continued
    } else if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word.text += c;
    } else if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && next != '\0' &&
                 std::string_view("\"\\$`").find(next) != std::string_view::npos) {
        word.text += stage[++i];
      } else {
        word.expands = word.expands || c == '$' || c == '`';
        word.text += c;
      }
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (in_word) words.push_back(std::move(word));
      word = {};
      in_word = false;
    } else if (c == '$' && next == '\'') {
      // $'…': its escapes applied; the text ends at a NUL, as the shell's does.
      const size_t end = std::min(stage.find('\'', i + 2), stage.size());
      word.text += decode_ansi_c(stage.substr(i + 2, end - i - 2));
      in_word = true;
      i = end;
    } else {
      in_word = true;
      if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '\\' && next != '\0') {
        word.text += stage[++i];
      } else {
        word.splits = word.splits || c == '$' || c == '`';
        word.expands = word.expands || word.splits;
        word.text += c;
      }
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::optional<Filling> filling_of(const SimpleCommand& c) {
  if (c.program == "for" && !c.args.empty()) {
    // Without "in" it goes over the positional parameters.
    if (c.args.size() < 2 || c.args[1] != "in") return Filling{{c.args[0]}, false, true, {}};
    return Filling{{c.args[0]}, true, false, {c.args.begin() + 2, c.args.end()}};
  }
  // "set -- WORDS" (or "set WORDS") makes them the positional parameters.
  if (c.program == "set" && !c.args.empty() && (c.args[0] == "--" || !c.args[0].starts_with('-'))) {
    Filling filling{{"@", "*", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, false, false, {}};
    filling.words.assign(c.args.begin() + (c.args[0] == "--" ? 1 : 0), c.args.end());
    return filling;
  }
  if (c.program != "read") return std::nullopt;
  Filling filling{{}, true, false, {}};
  for (size_t k = 0; k < c.args.size(); ++k) {
    const std::string& a = c.args[k];
    if (a.starts_with('-')) {
      // -d, -p, -n, -N, -t, -u and -i take the next word; -a names an array.
      if (a.size() == 2 && std::string_view("dpnNtui").find(a[1]) != std::string_view::npos) ++k;
      continue;
    }
    filling.names.push_back(a);
  }
  // Without a name it fills REPLY.
  if (filling.names.empty()) filling.names.push_back("REPLY");
  return filling;
}

std::vector<std::pair<std::string, std::string>> leading_assignments(std::string_view stage) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ShellWord& w : shell_words(stage)) {
    if (word_in(w.text, {"do", "then", "else", "{", "("})) continue;
    const size_t eq = w.text.find('=');
    if (eq == std::string::npos || eq == 0 ||
        !std::all_of(w.text.begin(), w.text.begin() + static_cast<std::ptrdiff_t>(eq),
                     is_name_char))
      break;
    out.emplace_back(w.text.substr(0, eq), w.text.substr(eq + 1));
  }
  return out;
}

namespace {

// A path that goes down from where it begins by plain names ("/build",
// "/a/b"): no "..", pattern or expansion may take it up.
bool goes_down(std::string_view rest) {
  if (!rest.starts_with('/') || rest.find_first_of("$`*?[{") != std::string_view::npos)
    return false;
  bool named = false;
  for (std::string_view piece : collect_split(rest, '/')) {
    if (piece == "..") return false;
    named = named || (!piece.empty() && piece != ".");
  }
  return named;
}

}  // namespace

bool names_variable(std::string_view word, std::string_view name) {
  for (size_t at = word.find('$'); at != std::string_view::npos; at = word.find('$', at + 1)) {
    std::string_view rest = word.substr(at + 1);
    const bool brace = rest.starts_with('{');
    if (brace) rest.remove_prefix(1);
    if (!rest.starts_with(name)) continue;
    rest.remove_prefix(name.size());
    if (!rest.empty() && is_name_char(rest[0])) continue;
    if (brace && rest.starts_with('}')) rest.remove_prefix(1);
    if (at == 0 && goes_down(rest)) continue;
    return true;
  }
  return false;
}

}  // namespace remote::danger
