// The sh division of the permission rules: a command line read as a POSIX
// shell would split it into simple commands, each kept as written for the
// rules to match. Anything it cannot follow safely is a split error code.
#include <algorithm>
#include <initializer_list>

#include "remote/approval/perm.h"
#include "remote/danger/hard_block.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/program_name.h"

namespace remote::perm {

namespace {

// Bounds the recursion from run through substitution and substitute back into run. Depths 0 to 8
// are read; a ninth nested substitution fails the whole command.
constexpr int kMaxSplitDepth = 8;

using danger::is_listed_word;

// True for a shell name followed by '=': `A1=x` passes, while `1A=x` and `=x` do not.
bool is_assignment(std::string_view word) {
  const size_t eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  for (size_t k = 0; k < eq; ++k) {
    const char c = word[k];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && (k == 0 || c < '0' || c > '9')) return false;
  }
  return true;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Other forms of an sh command that deny and ask rules should also meet: the
// unquoted words, the command word reduced to its program name, and the
// commands reached through wrappers (env, sudo, timeout, xargs, a nested
// shell's script, ...).
std::vector<std::string> guard_keys_of(const std::string& text,
                                       const std::vector<std::string>& words) {
  // Joining the words drops the quoting, so `rm "a b"` also offers the key `rm a b`. `words` must
  // not be empty, since front() is read below; end_command ensures that.
  std::vector<std::string> candidates{join(words)};
  std::vector<std::string> reduced = words;
  reduced.front() = danger::program_name(words.front());
  candidates.push_back(join(reduced));
  ParsedCommand model;
  danger::finish_command(words, 0, model);
  for (const SimpleCommand& command : model.commands) {
    std::vector<std::string> line{command.program};
    line.insert(line.end(), command.args.begin(), command.args.end());
    candidates.push_back(join(line));
  }
  // The text itself is left out because it already stands among the unit's keys.
  std::vector<std::string> out;
  for (std::string& key : candidates)
    if (key != text && std::ranges::find(out, key) == out.end()) out.push_back(std::move(key));
  return out;
}

// `text` has its quotes and escapes resolved, while `start` is an offset into the raw input.
// end_command needs both: the text to recognise a word, the offset to cut out the command as
// written.
struct Word {
  std::string text;
  size_t start = 0;
  size_t end = 0;
};

// Reads the text once from left to right. Characters gather in word_, finished words in words_,
// and each separator makes end_command turn words_ into at most one unit. Substitutions are read
// by a nested Splitter that appends to the same list, so `echo $(date)` yields `date` before `echo
// $(date)`. The first error stops the reading and goes up through all levels.
class Splitter {
 public:
  Splitter(std::string_view text, int depth, std::vector<RuleUnit>& units)
      : s_(text), n_(text.size()), depth_(depth), units_(units) {}

  std::optional<std::string> run() {
    if (depth_ > kMaxSplitDepth) return "invalid-structure";
    size_t i = 0;
    while (i < n_) {
      const char c = s_[i];
      std::optional<std::string> error;
      if (c == ' ' || c == '\t') {
        finish_word(i);
        ++i;
      } else if (c == '\n') {
        finish_word(i);
        // After an operator such as `&&` or `|` a newline only continues the line, so `a |` with
        // `b` on the next line is one pipeline.
        if (!(op_waiting_ && !has_word())) {
          if ((error = end_command())) return error;
          op_waiting_ = false;
        }
        ++i;
      } else if (c == ';') {
        finish_word(i);
        if (i + 1 < n_ && s_[i + 1] == ';') return "compound-command";
        if (op_waiting_ && !has_word()) return "invalid-structure";
        if ((error = end_command())) return error;
        op_waiting_ = false;
        ++i;
      } else if (c == '&' && i + 1 < n_ && s_[i + 1] == '>') {
        // Taken before the plain '&' branch, which would otherwise end the command here; `&>` and
        // `&>>` both expect a file name next.
        finish_word(i);
        i += 2;
        if (i < n_ && s_[i] == '>') ++i;
        expect_target_ = true;
      } else if (c == '&' || c == '|') {
        finish_word(i);
        // `&&`, `||` and `|&` are two characters long; a single `|` or `&` is one.
        const bool pair = i + 1 < n_ && (s_[i + 1] == c || (c == '|' && s_[i + 1] == '&'));
        if (c == '&' && !pair) {
          if ((error = end_command())) return error;
          ++i;
          continue;
        }
        // An operator needs a command on its left, so a leading `| a` fails.
        if (!has_word()) return "invalid-structure";
        if ((error = end_command())) return error;
        op_waiting_ = true;
        i += pair ? 2 : 1;
      } else if (c == '(' && !in_word_) {
        if ((error = end_command())) return error;
        ++i;
      } else if (c == ')') {
        finish_word(i);
        if ((error = end_command())) return error;
        // words_ is empty after a closing parenthesis; this flag lets `(a) | b` still count as
        // having a left side.
        after_paren_ = true;
        ++i;
      } else if (c == '#' && !in_word_) {
        while (i < n_ && s_[i] != '\n') ++i;
      } else if (c == '<' || c == '>') {
        if (!redirection(i, error)) return error;
      } else {
        if (!word_char(i, error)) return error;
      }
    }
    // The last word and command have no separator after them and are closed here.
    finish_word(n_);
    if (op_waiting_ && !has_word()) return "invalid-structure";
    return end_command();
  }

 private:
  bool has_word() const { return !words_.empty() || in_word_ || after_paren_; }

  void start_word(size_t i) {
    if (!in_word_) {
      in_word_ = true;
      word_start_ = i;
      word_.clear();
    }
  }

  void finish_word(size_t end) {
    if (!in_word_) return;
    in_word_ = false;
    // Moved for redirection targets too, before they are dropped, so the text cut out for `ls >
    // out` is the whole of `ls > out` while its words are just `ls`.
    cmd_end_ = end;
    if (expect_target_) {
      expect_target_ = false;
      return;
    }
    words_.push_back({std::move(word_), word_start_, end});
    word_.clear();
  }

  // Reads a redirection operator at i; false with an error code on failure.
  bool redirection(size_t& i, std::optional<std::string>& error) {
    // Digits touching the operator are a descriptor number, not an argument: in `ls 2>err` the `2`
    // is discarded, but in `ls 2 >err` it was already finished as a word.
    if (in_word_ && std::ranges::all_of(word_, [](char ch) { return ch >= '0' && ch <= '9'; })) {
      in_word_ = false;
      word_.clear();
    } else {
      finish_word(i);
    }
    const char first = s_[i++];
    if (first == '<' && i < n_ && s_[i] == '<') {
      // `<<` without a third '<' starts a here-document, whose body is not read here. `<<<` takes
      // one following word like a file name.
      if (i + 1 >= n_ || s_[i + 1] != '<') {
        error = "heredoc";
        return false;
      }
      i += 2;
      expect_target_ = true;
      return true;
    }
    // Completes `>>` and `<>`; the next line does the same for `>|`.
    if (i < n_ && s_[i] == '>') ++i;
    if (first == '>' && i < n_ && s_[i] == '|') ++i;
    if (i < n_ && s_[i] == '&') {
      // `2>&1` and `>&-` are complete in themselves and wait for no target. With no digit or dash
      // after it, as in `>& log`, the next word is the target.
      size_t j = i + 1;
      while (j < n_ && ((s_[j] >= '0' && s_[j] <= '9') || s_[j] == '-')) ++j;
      if (j > i + 1) {
        i = j;
        return true;
      }
      ++i;
    }
    expect_target_ = true;
    return true;
  }

  // The position after the ')' matching a '(' whose content starts at i, or
  // none; quoted parts and backslash escapes are passed over.
  std::optional<size_t> closing(size_t i, char open, char close) const {
    // Starts at 1 because the opening character lies before i. Quoted ones do not count: in
    // `$(echo ")")` the first ')' is skipped. A trailing backslash may carry i past the end, which
    // ends the loop with no result.
    int level = 1;
    while (i < n_) {
      const char c = s_[i];
      if (c == '\\') {
        i += 2;
      } else if (c == '\'') {
        const size_t q = s_.find('\'', i + 1);
        if (q == std::string_view::npos) return std::nullopt;
        i = q + 1;
      } else if (c == '"') {
        auto q = double_quote_end(i + 1);
        if (!q) return std::nullopt;
        i = *q;
      } else {
        if (c == open) ++level;
        if (c == close && --level == 0) return i + 1;
        ++i;
      }
    }
    return std::nullopt;
  }

  // The position after the double quote closing one opened before i.
  std::optional<size_t> double_quote_end(size_t i) const {
    while (i < n_) {
      if (s_[i] == '\\') {
        i += 2;
      } else if (s_[i] == '"') {
        return i + 1;
      } else {
        ++i;
      }
    }
    return std::nullopt;
  }

  // Divides the inner text of a substitution into the same unit list.
  std::optional<std::string> substitute(std::string_view inner) {
    // The nested reader has its own word and operator state; just the unit list is shared.
    Splitter nested(inner, depth_ + 1, units_);
    return nested.run();
  }

  // A "$(" command substitution or "`" at i inside a word: the inner text is
  // divided, the whole substitution kept in the word. Returns the end.
  std::optional<size_t> substitution(size_t i, std::optional<std::string>& error) {
    if (s_[i] == '`') {
      size_t j = i + 1;
      while (j < n_ && !(s_[j] == '`' && s_[j - 1] != '\\')) ++j;
      if (j >= n_) {
        error = "unterminated-quote";
        return std::nullopt;
      }
      if ((error = substitute(s_.substr(i + 1, j - i - 1)))) return std::nullopt;
      // The substitution stays in the word with its backticks, which lets end_command notice a
      // program name that depends on it.
      word_.append(s_.substr(i, j + 1 - i));
      return j + 1;
    }
    const auto end = closing(i + 2, '(', ')');
    if (!end) {
      error = "unterminated-quote";
      return std::nullopt;
    }
    // `*end` lies one past the ')', hence the -1: for `$(ls)` at 0 the end is 5 and the inner
    // length 5 - 1 - 2 = 2.
    if ((error = substitute(s_.substr(i + 2, *end - 1 - (i + 2))))) return std::nullopt;
    word_.append(s_.substr(i, *end - i));
    return *end;
  }

  // One character (or construct) of a word at i; false with an error code.
  bool word_char(size_t& i, std::optional<std::string>& error) {
    const char c = s_[i];
    if (c == '\\') {
      if (i + 1 >= n_) {
        error = "unterminated-escape";
        return false;
      }
      // A backslash before a newline joins two lines: both characters vanish, and no word is
      // started by them.
      if (s_[i + 1] != '\n') {
        start_word(i);
        word_ += s_[i + 1];
      }
      i += 2;
      return true;
    }
    // Done before the quotes are looked at, so that `''` becomes an empty argument instead of
    // nothing.
    start_word(i);
    if (c == '\'') {
      const size_t q = s_.find('\'', i + 1);
      if (q == std::string_view::npos) {
        error = "unterminated-quote";
        return false;
      }
      word_.append(s_.substr(i + 1, q - i - 1));
      i = q + 1;
      return true;
    }
    if (c == '"') return double_quoted(i, error);
    if (c == '`' ||
        (c == '$' && i + 1 < n_ && s_[i + 1] == '(' && !(i + 2 < n_ && s_[i + 2] == '('))) {
      const auto end = substitution(i, error);
      if (!end) return false;
      i = *end;
      return true;
    }
    if (c == '$' && i + 2 < n_ && s_[i + 1] == '(' && s_[i + 2] == '(') {
      auto end = closing(i + 3, '(', ')');
      if (!end) {
        error = "unterminated-quote";
        return false;
      }
      // closing stopped after the first of the two closing parentheses: for `$((1+2))` it returns
      // 7, and this step takes the end to 8.
      if (*end < n_ && s_[*end] == ')') ++*end;
      word_.append(s_.substr(i, *end - i));
      i = *end;
      return true;
    }
    if (c == '$' && i + 1 < n_ && s_[i + 1] == '{') {
      auto end = closing(i + 2, '{', '}');
      if (!end) {
        error = "unterminated-quote";
        return false;
      }
      word_.append(s_.substr(i, *end - i));
      i = *end;
      return true;
    }
    word_ += c;
    ++i;
    return true;
  }

  bool double_quoted(size_t& i, std::optional<std::string>& error) {
    size_t j = i + 1;
    while (j < n_) {
      const char c = s_[j];
      if (c == '"') {
        // Only the quoted part ends here, not the word: `a"b c"d` becomes the single word `ab cd`.
        i = j + 1;
        return true;
      }
      if (c == '\\') {
        if (j + 1 < n_) word_ += s_[j + 1];
        j += 2;
      } else if (c == '`' || (c == '$' && j + 1 < n_ && s_[j + 1] == '(' &&
                              !(j + 2 < n_ && s_[j + 2] == '('))) {
        const auto end = substitution(j, error);
        if (!end) return false;
        j = *end;
      } else {
        word_ += c;
        ++j;
      }
    }
    error = "unterminated-quote";
    return false;
  }

  // Ends the current simple command and turns it into a unit.
  std::optional<std::string> end_command() {
    std::vector<Word> words = std::move(words_);
    words_.clear();
    after_paren_ = false;
    // An operator still lacks its target, as in `ls >`. `cat <(ls)` ends here too, since the
    // parenthesis closes the command before a target was read.
    if (expect_target_) return "invalid-redirect";
    size_t k = 0;
    // Passes leading shell words and assignments to reach the program: `then A=1 make x` has the
    // head `make`, and its text starts there.
    while (k < words.size() &&
           (is_listed_word(words[k].text, {"!", "{", "}", "if", "do", "fi", "then", "else", "elif",
                                           "time", "done", "while", "until"}) ||
            is_assignment(words[k].text)))
      ++k;
    // Nothing but skipped words, or a loop header, makes no unit: `for f in a b; do rm x; done`
    // yields only `rm x`.
    if (k >= words.size() || is_listed_word(words[k].text, {"for", "select"})) return std::nullopt;
    const std::string& head = words[k].text;
    if (is_listed_word(head, {"case", "esac", "coproc", "function"}) || head.ends_with("()"))
      return "compound-command";
    // A program named at run time ("$'rm'", "r$(true)m"), or a command whose
    // script cannot be read ("… | sh", "bash -s"): no rule can be matched.
    if (head == "eval" || head.find_first_of("$`") != std::string::npos) return "dynamic-execution";
    // These also make no unit, so `cd /tmp && ls` is judged by `ls` alone. Substitutions in their
    // arguments were already divided while the words were read.
    if (is_listed_word(head, {"cd", "popd", "pushd", "local", "unset", "chdir", "export", "declare",
                              "typeset", "readonly"}))
      return std::nullopt;
    RuleUnit unit;
    unit.text = std::string(trim_ascii(s_.substr(words[k].start, cmd_end_ - words[k].start)));
    // Empties the words that `head` refers to, so `head` must not be read from here on.
    for (size_t m = k; m < words.size(); ++m) unit.words.push_back(std::move(words[m].text));
    ParsedCommand probe;
    danger::finish_command(unit.words, 0, probe);
    if (probe.hidden) return "dynamic-execution";
    unit.guard_keys = guard_keys_of(unit.text, unit.words);
    units_.push_back(std::move(unit));
    return std::nullopt;
  }

  // A view, not a copy: the text has to outlive the splitter. A nested one looks into its parent's
  // text.
  std::string_view s_;
  size_t n_;
  int depth_;
  std::vector<RuleUnit>& units_;
  std::vector<Word> words_;
  std::string word_;
  bool in_word_ = false;
  size_t word_start_ = 0;
  // End offset of the last finished word or redirection target, where the unit's text is cut.
  size_t cmd_end_ = 0;
  // The next finished word is a redirection target and will not become an argument.
  bool expect_target_ = false;
  // An operator has been read that still needs a command on its right.
  bool op_waiting_ = false;
  bool after_paren_ = false;
};

}  // namespace

SplitResult split_sh(std::string_view text, int depth) {
  std::vector<RuleUnit> units;
  Splitter splitter(text, depth, units);
  // Units gathered before the error are dropped with it, so a caller gets the full list or none.
  if (auto error = splitter.run()) return std::unexpected(*error);
  return units;
}

}  // namespace remote::perm
