#include "remote/shell/parse_sh.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "remote/shell/program_name.h"
#include "remote/shell/text_lists.h"

namespace remote::danger {

namespace {

// Stands in a word wherever a command substitution was: "$(…)".
constexpr std::string_view kSubstitution = "$(\xE2\x80\xA6)";

bool is_separator(char32_t c) {
  return c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')';
}

bool is_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool is_line_break(char32_t c) {
  return c == '\n' || c == '\r';
}

// White space that does not end a line.
bool is_blank(char32_t c) {
  return utf8::is_white_space(c) && !is_line_break(c);
}

std::string text_of(const std::vector<char32_t>& chars, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < chars.size(); ++i) utf8::append(out, chars[i]);
  return out;
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

bool is_assignment(std::string_view w) {
  const size_t eq = w.find('=');
  if (eq == std::string_view::npos || eq == 0 || w.starts_with('-')) return false;
  return std::all_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(eq), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
  });
}

bool starts_with_dash(std::string_view w) {
  return !w.empty() && w[0] == '-';
}

// A command word whose name is made at run time: "$SHELL", "${X}", "$0", "$(…)".
bool made_by_variable(std::string_view w) {
  for (size_t k = 0; k + 1 < w.size(); ++k) {
    if (w[k] != '$') continue;
    const char n = w[k + 1];
    if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || (n >= '0' && n <= '9') || n == '_' ||
        n == '{' || n == '(')
      return true;
  }
  return false;
}

struct HereDoc {
  std::string delimiter;
  bool strip_tabs = false;  // "<<-": leading tabs of the closing line are ignored
};

// The end of the word after a redirection operator (an input file, a
// here-document delimiter): quoted parts are passed over whole, so a quoted
// name cannot carry the rest of the line away; it stops at white space and at
// the shell's operator characters. `substitution(at, backquote)` is called at
// each "$(" (at: after it) and backquote (at: after it) outside single quotes
// and answers where to go on.
template <class Substitution>
size_t redirect_word_end(const std::vector<char32_t>& chars, size_t i,
                         Substitution&& substitution) {
  const size_t n = chars.size();
  auto substitution_at = [&](size_t k) -> std::optional<size_t> {
    if (chars[k] == '`') return substitution(k + 1, true);
    if (chars[k] == '$' && k + 1 < n && chars[k + 1] == '(') return substitution(k + 2, false);
    return std::nullopt;
  };
  while (i < n) {
    const char32_t c = chars[i];
    if (utf8::is_white_space(c) || c == '&' || c == ';' || c == '|' || c == '<' || c == '>' ||
        c == '(' || c == ')')
      break;
    if (c == '\\') {
      i += 2;
    } else if (c == '\'') {
      for (++i; i < n && chars[i] != '\'';) ++i;
      ++i;
    } else if (c == '"') {
      for (++i; i < n && chars[i] != '"';) {
        if (chars[i] == '\\')
          i += 2;
        else if (auto next = substitution_at(i))
          i = *next;
        else
          ++i;
      }
      ++i;
    } else if (auto next = substitution_at(i)) {
      i = *next;
    } else {
      ++i;
    }
  }
  return std::min(i, n);
}

// After "<<" (not "<<<"): an optional '-' and the delimiter word, quotes and
// backslashes removed. A delimiter is added to `docs` when it is not empty.
// Returns the position after the word.
size_t read_heredoc_opener(const std::vector<char32_t>& chars, size_t i,
                           std::vector<HereDoc>& docs) {
  const size_t n = chars.size();
  HereDoc doc;
  if (i < n && chars[i] == '-') {
    doc.strip_tabs = true;
    ++i;
  }
  while (i < n && is_blank(chars[i])) ++i;
  const size_t end = redirect_word_end(chars, i, [](size_t at, bool) { return at; });
  for (size_t k = i; k < end; ++k) {
    const char32_t c = chars[k];
    if (c == '\'' || c == '"') continue;
    if (c == '\\' && k + 1 < end) ++k;
    utf8::append(doc.delimiter, chars[k]);
  }
  if (!doc.delimiter.empty()) docs.push_back(std::move(doc));
  return end;
}

// From the start of the line after the one that opened them: passes over the
// body and the closing line of each document in turn, handing every body
// line to `body`. Returns the position after the last closing line.
template <class Body>
size_t pass_heredoc_bodies(const std::vector<char32_t>& chars, size_t i,
                           const std::vector<HereDoc>& docs, Body&& body) {
  const size_t n = chars.size();
  for (const HereDoc& doc : docs) {
    while (i < n) {
      size_t eol = i;
      while (eol < n && chars[eol] != '\n') ++eol;
      size_t from = i;
      size_t to = eol;
      if (to > from && chars[to - 1] == '\r') --to;
      if (doc.strip_tabs)
        while (from < to && chars[from] == '\t') ++from;
      const std::string line = text_of(chars, from, to);
      i = std::min(eol + 1, n);
      if (line == doc.delimiter) break;
      body(line);
    }
  }
  return i;
}

class ShReader {
 public:
  ShReader(std::string_view text, int depth, ParsedCommand& model)
      : chars_(collect_chars(text)), n_(chars_.size()), depth_(depth), model_(model) {}

  void run() {
    size_t i = 0;
    while (i < n_) {
      const char32_t c = chars_[i];
      if (is_separator(c)) {
        finish_simple();
        ++i;
        if (c == '\n' && !heredocs_.empty()) i = read_heredoc_bodies(i);
      } else if (utf8::is_white_space(c)) {
        finish_word();
        ++i;
      } else if (c == '\'') {
        i = read_single(i);
      } else if (c == '"') {
        i = read_double(i + 1);
      } else if (c == '\\') {
        if (i + 1 >= n_) {
          ++i;
        } else if (chars_[i + 1] == '\n') {
          i += 2;
        } else {
          append(chars_[i + 1]);
          i += 2;
        }
      } else if (c == '`') {
        i = backquote_substitution(i + 1);
        append_placeholder();
      } else if (c == '$' && i + 1 < n_ && chars_[i + 1] == '(') {
        i = command_substitution(i + 2);
        append_placeholder();
      } else if (c == '<' || c == '>') {
        i = redirection(i);
      } else {
        append(c);
        ++i;
      }
    }
    finish_simple();
  }

 private:
  void append(char32_t c) {
    utf8::append(word_, c);
    in_word_ = true;
  }

  void append_placeholder() {
    word_ += kSubstitution;
    in_word_ = true;
  }

  void finish_word() {
    if (!in_word_) return;
    if (redirect_pending_)
      model_.redirect_targets.push_back(std::move(word_));
    else
      words_.push_back(std::move(word_));
    redirect_pending_ = false;
    word_.clear();
    in_word_ = false;
  }

  void finish_simple() {
    finish_word();
    finish_command(std::move(words_), depth_, model_);
    words_.clear();
  }

  size_t read_single(size_t i) {
    if (i + 1 >= n_ || chars_[i + 1] == '\'') {
      in_word_ = true;
      return std::min(i + 2, n_);
    }
    size_t j = i + 1;
    for (; j < n_ && chars_[j] != '\''; ++j) utf8::append(word_, chars_[j]);
    in_word_ = true;
    return std::min(j + 1, n_);
  }

  // Double-quoted text from the position after the opening quote.
  size_t read_double(size_t i) {
    while (i < n_) {
      const char32_t c = chars_[i];
      if (c == '"') {
        in_word_ = true;
        return i + 1;
      }
      if (c == '\\') {
        if (i + 1 < n_) {
          append(chars_[i + 1]);
          i += 2;
        } else {
          append('\\');
          ++i;
        }
      } else if (c == '$' && i + 1 < n_ && chars_[i + 1] == '(') {
        i = command_substitution(i + 2);
        append_placeholder();
      } else if (c == '`') {
        i = backquote_substitution(i + 1);
        append_placeholder();
      } else {
        append(c);
        ++i;
      }
    }
    in_word_ = true;
    return n_;
  }

  // "$(" … ")" from the position after "$(": the inner text is read as
  // commands, except plain arithmetic "$((…))". Returns the position after ")".
  size_t command_substitution(size_t i) {
    ClosingParen closing = find_closing_paren(chars_, i);
    const std::string& inner = closing.inner;
    const bool arithmetic = inner.starts_with('(');
    if (!arithmetic || inner.find("$(") != std::string::npos ||
        inner.find('`') != std::string::npos)
      parse_sh(inner, depth_ + 1, model_);
    model_.dynamic = true;
    return closing.end;
  }

  // "`" … "`" from the position after the opening backquote.
  size_t backquote_substitution(size_t i) {
    size_t j = i;
    while (j < n_ && chars_[j] != '`') ++j;
    parse_sh(text_of(chars_, i, j), depth_ + 1, model_);
    model_.dynamic = true;
    return std::min(j + 1, n_);
  }

  size_t redirection(size_t i) {
    const bool handle_number = in_word_ && std::all_of(word_.begin(), word_.end(), [](char ch) {
                                 return (ch >= '0' && ch <= '9') || ch == '&';
                               });
    if (handle_number) {
      word_.clear();
      in_word_ = false;
    } else {
      finish_word();
    }
    const char32_t op = chars_[i++];
    // A process substitution in either direction: the inner text runs.
    if (i < n_ && chars_[i] == '(') {
      ClosingParen closing = find_closing_paren(chars_, i + 1);
      parse_sh(closing.inner, depth_ + 1, model_);
      return closing.end;
    }
    if (op == '<' && i < n_ && chars_[i] == '<') return here_redirection(i + 1);
    while (i < n_ && (chars_[i] == '>' || chars_[i] == '|')) ++i;
    if (i < n_ && chars_[i] == '&') {
      ++i;
      while (i < n_ && (is_digit(chars_[i]) || chars_[i] == '-')) ++i;
      return i;
    }
    if (op == '>') {
      redirect_pending_ = true;
      return i;
    }
    redirect_pending_ = false;
    return skip_input_word(skip_blanks(i));
  }

  // After "<<": a here-string "<<<word", or a here-document "<<DELIM" or
  // "<<-DELIM" whose body follows the end of the line.
  size_t here_redirection(size_t i) {
    redirect_pending_ = false;
    if (i < n_ && chars_[i] == '<') return skip_input_word(skip_blanks(i + 1));
    return read_heredoc_opener(chars_, i, heredocs_);
  }

  size_t skip_blanks(size_t i) const {
    while (i < n_ && is_blank(chars_[i])) ++i;
    return i;
  }

  // Passes over the file word of an input redirection; a substitution in it
  // still runs.
  size_t skip_input_word(size_t i) {
    return redirect_word_end(chars_, i, [&](size_t at, bool backquote) {
      return backquote ? backquote_substitution(at) : command_substitution(at);
    });
  }

  // Here-document bodies, from the start of the line after the one that
  // opened them. Each body line is read as commands of its own (an unquoted
  // body expands substitutions, and a body fed to a shell runs), so a quote
  // left open in a body line cannot hide the lines after the body.
  size_t read_heredoc_bodies(size_t i) {
    i = pass_heredoc_bodies(chars_, i, heredocs_,
                            [&](const std::string& line) { parse_sh(line, depth_, model_); });
    heredocs_.clear();
    return i;
  }

  std::vector<char32_t> chars_;
  size_t n_;
  int depth_;
  ParsedCommand& model_;
  std::string word_;
  bool in_word_ = false;
  std::vector<std::string> words_;
  bool redirect_pending_ = false;
  std::vector<HereDoc> heredocs_;
};

}  // namespace

void parse_sh(std::string_view text, int depth, ParsedCommand& model) {
  if (depth >= kMaxParseDepth) {
    model.dynamic = true;
    return;
  }
  ShReader(text, depth, model).run();
}

ParsedCommand parse_sh_new(std::string_view text) {
  ParsedCommand model;
  parse_sh(text, 0, model);
  return model;
}

ClosingParen find_closing_paren(const std::vector<char32_t>& chars, size_t start) {
  int level = 1;
  char32_t quote = 0;
  std::vector<HereDoc> heredocs;
  for (size_t i = start; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '<' && i + 1 < chars.size() && chars[i + 1] == '<') {
      // A here-document body may hold quotes and brackets of its own.
      if (i + 2 < chars.size() && chars[i + 2] == '<')
        i += 2;
      else
        i = read_heredoc_opener(chars, i + 2, heredocs) - 1;
    } else if (c == '\n' && !heredocs.empty()) {
      i = pass_heredoc_bodies(chars, i + 1, heredocs, [](const std::string&) {}) - 1;
      heredocs.clear();
    } else if (c == '(') {
      ++level;
    } else if (c == ')') {
      if (level == 1) return {text_of(chars, start, i), i + 1};
      --level;
    }
  }
  return {text_of(chars, start, chars.size()), chars.size()};
}

void finish_command(std::vector<std::string> words, int depth, ParsedCommand& model) {
  std::erase_if(words, [](const std::string& w) {
    return is_one_of(w, {"!", "{", "}", "do", "fi", "then", "else", "done"});
  });
  const size_t n = words.size();
  size_t i = 0;
  bool via_xargs = false;
  // Walks past a wrapper's options: the options in `with_value` take the
  // next word too; any other '-' word is one word; with `assignments`, a word
  // holding '=' is passed over too (env's settings). An empty word stops.
  auto skip_options = [&](std::initializer_list<std::string_view> with_value, bool assignments) {
    while (i < n) {
      const std::string& w = words[i];
      if (w.empty()) return;
      if (is_one_of(w, with_value)) {
        i += 2;
      } else if (w[0] == '-' || (assignments && w.find('=') != std::string::npos)) {
        ++i;
      } else {
        return;
      }
    }
  };
  while (i < n) {
    const std::string& w = words[i];
    const std::string name = program_name(w);
    if (is_assignment(w) || is_one_of(name, {"exec", "time", "chrt", "nohup", "stdbuf", "ionice",
                                             "command", "builtin", "taskset", "caffeinate"})) {
      ++i;
      while (i < n && starts_with_dash(words[i])) ++i;
    } else if (is_one_of(name, {"if", "elif", "while", "until"})) {
      ++i;
    } else if (name == "timeout") {
      ++i;
      while (i < n && starts_with_dash(words[i])) ++i;
      ++i;
    } else if (is_one_of(name, {"env", "sudo", "doas", "nice"})) {
      ++i;
      skip_options({"--chdir", "--unset", "-u", "-g", "-n", "-C", "-U"}, name == "env");
    } else if (name == "xargs" || name == "parallel") {
      via_xargs = true;
      ++i;
      skip_options({"-I", "-n", "-P", "-L", "-d", "-E", "-s", "-a"}, false);
    } else {
      break;
    }
  }
  if (i >= n) return;
  SimpleCommand command;
  command.program = program_name(words[i]);
  command.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  command.via_xargs = via_xargs;
  const bool shell = is_one_of(command.program, {"sh", "bash", "dash", "zsh", "ksh", "fish"});
  // A shell named by a variable ("$SHELL" -c …, $0 -c …) runs its script all
  // the same; what the variable holds is only known at run time.
  const bool variable_shell = !shell && made_by_variable(words[i]);
  if ((shell || variable_shell) && parse_shell_script(command.args, depth, model)) {
    if (variable_shell) model.dynamic = true;
    return;
  }
  model.commands.push_back(std::move(command));
}

bool parse_shell_script(const std::vector<std::string>& args, int depth, ParsedCommand& model) {
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a.size() >= 2 && a[0] == '-' && a[1] != '-' && a.find('c', 1) != std::string::npos) {
      if (k + 1 >= args.size()) return false;
      parse_sh(args[k + 1], depth + 1, model);
      return true;
    }
  }
  return false;
}

bool is_agent_instruction_file(std::string_view word) {
  while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.remove_suffix(1);
  const std::string name = program_name(word);
  return name == "agents.md" || name == "claude.md";
}

}  // namespace remote::danger
