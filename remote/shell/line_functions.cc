#include "remote/shell/line_functions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "remote/shell/command.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/reading_budget.h"
#include "remote/shell/variables.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {
namespace {

// How many levels of calls inside spelled bodies and alias texts are
// spelled out in turn.
constexpr int kMaxLevels = 3;
// How deep quotes and substitutions inside one another are followed; past
// that the rest of the text is one word.
constexpr int kMaxNesting = 64;

struct Token {
  size_t begin = 0;
  size_t end = 0;
  bool op = false;
  bool redirect = false;
};

// The words that begin a compound command other than a subshell.
constexpr std::string_view kCompound[] = {"{", "while", "until", "if", "for", "select", "case"};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Whether each byte is one of `set`, for the tests made once a byte.
constexpr std::array<bool, 256> byte_set(std::string_view set) {
  std::array<bool, 256> in{};
  for (const char c : set) in[static_cast<unsigned char>(c)] = true;
  return in;
}

bool is_op_char(char c) {
  static constexpr std::array<bool, 256> kOps = byte_set(";&|()<>\n");
  return kOps[static_cast<unsigned char>(c)];
}

size_t skip_quoted(std::string_view t, size_t i, int nesting);

// From just after an opening '\'': past the closing one.
size_t skip_single(std::string_view t, size_t i) {
  const size_t close = t.find('\'', i);
  return close == std::string_view::npos ? t.size() : close + 1;
}

// From just after "$'" or '`': past the closing `close`, backslashes
// escaping the next character.
size_t skip_escaped(std::string_view t, size_t i, char close) {
  for (; i < t.size(); ++i) {
    if (t[i] == '\\') {
      ++i;
      continue;
    }
    if (t[i] == close) return i + 1;
  }
  return t.size();
}

// From an opening '(' or '{' (of "$(" or "${"): past the one that closes it.
size_t skip_group(std::string_view t, size_t i, int nesting) {
  if (nesting > kMaxNesting) return t.size();
  const char open = t[i];
  const char close = open == '(' ? ')' : '}';
  int depth = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      i = skip_quoted(t, i, nesting + 1);
      continue;
    }
    if (c == open) ++depth;
    if (c == close && --depth == 0) return i + 1;
    ++i;
  }
  return t.size();
}

// From an opening quote or backquote: past its close.
size_t skip_quoted(std::string_view t, size_t i, int nesting) {
  if (nesting > kMaxNesting) return t.size();
  if (t[i] == '\'') return skip_single(t, i + 1);
  if (t[i] == '`') return skip_escaped(t, i + 1, '`');
  for (++i; i < t.size() && t[i] != '"';) {
    if (t[i] == '\\') {
      i += 2;
    } else if (t[i] == '$' && i + 1 < t.size() && (t[i + 1] == '(' || t[i + 1] == '{')) {
      i = skip_group(t, i + 1, nesting + 1);
    } else if (t[i] == '`') {
      i = skip_escaped(t, i + 1, '`');
    } else {
      ++i;
    }
  }
  return std::min(i + 1, t.size());
}

// The text cut into words (quotes, escapes and substitutions inside them)
// and operators; a redirection's operator is marked, and comments dropped.
std::vector<Token> tokens_of(std::string_view t) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (c == '\\' && i + 1 < t.size() && t[i + 1] == '\n') {
      i += 2;
      continue;
    }
    if (c == '#') {
      const size_t line_end = t.find('\n', i);
      i = line_end == std::string_view::npos ? t.size() : line_end;
      continue;
    }
    if (is_op_char(c)) {
      size_t j = i + 1;
      bool redirect = c == '<' || c == '>' || (c == '&' && j < t.size() && t[j] == '>');
      if (redirect) {
        while (j < t.size() && std::string_view("<>&|-").contains(t[j])) ++j;
      } else if (j < t.size() && (c == '&' || c == '|' || c == ';') && (t[j] == c || t[j] == '&')) {
        ++j;
      }
      out.push_back({i, j, true, redirect});
      i = j;
      continue;
    }
    size_t j = i;
    while (j < t.size() && !is_blank(t[j]) && !is_op_char(t[j])) {
      const char d = t[j];
      if (d == '\\') {
        j += 2;
      } else if (d == '\'' || d == '"' || d == '`') {
        j = skip_quoted(t, j, 0);
      } else if (d == '$' && j + 1 < t.size() && (t[j + 1] == '(' || t[j + 1] == '{')) {
        j = skip_group(t, j + 1, 0);
      } else if (d == '$' && j + 1 < t.size() && t[j + 1] == '\'') {
        j = skip_escaped(t, j + 2, '\'');
      } else {
        ++j;
      }
    }
    j = std::min(j, t.size());
    out.push_back({i, j, false, false});
    i = j;
  }
  return out;
}

bool is_name(std::string_view w) {
  static constexpr std::array<bool, 256> kNot = byte_set("$'\"`=\\{}[]*?~");
  return !w.empty() &&
         std::ranges::none_of(w, [](char c) { return kNot[static_cast<unsigned char>(c)]; });
}

bool is_assignment(std::string_view w) {
  const size_t eq = w.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  const std::string_view name = w.substr(0, w.ends_with("+=") && eq + 1 == w.size() ? eq - 1 : eq);
  return std::ranges::all_of(name, [](char c) {
    return c == '_' || c == '+' || c == '[' || c == ']' ||
           std::isalnum(static_cast<unsigned char>(c));
  });
}

// A command word without its quotes and backslashes: a quoted name still
// calls the function ("'f' ~").
std::string unquoted(std::string_view w) {
  std::string out;
  for (char c : w)
    if (c != '\'' && c != '"' && c != '\\') out += c;
  return out;
}

// A function definition among the tokens: its name, its body's text
// and the tokens from its name to the end of its body.
struct Definition {
  std::string name;
  size_t body_begin = 0;
  size_t body_end = 0;
  size_t first = 0;  // token index
  size_t last = 0;   // token index, inclusive
  // It may not run before what follows it: it stands in a body, a branch,
  // a loop or after "&&" or "||".
  bool conditional = false;
  // It stands in a here-document's body: text, which defines nothing.
  bool text_only = false;
};

// Where the here-documents' bodies stand ("<<E", "<<-'E'"): each runs
// from the line after the line of its operator to the line that is its
// delimiter alone (tabs before it passed over after "<<-"), or to the end.
std::vector<std::pair<size_t, size_t>> heredoc_bodies(std::string_view text,
                                                      const std::vector<Token>& tokens) {
  const auto of = [&](const Token& t) { return text.substr(t.begin, t.end - t.begin); };
  std::vector<std::pair<size_t, size_t>> bodies;
  std::vector<std::pair<std::string, bool>> pending;  // delimiter, tabs
  size_t resume = 0;                                  // where the last body ended
  for (size_t k = 0; k < tokens.size(); ++k) {
    const std::string_view w = of(tokens[k]);
    if (tokens[k].redirect && (w == "<<" || w == "<<-") && k + 1 < tokens.size() &&
        !tokens[k + 1].op && tokens[k].begin >= resume) {
      pending.emplace_back(unquoted(of(tokens[k + 1])), w == "<<-");
      continue;
    }
    if (!(tokens[k].op && w == "\n") || pending.empty() || tokens[k].begin < resume) continue;
    size_t at = tokens[k].end;
    for (const auto& [delimiter, tabs] : pending) {
      const size_t begin = at;
      while (at < text.size()) {
        const size_t line_end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, line_end - at);
        if (tabs) line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
        const size_t line_begin = at;
        at = std::min(line_end + 1, text.size());
        if (line == delimiter) {
          bodies.emplace_back(begin, line_begin);
          break;
        }
        if (at == text.size()) bodies.emplace_back(begin, text.size());
      }
    }
    pending.clear();
    resume = at;
  }
  return bodies;
}

// Most lines define neither.
bool may_define(std::string_view line) {
  return line.contains('(') || line.contains("function") || line.contains("alias");
}

// Where command substitutions stand in the word from `begin` to `end`:
// the text inside each "$(…)" and backquoted one, outermost only.
std::vector<std::pair<size_t, size_t>> substitutions_in(std::string_view t, size_t begin,
                                                        size_t end) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = begin; i < end && i < t.size();) {
    const char c = t[i];
    const char next = i + 1 < t.size() ? t[i + 1] : '\0';
    if (c == '\\') {
      i += 2;
    } else if (c == '\'') {
      i = skip_single(t, i + 1);
    } else if (c == '$' && next == '\'') {
      i = skip_escaped(t, i + 2, '\'');
    } else if (c == '$' && next == '{') {
      i = skip_group(t, i + 1, 0);
    } else if (c == '$' && next == '(') {
      const size_t close = skip_group(t, i + 1, 0);
      if (i + 2 < t.size() && t[i + 2] != '(' && close > i + 2 && t[close - 1] == ')')
        out.emplace_back(i + 2, close - 1);
      i = close;
    } else if (c == '`') {
      const size_t close = skip_escaped(t, i + 1, '`');
      if (close > i + 1 && t[close - 1] == '`') out.emplace_back(i + 1, close - 1);
      i = close;
    } else {
      ++i;
    }
  }
  return out;
}

class Text {
 public:
  explicit Text(std::string_view text) : text_(text), tokens_(tokens_of(text)) {
    find_definitions();
  }

  std::string_view of(const Token& t) const { return text_.substr(t.begin, t.end - t.begin); }
  bool op_is(size_t k, std::string_view op) const {
    return k < tokens_.size() && tokens_[k].op && of(tokens_[k]) == op;
  }
  bool word_is(size_t k, std::string_view word) const {
    return k < tokens_.size() && !tokens_[k].op && of(tokens_[k]) == word;
  }

  // Calls `use(k, end)` for each command word, token k, whose command
  // ends before token `end`; definitions are passed over whole when
  // `past_definitions`, and read as any text when not.
  template <typename Use>
  void each_command(bool past_definitions, Use use) const {
    bool command = true;
    bool target = false;
    size_t next_definition = 0;
    for (size_t k = 0; k < tokens_.size(); ++k) {
      if (past_definitions && next_definition < definitions_.size() &&
          definitions_[next_definition].first == k) {
        k = definitions_[next_definition++].last;
        command = true;
        continue;
      }
      const Token& t = tokens_[k];
      if (t.op) {
        target = t.redirect;
        if (!t.redirect) command = true;
        continue;
      }
      if (target) {
        target = false;
        continue;
      }
      if (!command) continue;
      const std::string_view w = of(t);
      if (w == "{" || w == "}" || w == "!" || w == "then" || w == "do" || w == "else" ||
          w == "elif" || w == "if" || w == "while" || w == "until" || w == "time" ||
          w == "coproc" || is_assignment(w) || is_descriptor(k))
        continue;
      // "coproc NAME { …; }" (or a loop, a branch) names the coprocess: the
      // command follows.
      if (k > 0 && word_is(k - 1, "coproc") &&
          (op_is(k + 1, "(") ||
           std::ranges::any_of(kCompound, [&](std::string_view c) { return word_is(k + 1, c); })))
        continue;
      command = false;
      size_t end = k + 1;
      while (end < tokens_.size() && (!tokens_[end].op || tokens_[end].redirect)) ++end;
      use(k, end);
    }
  }

  // The command whose word is token k is piped to: the operator before
  // its words and redirections is a pipe.
  bool piped_to(size_t k) const {
    while (k > 0 && (!tokens_[k - 1].op || tokens_[k - 1].redirect)) --k;
    return k > 0 && (op_is(k - 1, "|") || op_is(k - 1, "|&"));
  }

  // Token k is the number of a descriptor a redirection joined to it
  // names ("2>/dev/null"), no command word.
  bool is_descriptor(size_t k) const {
    const std::string_view w = of(tokens_[k]);
    return k + 1 < tokens_.size() && tokens_[k + 1].redirect &&
           tokens_[k + 1].begin == tokens_[k].end &&
           std::ranges::all_of(w, [](char c) { return c >= '0' && c <= '9'; });
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  std::vector<Definition> definitions_;

 private:
  // "NAME ( ) BODY" and "function NAME [( )] BODY", the body a brace group
  // or a subshell; one that never closes runs to the end.
  void find_definitions() {
    // Where each "{" word and "(" operator closes, in one pass (the end
    // when it never does).
    std::vector<size_t> closers(tokens_.size(), tokens_.size());
    std::vector<size_t> braces;
    std::vector<size_t> parens;
    for (size_t k = 0; k < tokens_.size(); ++k) {
      const std::string_view w = of(tokens_[k]);
      std::vector<size_t>& open = tokens_[k].op ? parens : braces;
      if (w == (tokens_[k].op ? "(" : "{")) open.push_back(k);
      if (w == (tokens_[k].op ? ")" : "}") && !open.empty()) {
        closers[open.back()] = k;
        open.pop_back();
      }
    }
    for (size_t k = 0; k < tokens_.size(); ++k) {
      if (tokens_[k].op) continue;
      size_t at = k;
      const bool keyword = word_is(k, "function");
      if (keyword) ++at;
      size_t body = at + 1;
      const bool parens = op_is(body, "(") && op_is(body + 1, ")");
      if (parens) body += 2;
      if (!parens && !keyword) continue;
      if (at >= tokens_.size() || tokens_[at].op || !is_name(of(tokens_[at]))) continue;
      while (op_is(body, "\n")) ++body;
      const bool brace = word_is(body, "{");
      if (!brace && !op_is(body, "(")) continue;
      const size_t close = closers[body];
      Definition d;
      d.name = std::string(of(tokens_[at]));
      d.body_begin = tokens_[body].end;
      d.body_end = close < tokens_.size() ? tokens_[close].begin : text_.size();
      d.first = k;
      d.last = std::min(close, tokens_.size() - 1);
      definitions_.push_back(std::move(d));
      k = body;  // definitions inside the body are read too
    }
    mark_conditional();
    mark_text_only();
    // Nested ones are passed over with the body that holds them.
    std::vector<Definition> outer;
    for (Definition& d : definitions_)
      if (outer.empty() || d.first > outer.back().last) outer.push_back(d);
    all_ = std::move(definitions_);
    definitions_ = std::move(outer);
  }

  // A definition runs whenever the text reaches it only where it stands
  // outside every group, branch and loop and begins a list of its own.
  void mark_conditional() {
    int groups = 0;
    int compounds = 0;
    size_t next = 0;
    for (size_t k = 0; k < tokens_.size() && next < definitions_.size(); ++k) {
      while (next < definitions_.size() && definitions_[next].first == k) {
        const bool after_list = k > 0 && tokens_[k - 1].op && !op_is(k - 1, ";") &&
                                !op_is(k - 1, "\n") && !op_is(k - 1, "&");
        definitions_[next++].conditional = groups > 0 || compounds > 0 || after_list;
      }
      const std::string_view w = of(tokens_[k]);
      if (tokens_[k].op) {
        if (w == "(") ++groups;
        if (w == ")" && groups > 0) --groups;
      } else if (w == "{") {
        ++groups;
      } else if (w == "}") {
        groups -= groups > 0;
      } else if (w == "if" || w == "while" || w == "until" || w == "for" || w == "case" ||
                 w == "select") {
        ++compounds;
      } else if (w == "fi" || w == "done" || w == "esac") {
        compounds -= compounds > 0;
      }
    }
    // One in a background job or a pipeline stage is made in a subshell.
    for (Definition& d : definitions_) {
      size_t after = d.last + 1;
      while (after < tokens_.size() && !(tokens_[after].op && !tokens_[after].redirect)) ++after;
      if (after < tokens_.size() && (op_is(after, "&") || op_is(after, "|") || op_is(after, "|&")))
        d.conditional = true;
    }
  }

  // Marks the definitions inside a here-document's body.
  void mark_text_only() {
    const std::vector<std::pair<size_t, size_t>> bodies = heredoc_bodies(text_, tokens_);
    for (Definition& d : definitions_)
      for (const auto& [begin, end] : bodies)
        if (tokens_[d.first].begin >= begin && tokens_[d.first].begin < end) d.text_only = true;
  }

 public:
  // Every definition, those inside bodies too.
  std::vector<Definition> all_;
};

// Where a positional parameter runs as a word of the command: "$@", "$*"
// and "$1" the call's words from the first, "$2" from the second.
std::optional<size_t> positional_from(std::string_view w) {
  if (w.starts_with("${"))
    w.remove_prefix(2);
  else if (w.starts_with('$'))
    w.remove_prefix(1);
  else
    return std::nullopt;
  if (w.empty()) return std::nullopt;
  if (w[0] == '@' || w[0] == '*') return 1;
  if (w[0] >= '1' && w[0] <= '9') return static_cast<size_t>(w[0] - '0');
  return std::nullopt;
}

// A body that runs the words it is handed: as a command ("\"$@\"", "sudo
// \"$1\"") or as a line (eval, a shell's script); from which word, and
// the text each such command of the body has after the parameter ("$1 -rf
// ~" runs the word with "-rf ~"; none after "\"$@\"").
struct RunsWords {
  size_t from = 1;
  bool as_line = false;
  std::set<std::string> tails;
  size_t tail_bytes = 0;
};

std::optional<RunsWords> runs_words(std::string_view body) {
  const ParsedCommand model = parse_sh_new(body);
  std::optional<RunsWords> out;
  auto take = [&](size_t from, bool as_line) {
    if (!out || from < out->from) out = RunsWords{from, as_line, {}};
    if (as_line) out->as_line = true;
  };
  const auto runs_parameter = [](const ParsedCommand& m) {
    return std::ranges::any_of(
        m.commands, [](const SimpleCommand& c) { return positional_from(c.program).has_value(); });
  };
  for (const SimpleCommand& c : model.commands)
    if (const std::optional<size_t> from = positional_from(c.program)) take(*from, false);
  for (const ShellScript& s : model.scripts)
    if (const std::optional<size_t> from = positional_from(s.text)) take(*from, true);
  if (!out) return out;
  if (runs_parameter(model)) {
    const Text read(body);
    read.each_command(true, [&](size_t k, size_t end) {
      for (size_t j = k; j < end; ++j) {
        if (read.tokens_[j].op || !positional_from(unquoted(read.of(read.tokens_[j])))) continue;
        const size_t last = read.tokens_[end - 1].end;
        if (runs_parameter(
                parse_sh_new(body.substr(read.tokens_[k].begin, last - read.tokens_[k].begin))))
          out->tails.emplace(body.substr(read.tokens_[j].end, last - read.tokens_[j].end));
        return;
      }
    });
  }
  if (out->tails.empty()) out->tails.emplace();
  for (const std::string& tail : out->tails) out->tail_bytes += tail.size();
  return out;
}

// The written parts of a command word the shell makes as the line runs,
// in order, each filled-in piece a cut between two ("f$E" is "f" and "").
std::vector<std::string> written_parts(std::string_view w) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < w.size();) {
    const char c = w[i];
    const char next = i + 1 < w.size() ? w[i + 1] : '\0';
    if (c == '\'') {
      const size_t close = std::min(w.find('\'', i + 1), w.size());
      parts.back() += w.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (c == '"') {
      ++i;
    } else if (c == '\\' && i + 1 < w.size()) {
      parts.back() += next;
      i += 2;
    } else if (c == '$' && (next == '{' || next == '(')) {
      i = skip_group(w, i + 1, 0);
      parts.emplace_back();
    } else if (c == '`') {
      i = skip_escaped(w, i + 1, '`');
      parts.emplace_back();
    } else if (c == '$' && (std::isalnum(static_cast<unsigned char>(next)) || next == '_')) {
      i += 2;
      if (!std::isdigit(static_cast<unsigned char>(next)))
        while (i < w.size() && (std::isalnum(static_cast<unsigned char>(w[i])) || w[i] == '_')) ++i;
      parts.emplace_back();
    } else if (c == '$' && std::string_view("@*#?$!-").contains(next)) {
      i += 2;
      parts.emplace_back();
    } else {
      parts.back() += c;
      ++i;
    }
  }
  return parts;
}

// The name holds the written parts in order, the first at its start and
// the last at its end, whatever the filled-in pieces between them are.
bool may_name(const std::vector<std::string>& parts, std::string_view name) {
  if (!name.starts_with(parts.front())) return false;
  if (parts.size() == 1) return name.size() == parts.front().size();
  size_t at = parts.front().size();
  for (size_t p = 1; p + 1 < parts.size(); ++p) {
    const size_t found = name.find(parts[p], at);
    if (found == std::string_view::npos) return false;
    at = found + parts[p].size();
  }
  return name.size() >= at + parts.back().size() && name.ends_with(parts.back());
}

// The words of each call of a function, by function.
using Calls = std::map<std::string, std::vector<std::string>, std::less<>>;

// A body spelled out, and the calls it left: function and words.
struct Spelled {
  std::string text;
  std::vector<std::pair<std::string, std::string>> left;
};

// The variables that keep where calls stood begin with it.
constexpr std::string_view kFolderPrefix = "__at_";

// How many views of the definitions a line's calls are read in, at most;
// past them a call may run any body its name has.
constexpr size_t kMaxViews = 64;
constexpr size_t kEveryView = static_cast<size_t>(-1);

// The function a command the shell cannot find runs.
constexpr std::string_view kNotFound = "command_not_found_handle";

// A definition as a text makes it, in the order the text makes them.
struct Defined {
  std::string name;
  std::string body;
  bool conditional = false;  // or too long to read on its own
  bool text_only = false;
};

// The body uses the parameters a call gives it.
bool uses_parameters(std::string_view body) {
  for (size_t at = body.find('$'); at != std::string_view::npos; at = body.find('$', at + 1)) {
    size_t i = at + 1;
    if (i < body.size() && body[i] == '{') ++i;
    if (i < body.size() && (std::isdigit(static_cast<unsigned char>(body[i])) ||
                            std::string_view("@*#").contains(body[i])))
      return true;
  }
  const std::vector<Token> tokens = tokens_of(body);
  return std::ranges::any_of(tokens, [&](const Token& t) {
    const std::string_view w = body.substr(t.begin, t.end - t.begin);
    return !t.op && (w == "shift" || w == "getopts");
  });
}

// Each write or unset by name a body makes (assignments, and the words of
// the commands that take names), in order: the name, the command word that
// takes it (empty for an assignment) and the word.
void each_write(std::string_view body,
                const std::function<void(std::string, std::string_view, std::string_view)>& visit) {
  const std::vector<Token> tokens = tokens_of(body);
  const auto name_of = [](std::string_view w) {
    const size_t end = w.find_first_of("=+[");
    const std::string_view name = w.substr(0, end);
    const bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                       std::ranges::all_of(name, [](char c) {
                         return c == '_' || std::isalnum(static_cast<unsigned char>(c));
                       });
    return plain ? std::string(name) : std::string();
  };
  bool takes_names = false;
  bool command = true;
  std::string_view program;
  for (const Token& t : tokens) {
    const std::string_view w = body.substr(t.begin, t.end - t.begin);
    if (t.op) {
      if (!t.redirect) command = true;
      takes_names = false;
      continue;
    }
    if (w.contains('=') && (command || takes_names)) {
      if (std::string name = name_of(w); !name.empty())
        visit(std::move(name), takes_names ? program : std::string_view(), w);
      continue;
    }
    if (command) {
      static const std::set<std::string_view> kTakeNames = {
          "unset",   "read",      "export", "declare", "typeset", "readonly", "local",
          "mapfile", "readarray", "for",    "select",  "getopts", "let"};
      takes_names = kTakeNames.contains(w);
      program = w;
      command = w == "{" || w == "do" || w == "then" || w == "else" || w == "!";
      continue;
    }
    if (takes_names)
      if (std::string name = name_of(w); !name.empty()) visit(std::move(name), program, w);
  }
}

// The names of the variables a body may write or unset by their names.
std::set<std::string> names_written(std::string_view body) {
  std::set<std::string> out;
  each_write(body, [&](std::string name, std::string_view, std::string_view) {
    out.insert(std::move(name));
  });
  return out;
}

// Where the body's "local" commands stand that run whenever the body gets
// to them: outside any compound command, not after "&&" or "||" nor in a
// pipeline or in the background; none in a body with a subshell or a
// function of its own, where a local may be another's.
std::vector<std::pair<size_t, size_t>> locals_that_run(std::string_view body) {
  const std::vector<Token> tokens = tokens_of(body);
  const std::vector<std::pair<size_t, size_t>> bodies = heredoc_bodies(body, tokens);
  std::vector<std::pair<size_t, size_t>> out;
  const auto word = [&](const Token& t) { return body.substr(t.begin, t.end - t.begin); };
  const auto joins = [](std::string_view op) {
    return op == "&&" || op == "||" || op == "|" || op == "|&" || op == "&";
  };
  int depth = 0;
  bool command = true;
  std::string_view before;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const std::string_view w = word(tokens[k]);
    if ((tokens[k].op && w == "(") || (!tokens[k].op && w == "function")) return {};
    if (tokens[k].op) {
      if (!tokens[k].redirect) command = true, before = w;
      continue;
    }
    if (!command) continue;
    command = w == "then" || w == "do" || w == "else" || w == "elif" || w == "!";
    if (w == "if" || w == "while" || w == "until" || w == "for" || w == "case" || w == "select" ||
        w == "{")
      ++depth, command = true;
    if (w == "fi" || w == "done" || w == "esac" || w == "}") --depth;
    if (w != "local" || depth != 0 || joins(before)) continue;
    // A here-document's line is text.
    if (std::ranges::any_of(bodies, [&](const std::pair<size_t, size_t>& b) {
          return tokens[k].begin >= b.first && tokens[k].begin < b.second;
        }))
      continue;
    // Options ("local -n r=x" writes through r to x) are not followed.
    // Nor one with a redirection, which may fail and skip it ("local d <&7").
    size_t end = k + 1;
    bool options = false;
    bool redirected = false;
    for (; end < tokens.size() && (!tokens[end].op || tokens[end].redirect); ++end) {
      options = options || (!tokens[end].op && word(tokens[end]).starts_with('-'));
      redirected = redirected || tokens[end].redirect;
    }
    if (options || redirected) continue;
    if (end < tokens.size() && joins(word(tokens[end]))) continue;
    out.emplace_back(tokens[k].begin, end < tokens.size() ? tokens[end].begin : body.size());
  }
  return out;
}

// A command of the body may write a variable past a local: a command word
// made as the line runs, or a declaration ("declare", "typeset", "local",
// "export", "readonly") with a word other than a plain option without 'g'
// or a plain name, given a value or not ("declare -$'g' d", "declare $o d").
bool writes_past_locals(std::string_view body) {
  const std::vector<Token> tokens = tokens_of(body);
  const auto word = [&](const Token& t) { return body.substr(t.begin, t.end - t.begin); };
  const auto plain_name = [](std::string_view w) {
    return !w.empty() && std::ranges::all_of(w, is_name_char);
  };
  const auto plain_word = [&](std::string_view w) {
    if (w.starts_with('-') || w.starts_with('+'))
      return w.size() > 1 && !w.contains('g') && std::ranges::all_of(w.substr(1), [](char c) {
               return std::isalpha(static_cast<unsigned char>(c)) != 0;
             });
    return plain_name(w.substr(0, w.find('=')));
  };
  bool command = true;
  bool declaring = false;
  for (const Token& t : tokens) {
    const std::string_view w = word(t);
    if (t.op) {
      if (!t.redirect) command = true, declaring = false;
      continue;
    }
    if (declaring) {
      if (!plain_word(w)) return true;
      continue;
    }
    if (!command) continue;
    // An assignment before the command word leaves the next word one.
    if (const size_t eq = w.find('=');
        eq != std::string_view::npos && eq > 0 && plain_name(w.substr(0, eq)))
      continue;
    if (w.find_first_of("$`") != std::string_view::npos) return true;
    if (w == "builtin" || w == "command") continue;
    command = w == "then" || w == "do" || w == "else" || w == "elif" || w == "!" || w == "{" ||
              w == "if" || w == "while" || w == "until";
    declaring =
        w == "declare" || w == "typeset" || w == "local" || w == "export" || w == "readonly";
  }
  return false;
}

// The names a body writes that a reading of the line sees well enough
// without it: one the body makes local (locals_that_run) before any other
// write of it, as the caller's value comes back, or one each write of
// which gives plain text or what a lone mktemp prints, a name it makes
// ("d=$(mktemp -d)"; unless `own_mktemp`, the line's function or alias of
// that name), that the reading of the body's own run sees wherever it
// stands. Where the line sets aliases (`aliases`), one may declare past
// a local too.
std::set<std::string> names_seen_without_body(std::string_view body, bool own_mktemp,
                                              bool aliases) {
  const std::vector<std::pair<size_t, size_t>> locals = locals_that_run(body);
  const auto plain = [&](std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // Plain text that does not split: the reading takes a split where the
    // value stands only.
    if (value.find_first_of("$` \t\n") == std::string_view::npos) return true;
    if (own_mktemp || !value.starts_with("$(mktemp ") || !value.ends_with(')')) return false;
    const std::string_view inside = value.substr(2, value.size() - 3);
    return inside.find_first_of("$`;|&<>()\n") == std::string_view::npos;
  };
  // "declare -g" (or "-ag", "-g" quoted) and eval may write the caller's
  // variable past a local: then no local counts. Any short option word
  // holding a 'g' counts, but for test's "-ge" and "-gt".
  const bool locals_escape = [&] {
    if (aliases || body.contains("eval") || writes_past_locals(body)) return true;
    const auto option_char = [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) || std::string_view("'\"\\").contains(c);
    };
    for (size_t at = body.find('-'); at != std::string_view::npos; at = body.find('-', at + 1)) {
      // A long option ("--config") is none of declare's.
      if (at > 0 && body[at - 1] == '-') continue;
      size_t end = at + 1;
      while (end < body.size() && option_char(body[end])) ++end;
      const std::string_view option = body.substr(at, end - at);
      if (option.contains('g') && option != "-ge" && option != "-gt") return true;
    }
    return false;
  }();
  std::set<std::string> local, seen, other;
  each_write(body, [&](std::string name, std::string_view program, std::string_view word) {
    const bool first = seen.insert(name).second;
    if (local.contains(name)) return;
    // The ranges stand in order: the last that begins at or before it.
    const size_t at = static_cast<size_t>(word.data() - body.data());
    const auto after = std::ranges::upper_bound(locals, at, {}, &std::pair<size_t, size_t>::first);
    if (!locals_escape && first && program == "local" && after != locals.begin() &&
        at < std::prev(after)->second) {
      local.insert(std::move(name));
      return;
    }
    // An assignment of the name itself: not an element's, an append or an
    // array ("d[0]=x", "d+=x", "d=(a b)").
    const size_t eq = word.find('=');
    const size_t past = at + word.size();
    const bool array =
        word.substr(eq + 1).starts_with('(') || (past < body.size() && body[past] == '(');
    if (!program.empty() || word.substr(0, eq) != name || array || !plain(word.substr(eq + 1)))
      other.insert(std::move(name));
  });
  std::set<std::string> out;
  for (const std::string& name : seen)
    if (!other.contains(name)) out.insert(name);
  return out;
}

// What a body does to the shell that calls it and to the files of the
// folder it stands in, its structure kept: each command that neither
// changes folder, sets or reads variables or parameters, nor may delete,
// hand words to another command or run code written as "$x" is ":"; a
// call of a function that `moves` tells may change folder is "cd /", a
// folder that may be any.
std::string effects_of(std::string_view body,
                       const std::function<bool(const std::string&)>& moves) {
  static const std::set<std::string, std::less<>> kKept = {
      "cd",   "pushd", "popd",  "chdir",   "export",  "readonly",  "declare", "typeset", "local",
      "set",  "shift", "unset", "read",    "mapfile", "readarray", "eval",    "source",  ".",
      "trap", "rm",    "rmdir", "unlink",  "find",    "rsync",     "shred",   "xargs",   "parallel",
      "sudo", "doas",  "env",   "command", "builtin", "exec",      "nice",    "nohup",   "timeout",
      "sh",   "bash",  "dash",  "zsh",     "ksh",     "for",       "case",    "select",  "in",
      "esac", "fi",    "done",  "let"};
  const Text read(body);
  std::string out;
  size_t copied = 0;
  read.each_command(true, [&](size_t k, size_t end) {
    const std::string word = unquoted(read.of(read.tokens_[k]));
    if (kKept.contains(word) || word.find_first_of("$`") != std::string::npos) return;
    // Its redirections stay: a here-document's body stays text.
    size_t last = k;
    while (last + 1 < end && !read.tokens_[last + 1].redirect) ++last;
    out.append(body.substr(copied, read.tokens_[k].begin - copied));
    out += moves(word) ? "cd /" : ":";
    copied = read.tokens_[last].end;
  });
  out.append(body.substr(copied));
  return out;
}

}  // namespace

class Speller {
 public:
  // Reads the definitions and aliases of `text`; the budget of text
  // inserted grows with it.
  void learn(std::string_view text) {
    budget_ += text.size();
    if (text.contains('=')) texts_.emplace_back(text);
    if (!may_define(text)) return;
    const Text whole(text);
    // A definition inside another's body is read too; bodies that hold
    // one another are read up to twice the text's size.
    size_t body_left = 2 * text.size();
    // A text learned again (the same script handed on twice) is read once.
    const auto [learned, first_time] = defined_.try_emplace(std::string(text));
    std::vector<Defined>& in_order = learned->second;
    for (const Definition& d : whole.all_) {
      const bool read = !d.text_only && d.body_end - d.body_begin <= body_left;
      const std::string_view text_of_body =
          whole.text_.substr(d.body_begin, d.body_end - d.body_begin);
      if (first_time) {
        in_order.push_back({d.name, read ? std::string(text_of_body) : std::string(),
                            d.conditional || !read, d.text_only});
        defined_where_[d.name].emplace_back(&in_order, in_order.size() - 1);
        if (!d.text_only && (in_order.back().conditional || !defined_once_.insert(d.name).second))
          contested_.insert(d.name);
      }
      if (!read) continue;
      body_left -= d.body_end - d.body_begin;
      // The same body defined again (each script of a line defining
      // its own copy) adds nothing to what a call may run.
      if (!seen_bodies_.emplace(d.name, text_of_body).second) continue;
      std::string& body = bodies_[d.name];
      if (!body.empty()) body += '\n';
      body += text_of_body;
    }
    whole.each_command(false, [&](size_t k, size_t end) {
      // "builtin alias" and "command alias" define them too.
      while (k + 1 < end && (whole.word_is(k, "builtin") || whole.word_is(k, "command"))) ++k;
      if (whole.of(whole.tokens_[k]) != "alias" || k + 1 >= end) return;
      const size_t from = whole.tokens_[k].begin;
      const size_t to = whole.tokens_[end - 1].end;
      for (const SimpleCommand& c : parse_sh_new(whole.text_.substr(from, to - from)).commands) {
        if (c.program != "alias") continue;
        for (const std::string& a : c.args) {
          const size_t eq = a.find('=');
          if (eq != std::string::npos && eq > 0) aliases_[a.substr(0, eq)] = a.substr(eq + 1);
        }
      }
    });
  }

  bool uses_any() const { return !bodies_.empty() || !aliases_.empty(); }

  const std::map<std::string, std::string, std::less<>>& aliases() const { return aliases_; }

  // The text with the calls and alias uses in it spelled out. A call past
  // the budget, or past the last level, is left where it stands with the
  // folder it stands in kept for its function; its words wait for one run
  // of the body. A text that runs in a shell of its own (a line, a script,
  // a substitution) runs the calls it leaves at its end while the budget
  // lasts; the rest wait for the end of the line or text (runs_left()), so
  // that no body is copied once per call or per text.
  std::string spell(std::string_view given, int level, bool own_shell) {
    // The text is cut into tokens once where no substitution changes it.
    std::optional<Text> own_given;
    const Text* given_read = nullptr;
    const std::string substituted = in_substitutions(given, level, own_given, given_read);
    const std::string_view text = substituted;
    std::optional<Text> own_read;
    const Text& read = given_read && text == given ? *given_read : read_of(text, own_read);
    std::string out;
    size_t copied = 0;
    Calls left;
    read.each_command(true, [&](size_t k, size_t end) {
      // "eval f WORDS" calls f with the words, where the eval stands (so
      // too through builtin or command).
      const size_t from_eval = k;
      size_t eval = k;
      while (eval + 1 < end && (read.word_is(eval, "builtin") || read.word_is(eval, "command")))
        ++eval;
      const size_t after = eval + (read.word_is(eval + 1, "--") ? 2 : 1);
      if (read.word_is(eval, "eval") && after < end && !read.tokens_[after].op &&
          bodies_.contains(called(read.of(read.tokens_[after]))))
        k = after;
      const Token& word = read.tokens_[k];
      const std::string name = called(read.of(word));
      // The words after it as tokens, so that no comment comes along;
      // without the redirections when the words are to run elsewhere.
      auto words_from = [&](size_t from, bool redirections = true) {
        std::string out;
        for (size_t j = from; j < end; ++j) {
          if (!redirections && read.tokens_[j].redirect) {
            ++j;
            continue;
          }
          out += " " + std::string(read.of(read.tokens_[j]));
        }
        return out;
      };
      // The index of the word `nth` words after token `at`.
      auto word_after = [&](size_t at, size_t nth) {
        size_t from = at + 1;
        for (size_t seen = 1; from < end && seen < nth; ++from)
          if (!read.tokens_[from].op) ++seen;
        return from;
      };
      const size_t call_end = end < read.tokens_.size() ? read.tokens_[end].begin : text.size();
      size_t replaced_end = call_end;
      std::string replaced;
      if (bodies_.contains(name)) {
        // The body runs in the shell that calls it, as its name is defined
        // where the call stands, its parameters the call's words (none for
        // a call without words). What is piped to the call reaches the
        // first command of the group: a call without words that is piped
        // to runs the body first as it is, and again without parameters.
        const size_t outer_view = view_;
        view_ = view_at(given, read, k);
        const std::string words = words_from(k + 1);
        // What a body that runs the words it is handed runs, where the
        // call stands.
        std::string run;
        if (const std::optional<RunsWords> runs = runs_of(name)) {
          size_t from = word_after(k, runs->from);
          if (level >= kMaxLevels && !runs->as_line) {
            // Past the last level a chain of such calls ("f f f rm") is
            // read as the command it ends with, each link's body run with
            // the words after it.
            std::set<std::string> linked{name};
            while (from < end && !read.tokens_[from].op) {
              const std::string next = unquoted(read.of(read.tokens_[from]));
              const std::optional<RunsWords> hands =
                  bodies_.contains(next) ? runs_of(next) : std::optional<RunsWords>();
              if (!hands || hands->as_line) break;
              if (linked.insert(next).second) left[next].push_back(words_from(from + 1, false));
              from = word_after(from, hands->from);
            }
          }
          // The words from the one the body runs, with what follows the
          // parameter in each command of the body that runs it.
          const std::string given = words_from(from);
          if (from < end && runs->tails.size() * given.size() + runs->tail_bytes <= budget_)
            for (const std::string& tail : runs->tails)
              run = "{ " +
                    spell((runs->as_line ? "eval" : "") + given + tail,
                          std::min(level + 1, kMaxLevels), false) +
                    "\n}; " + run;
        }
        const std::vector<std::string> bodies =
            level < kMaxLevels ? alternatives(name) : std::vector<std::string>{name};
        size_t needed = 0;
        for (const std::string& body : bodies)
          if (level < kMaxLevels && needed <= budget_)
            needed += spelled_body(body, level).size() + 2 * words.size();
        const bool within = level < kMaxLevels && needed <= budget_;
        for (size_t b = 0; within && b < bodies.size(); ++b) {
          const std::string& body = bodies[b];
          const bool none = words.empty() && uses_parameters(bodies_[body]);
          if (none && b == 0 && read.piped_to(k))
            replaced = run + "{ " + spelled_body(body, level) + "\n}";
          replaced += (replaced.empty() ? run : "; ") + std::string("{ ") +
                      (none            ? "set --; "
                       : words.empty() ? ""
                                       : "set --" + words + "; ") +
                      spelled_body(body, level) + "\n}";
        }
        if (within && replaced.size() <= budget_) {
          for (const std::string& body : bodies) replay(body, level);
        } else {
          const std::string given = words_from(k + 1, false);
          left[name].push_back(given);
          // The folder it stands in, assigned as the call runs: the call
          // keeps its place in a pipeline and any here-document after it.
          // What its body does to the folder, the variables and the files
          // here follows it with its words, while the budget lasts; past
          // that, a body that may change folder leaves the line in any
          // folder, and the variables it may write may hold any folder
          // (kAnyFolder; written at the first such call of the text, as a
          // value the line gives them holds for all its reads). They are
          // then unset where it stands (on its line, before any
          // here-document's body).
          const std::string call = folder_variable(name) + "=$PWD " +
                                   std::string(text.substr(word.begin, call_end - word.begin));
          replaced = run + call;
          const std::string& effects = effects_of_body(name);
          const std::string unset = unset_written(name);
          std::string after;
          if (!effects.empty()) {
            after = "set --" + given + "; " + effects + "\n";
            if (after.size() > budget_) {
              after = moves_folder(name) ? "cd " + std::string(kAnyFolder) + "; " : "";
              if (any_folder_written_.insert(name).second && !unsettled_written(name).empty()) {
                for (const std::string& n : unsettled_written(name))
                  after += n + "=" + std::string(kAnyFolder) + " ";
                after += "; ";
              }
            }
          }
          if (!after.empty() || !unset.empty()) {
            replaced_end = read.tokens_[end - 1].end;
            replaced = run + "{ " + folder_variable(name) + "=$PWD " +
                       std::string(text.substr(word.begin, replaced_end - word.begin)) + "; " +
                       after + (unset.empty() ? "" : unset + "; ") + "}";
          }
        }
        view_ = outer_view;
        // Assignments before the call are the body's: they stay in place,
        // made before it as a line of their own.
        if (from_eval > 0 && !read.tokens_[from_eval - 1].op &&
            is_assignment(read.of(read.tokens_[from_eval - 1])) && replaced.starts_with("{ "))
          replaced = "; " + replaced;
      } else if (const auto alias = aliases_.find(name); alias != aliases_.end()) {
        // Read on with the words after it: where the text leaves a
        // command word to come ("cd /tmp &&"), the first of them is one.
        // A text that ends in a blank has the word after it read as an
        // alias too ("alias sudo='sudo '").
        size_t from = k + 1;
        replaced = alias->second;
        while ((replaced.ends_with(' ') || replaced.ends_with('\t')) &&
               replaced.size() <= budget_ && from < end && !read.tokens_[from].op) {
          const auto next = aliases_.find(unquoted(read.of(read.tokens_[from])));
          if (next == aliases_.end()) break;
          replaced += next->second;
          ++from;
        }
        replaced += words_from(from);
        if (level < kMaxLevels) replaced = spell(replaced, level + 1, false);
        if (replaced.size() > budget_) return;
      } else {
        // A command the shell cannot find runs the handler the line
        // defines for it, with the command's words as its parameters.
        if (bodies_.contains(kNotFound) && name != kNotFound)
          left[std::string(kNotFound)].push_back(words_from(k, false));
        return;
      }
      budget_ -= std::min(replaced.size(), budget_);
      out.append(text.substr(copied, read.tokens_[from_eval].begin - copied));
      out += replaced;
      copied = replaced_end;
      changed_ = true;
    });
    out.append(text.substr(copied));
    for (auto& [name, calls] : left) {
      if (own_shell) {
        const std::string runs = run_of_calls(name, calls);
        if (runs.size() <= budget_) {
          budget_ -= runs.size();
          out += runs;
          replay(name, kMaxLevels - 1);
          continue;
        }
      }
      for (const std::string& words : calls) defer(name, words);
    }
    return out;
  }

  // One run of each body with the words of every call left, in the
  // folders those calls stood in, or nothing. A body read at the last
  // level leaves the calls in it in turn: each is read once, until no
  // function is left unread. A run that keeps the folder of a call whose
  // function ran before it has that function run again. With
  // `within_budget`, only while the runs fit in what is left of the
  // budget; the calls are otherwise kept for the end of the line.
  std::optional<std::string> runs_left(bool within_budget) {
    if (deferred_.empty() || (within_budget && spent_)) return std::nullopt;
    for (size_t i = 0; i < deferred_order_.size(); ++i) {
      const std::string name = deferred_order_[i];
      replay(name, kMaxLevels - 1);
    }
    std::set<std::string> ran;  // the folder variables of the functions run
    std::set<std::string> again;
    std::string out;
    for (const std::string& name : deferred_order_) {
      const std::string runs = run_of_calls(name, deferred_[name]);
      ran.insert(folder_variable(name));
      // The folders of the calls in the body, past the run's own.
      for (size_t at = runs.find(kFolderPrefix, runs.find("cd \"${")); at != std::string::npos;
           at = runs.find(kFolderPrefix, at + 1)) {
        const size_t stop = runs.find('=', at);
        if (const auto before = ran.find(runs.substr(at, stop - at)); before != ran.end())
          again.insert(*before);
      }
      out += runs;
    }
    for (const std::string& name : deferred_order_)
      if (again.contains(folder_variable(name))) out += run_of_calls(name, deferred_[name]);
    if (within_budget) {
      if (out.size() > budget_) {
        spent_ = true;
        return std::nullopt;
      }
      budget_ -= out.size();
    }
    deferred_.clear();
    deferred_order_.clear();
    deferred_words_.clear();
    return out;
  }

  bool changed() const { return changed_; }
  // A text of its own begins: nothing in it is spelled yet.
  void begin_text() {
    changed_ = false;
    any_folder_written_.clear();
  }

 private:
  // The text with the calls inside its command substitutions spelled out
  // there; past the last level their calls are left as any other, down
  // to the depth that quotes and substitutions are followed.
  // `read_as` gets the text cut into tokens where that was needed (in
  // `own` where it is not kept).
  std::string in_substitutions(std::string_view text, int level, std::optional<Text>& own,
                               const Text*& read_as) {
    if (substitution_depth_ >= kMaxNesting || (!text.contains("$(") && !text.contains('`')))
      return std::string(text);
    ++substitution_depth_;
    const Text& read = read_of(text, own);
    read_as = &read;
    std::string out;
    size_t copied = 0;
    for (const Token& t : read.tokens_) {
      const std::string_view word = text.substr(t.begin, t.end - t.begin);
      if (t.op || (!word.contains("$(") && !word.contains('`'))) continue;
      for (const auto& [begin, end] : substitutions_in(text, t.begin, t.end)) {
        const std::string_view inner = text.substr(begin, end - begin);
        std::string spelled = spell(inner, std::min(level + 1, kMaxLevels), true);
        if (spelled == inner) continue;
        out.append(text.substr(copied, begin - copied));
        out += spelled;
        copied = end;
      }
    }
    out.append(text.substr(copied));
    --substitution_depth_;
    return out;
  }

  // The function or alias a command word calls: the one it names, or, for
  // a word the shell makes as the line runs ("$x", "f$E"), the functions
  // it may name (by the values the line gives its variable, else by its
  // written parts), several read as one body; where those bodies would
  // grow past the line's size, every function's.
  std::string called(std::string_view word) {
    std::string name = unquoted(word);
    // A parameter of a body is read where the body runs the call's words.
    if (bodies_.contains(name) || aliases_.contains(name) || positional_from(name) ||
        (!word.contains('$') && !word.contains('`')))
      return name;
    if (const auto found = called_.find(word); found != called_.end()) return found->second;
    if (!assignments_) {
      assignments_.emplace();
      for (const std::string& text : texts_) {
        const std::shared_ptr<const AssignedValues> assigned = kept_line_assignments(text);
        for (const auto& [variable, values] : *assigned) {
          std::vector<std::string>& all = (*assignments_)[variable];
          all.insert(all.end(), values.begin(), values.end());
        }
      }
    }
    std::vector<std::string> made = assigned_values(*assignments_, word, CutPlaces::kAnywhere);
    if (made.empty()) made.emplace_back(word);
    std::set<std::string> names;
    for (const std::string& m : made) {
      const std::vector<std::string> parts = written_parts(m);
      for (const auto& [function, body] : bodies_)
        if (!function.starts_with('\n') && may_name(parts, function)) names.insert(function);
    }
    if (names.size() == 1) name = *names.begin();
    if (names.size() > 1) {
      // A name no definition has: it begins with a newline.
      name = "\n";
      for (const std::string& n : names) name += n + " ";
      if (!bodies_.contains(name)) {
        std::string body;
        for (const std::string& n : names) body += bodies_[n] + "\n";
        if (made_bytes_ + body.size() > budget_) {
          name = "\n*";
          body.clear();
          if (!bodies_.contains(name))
            for (const auto& [function, one] : bodies_)
              if (!function.starts_with('\n')) body += one + "\n";
        }
        made_bytes_ += body.size();
        if (!body.empty()) bodies_[name] = std::move(body);
      }
    }
    return called_.emplace(word, name).first->second;
  }

  // The body with the calls in it spelled out, as called at `level`
  // (below the last), and the calls it left on the way.
  const Spelled& spelled(const std::string& name, int level) {
    const std::tuple<std::string, int, size_t> key{name, level, view_};
    if (const auto found = spelled_.find(key); found != spelled_.end()) return found->second;
    recording_.emplace_back();
    Spelled body{spell(bodies_[name], level + 1, false), std::move(recording_.back())};
    recording_.pop_back();
    return spelled_.emplace(key, std::move(body)).first->second;
  }
  const std::string& spelled_body(const std::string& name, int level) {
    return spelled(name, level).text;
  }

  // The bodies a call of `name` may run where the call in view stands,
  // each kept under a name of its own: that of the last definition before
  // it in its text, those after it that may or may not run, and those the
  // other texts make (a script eval runs may define it anywhere); where
  // the text defines it before the call only so, or not at all, every
  // body of the name read as one; past the views followed, every body of
  // the name, each on its own.
  const std::vector<std::string>& alternatives(const std::string& name) {
    const auto [at, added] = alternatives_.try_emplace({view_, name});
    if (!added) return at->second;
    if (view_ == 0) return at->second = {name};
    // Past the views followed, any body of the name, each on its own.
    const bool every = view_ == kEveryView;
    const auto& [defined, count] =
        every ? std::pair<const std::vector<Defined>*, size_t>{} : views_[view_ - 1];
    std::vector<std::string> bodies;
    std::vector<std::string> elsewhere;
    bool found = every;
    for (const auto& [in, i] : defined_where_[name]) {
      const Defined& d = (*in)[i];
      if (d.text_only) continue;
      if (every && d.body.empty()) return at->second = {name};
      if (in != defined) {
        if (!d.body.empty()) elsewhere.push_back(d.body);
        continue;
      }
      if (i >= count) continue;
      if (!d.conditional) {
        bodies.clear();
        found = true;
      }
      bodies.push_back(d.body);
    }
    if (!found || (every && elsewhere.empty())) return at->second = {name};
    bodies.insert(bodies.end(), elsewhere.begin(), elsewhere.end());
    std::vector<std::string>& out = at->second;
    for (std::string& body : bodies) {
      const auto [kept, made] = alternative_names_.try_emplace(
          body, "\n" + name + "\n" + std::to_string(alternative_names_.size()));
      if (made) bodies_[kept->second] = std::move(body);
      if (std::ranges::find(out, kept->second) == out.end()) out.push_back(kept->second);
    }
    return out;
  }

  // The view of the calls at token k of `read`, a text as it was learned:
  // the definitions it makes before them.
  // Calls see the same bodies until a name defined more than once, or
  // where it may not run, is defined again: only those definitions part
  // one view from the next. Past a few views every body is read.
  size_t view_at(std::string_view given, const Text& read, size_t k) {
    const auto defined = defined_.find(given);
    if (defined == defined_.end() || defined->second.size() != read.all_.size()) return view_;
    const size_t count = static_cast<size_t>(
        std::ranges::partition_point(read.all_, [&](const Definition& d) { return d.first < k; }) -
        read.all_.begin());
    // For each count of definitions, how many lead up to the last
    // contested one among them; made once per text.
    auto [upto, made] = contested_upto_.try_emplace(&defined->second);
    if (made) {
      upto->second.assign(1, 0);
      for (size_t i = 0; i < defined->second.size(); ++i)
        upto->second.push_back(contested_.contains(defined->second[i].name) ? i + 1
                                                                            : upto->second.back());
    }
    const size_t last_contested = upto->second[count];
    if (last_contested == 0) return view_;
    const auto [at, added] =
        view_ids_.try_emplace({&defined->second, last_contested}, views_.size() + 1);
    if (added && views_.size() >= kMaxViews) {
      view_ids_.erase(at);
      return kEveryView;
    }
    if (added) views_.emplace_back(&defined->second, last_contested);
    return at->second;
  }

  // Where a spelled body is put in the text, the calls it left are left
  // there again: those of an earlier text may have run already.
  void replay(const std::string& name, int level) {
    for (const auto& [callee, words] : spelled(name, level).left) defer(callee, words);
  }

  // "unset" and the variables the body of `name` and of the functions it
  // may call may write or unset by name, or nothing.
  const std::string& unset_written(const std::string& name) {
    if (const auto found = unset_.find(name); found != unset_.end()) return found->second;
    std::string out;
    for (const std::string& n : written_by_call(name))
      if (!n.starts_with(kFolderPrefix)) out += " " + n;
    return unset_.emplace(name, out.empty() ? out : "unset" + out).first->second;
  }

  // Of those, the ones that may hold a value after the call that the
  // reading of the bodies' own run does not show where the call stands.
  const std::set<std::string>& unsettled_written(const std::string& name) {
    if (const auto found = unsettled_.find(name); found != unsettled_.end()) return found->second;
    std::set<std::string> out;
    each_body_called(name, [&](std::string_view body) {
      const std::set<std::string> seen = names_seen_without_body(
          body, bodies_.contains("mktemp") || aliases_.contains("mktemp"), !aliases_.empty());
      for (const std::string& n : names_written(body))
        if (!seen.contains(n) && !n.starts_with(kFolderPrefix)) out.insert(n);
    });
    return unsettled_.emplace(name, std::move(out)).first->second;
  }

  // Each body the call of `name` may run: its own and those of the
  // functions it may call, in turn.
  void each_body_called(const std::string& name,
                        const std::function<void(std::string_view)>& visit) {
    std::set<std::string> seen{name};
    std::vector<std::string> todo{name};
    while (!todo.empty()) {
      const std::string at = std::move(todo.back());
      todo.pop_back();
      const std::string& body = bodies_[at];
      visit(body);
      const BodyWords& words = body_words(body);
      // A long chain of calls visits each body from each caller.
      draw(body.size() + words.written.size() + 1);
      for (const std::string& w : words.words)
        if (bodies_.contains(w) && seen.insert(w).second) todo.push_back(w);
    }
  }

  // The variables the bodies a call of `name` may run write: its own and
  // those of the functions it may call, in turn. Functions that call one
  // another share theirs, so each group is read once, however long the
  // chain of calls (Tarjan's strongly connected components, without
  // recursion).
  const std::set<std::string>& written_by_call(const std::string& name) {
    if (const auto found = written_.find(name); found != written_.end()) return found->second;
    struct Frame {
      std::string name;
      std::vector<std::string> callees;
      size_t next = 0;
    };
    std::map<std::string, size_t> index, low;
    std::vector<std::string> stack;
    std::set<std::string> on_stack;
    std::vector<Frame> frames;
    const auto callees = [&](const std::string& n) {
      std::vector<std::string> out;
      for (const std::string& w : body_words(bodies_[n]).words)
        if (bodies_.contains(w)) out.push_back(w);
      draw(out.size() + 1);
      return out;
    };
    const auto enter = [&](const std::string& n) {
      index[n] = low[n] = index.size();
      stack.push_back(n);
      on_stack.insert(n);
      frames.push_back({n, callees(n)});
    };
    enter(name);
    while (!frames.empty()) {
      const std::string at = frames.back().name;
      if (const size_t k = frames.back().next++; k < frames.back().callees.size()) {
        const std::string w = frames.back().callees[k];
        if (written_.contains(w)) continue;  // a group read already
        if (!index.contains(w))
          enter(w);
        else if (on_stack.contains(w))
          low[at] = std::min(low[at], index[w]);
        continue;
      }
      frames.pop_back();
      if (!frames.empty()) low[frames.back().name] = std::min(low[frames.back().name], low[at]);
      if (low[at] != index[at]) continue;
      std::vector<std::string> group;
      do {
        group.push_back(stack.back());
        on_stack.erase(stack.back());
        stack.pop_back();
      } while (group.back() != at);
      std::set<std::string> written;
      for (const std::string& member : group) {
        const BodyWords& words = body_words(bodies_[member]);
        written.insert(words.written.begin(), words.written.end());
        for (const std::string& callee : callees(member))
          if (const auto found = written_.find(callee); found != written_.end())
            written.insert(found->second.begin(), found->second.end());
      }
      draw(group.size() * (written.size() + 1));
      for (const std::string& member : group) written_[member] = written;
    }
    return written_[name];
  }

  // The words of a body that are no operators, each once in their order,
  // and the variables it writes: read once for each body.
  struct BodyWords {
    std::vector<std::string> words;
    std::set<std::string> written;
  };
  const BodyWords& body_words(const std::string& body) {
    if (const auto found = body_words_.find(body); found != body_words_.end()) return found->second;
    BodyWords out;
    std::set<std::string> seen;
    for (const Token& t : tokens_of(body))
      if (std::string w = unquoted(std::string_view(body).substr(t.begin, t.end - t.begin));
          !t.op && seen.insert(w).second)
        out.words.push_back(std::move(w));
    out.written = names_written(body);
    return body_words_.emplace(body, std::move(out)).first->second;
  }

  // What the body of `name` does where it is called (effects_of), or
  // nothing when that is nothing.
  const std::string& effects_of_body(const std::string& name) {
    if (const auto found = effects_.find(name); found != effects_.end()) return found->second;
    std::string effects = effects_of(bodies_[name], [&](const std::string& word) {
      return word != name && bodies_.contains(word) && moves_folder(word);
    });
    const bool none = std::ranges::all_of(tokens_of(effects), [&](const Token& t) {
      const std::string_view w = std::string_view(effects).substr(t.begin, t.end - t.begin);
      return t.op || w == ":";
    });
    return effects_.emplace(name, none ? std::string() : std::move(effects)).first->second;
  }

  // The body of `name` may change the folder of the shell that calls it:
  // it changes folder outside a subshell, or calls a function of the line
  // that may.
  bool moves_folder(const std::string& name) {
    if (const auto found = moves_.find(name); found != moves_.end()) return found->second;
    moves_[name] = false;  // a body that calls itself adds nothing
    const std::string body = bodies_[name];
    int subshells = 0;
    bool moves = false;
    for (const Token& t : tokens_of(body)) {
      const std::string w = unquoted(std::string_view(body).substr(t.begin, t.end - t.begin));
      if (t.op && w == "(") ++subshells;
      if (t.op && w == ")" && subshells > 0) --subshells;
      if (t.op || subshells > 0 || moves) continue;
      moves = w == "cd" || w == "pushd" || w == "popd" || w == "chdir" ||
              (w != name && bodies_.contains(w) && moves_folder(w));
    }
    return moves_[name] = moves;
  }

  // The variable that keeps the folders the calls of a function left
  // stood in.
  std::string folder_variable(const std::string& name) {
    const auto [at, added] = folder_ids_.emplace(name, folder_ids_.size());
    return std::string(kFolderPrefix) + std::to_string(at->second);
  }

  // One run of the body, read at the last level, with the words of each
  // call as its parameters ("set --" once for each: a parameter may be any
  // word a call gave there) in any folder a call stood in, and in the one
  // the run stands in: a call in a subshell, a condition or an eval keeps
  // its folder where the run cannot see it ("${v:?}" is never empty).
  std::string run_of_calls(const std::string& name, const std::vector<std::string>& calls) {
    const std::string folder = folder_variable(name);
    std::string out = "\n{ " + folder + "=$PWD; cd \"${" + folder + ":?}\";";
    for (const std::string& words : calls) out += " set --" + words + ";";
    return out + " " + spelled_body(name, kMaxLevels - 1) + "\n}";
  }

  // Leaves a call for a run of its body at the end of the text or of the
  // line, the same words once; noted for each body being spelled.
  void defer(const std::string& name, const std::string& words) {
    if (!recording_.empty()) recording_.back().emplace_back(name, words);
    if (!deferred_words_.emplace(name, words).second) return;
    auto [at, added] = deferred_.try_emplace(name);
    if (added) deferred_order_.push_back(name);
    at->second.push_back(words);
  }

  const std::optional<RunsWords>& runs_of(const std::string& name) {
    if (const auto found = runs_.find(name); found != runs_.end()) return found->second;
    return runs_.emplace(name, runs_words(bodies_[name])).first->second;
  }

  size_t budget_ = 4096;
  bool changed_ = false;
  // The functions whose calls past the budget gave the variables their
  // bodies may write kAnyFolder in the text being spelled.
  std::set<std::string> any_folder_written_;
  // The texts learned, what they assign (read when a command word is made
  // as the line runs), and the bodies of the functions such words may call.
  std::vector<std::string> texts_;
  std::optional<AssignedValues> assignments_;
  std::map<std::string, std::string, std::less<>> called_;
  size_t made_bytes_ = 0;
  std::map<std::string, std::string, std::less<>> bodies_;
  std::set<std::pair<std::string, std::string>> seen_bodies_;
  // The calls left to the end of the line: their words by function, and
  // the functions in the order they were first left.
  Calls deferred_;
  std::vector<std::string> deferred_order_;
  std::set<std::pair<std::string, std::string>> deferred_words_;
  std::map<std::string, size_t> folder_ids_;
  // The budget could not hold the runs at the end of a text: the rest
  // wait for the end of the line.
  bool spent_ = false;
  // For each body being spelled, the calls it leaves.
  std::vector<std::vector<std::pair<std::string, std::string>>> recording_;
  int substitution_depth_ = 0;
  // Texts cut into tokens, kept by their content while they fit: a body is
  // spelled again at each level and view it is called in.
  struct ReadText {
    explicit ReadText(std::string_view given) : text(given), read(text) {}
    std::string text;
    Text read;
  };
  std::map<std::string, std::unique_ptr<const ReadText>, std::less<>> read_texts_;
  size_t read_bytes_ = 0;
  static constexpr size_t kMaxKeptRead = size_t{1} << 20;
  const Text& read_of(std::string_view text, std::optional<Text>& own) {
    if (const auto found = read_texts_.find(text); found != read_texts_.end())
      return found->second->read;
    if (read_bytes_ + text.size() > kMaxKeptRead) return own.emplace(text);
    read_bytes_ += text.size();
    auto kept = std::make_unique<const ReadText>(text);
    const Text& read = kept->read;
    read_texts_.emplace(std::string(text), std::move(kept));
    return read;
  }
  std::map<std::string, std::string, std::less<>> aliases_;
  std::map<std::tuple<std::string, int, size_t>, Spelled> spelled_;
  // The definitions of each text learned, in order; the views calls stand
  // in (numbered from 1; 0 sees every body), the one being spelled, and
  // the bodies each view gives a name.
  std::map<std::string, std::vector<Defined>, std::less<>> defined_;
  std::vector<std::pair<const std::vector<Defined>*, size_t>> views_;
  std::map<std::pair<const std::vector<Defined>*, size_t>, size_t> view_ids_;
  size_t view_ = 0;
  std::map<std::pair<size_t, std::string>, std::vector<std::string>> alternatives_;
  std::map<std::string, std::string> alternative_names_;
  // The names defined more than once, or where the definition may not run.
  std::set<std::string, std::less<>> contested_;
  std::set<std::string, std::less<>> defined_once_;
  std::map<const std::vector<Defined>*, std::vector<size_t>> contested_upto_;
  // Where each name is defined: the text's definitions and the index.
  std::map<std::string, std::vector<std::pair<const std::vector<Defined>*, size_t>>, std::less<>>
      defined_where_;
  std::map<std::string, std::string> unset_;
  std::map<std::string, BodyWords> body_words_;
  std::map<std::string, std::set<std::string>> written_;
  std::map<std::string, std::set<std::string>> unsettled_;
  std::map<std::string, std::string> effects_;
  std::map<std::string, bool> moves_;
  std::map<std::string, std::optional<RunsWords>> runs_;
};

LineFunctions::LineFunctions(const std::vector<std::string_view>& texts)
    : speller_(std::make_unique<Speller>()) {
  for (std::string_view text : texts) speller_->learn(text);
}

LineFunctions::~LineFunctions() = default;

std::optional<std::string> LineFunctions::spelled_out(std::string_view text) {
  if (!speller_->uses_any()) return std::nullopt;
  speller_->begin_text();
  std::string spelled = speller_->spell(text, 0, true);
  if (!speller_->changed()) return std::nullopt;
  // The calls it left deeper down run at its end while the budget lasts,
  // with its parameters and in its folders.
  if (std::optional<std::string> runs = speller_->runs_left(true)) spelled += *runs;
  return spelled;
}

std::optional<std::string> LineFunctions::overflow() {
  return speller_->runs_left(false);
}

std::vector<std::string> LineFunctions::alias_texts() const {
  std::vector<std::string> out;
  for (const auto& [name, text] : speller_->aliases()) out.push_back(text);
  return out;
}

std::optional<std::string> spelled_out(std::string_view line) {
  LineFunctions functions({line});
  std::optional<std::string> spelled = functions.spelled_out(line);
  if (std::optional<std::string> left = functions.overflow())
    return spelled.value_or(std::string(line)) + *left;
  return spelled;
}

}  // namespace remote::danger
